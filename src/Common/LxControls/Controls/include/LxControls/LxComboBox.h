// The skinned combo box on the window layer's system combo box, and the
// colour picker built on it.
//
// TLxComboBox paints its frame, drop-down button and (for the list styles)
// the chosen item from the skin item "ComboBox"; its drop-down list gets
// skinned non-client scroll bars. Typed characters complete from the items
// (type-ahead): the list styles collect what was typed within
// AutoCompleteDelay ms, the edit styles extend the edit's text with the rest
// of the first item that starts with it, selected.
//
// TLxColorCombox is an owner-drawn combo whose items are colours (the item
// data holds the TColor): the standard, extended and system colours of the
// class library by Style, and an optional "Custom..." first item whose
// colour comes from the colour dialog.
#pragma once

#include <functional>
#include <memory>

#include "LxControls/NCScrollBar.h"
#include "LxControls/SkinAnimators.h"
#include "LxControls/SkinEngine.h"
#include "vcl/StdCtrls.h"

namespace lx {

class TLxCustomComboBox : public vcl::TCustomComboBox {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomComboBox(vcl::TComponent* owner);
    ~TLxCustomComboBox() override;

    String SkinName() const { return m_skinItemName; }
    void SetSkinName(const String& name);
    // The looked-up item; looked up again after a skin reload.
    TSkinItem* SkinItem();
    bool FrameIsPart2() const { return m_frameIsPart2; }
    bool Transparent() const { return (ControlStyle & vcl::csParentBackground) != 0; }
    void SetTransparent(bool on);

    bool AutoComplete() const { return m_autoComplete; }
    void SetAutoComplete(bool on) { m_autoComplete = on; }
    int AutoCompleteDelay() const { return static_cast<int>(m_autoCompleteDelay); }
    void SetAutoCompleteDelay(int ms) { m_autoCompleteDelay = static_cast<DWORD>(ms < 0 ? 0 : ms); }
    bool AutoDropDown() const { return m_autoDropDown; }
    void SetAutoDropDown(bool on) { m_autoDropDown = on; }
    bool AutoCloseUp() const { return m_autoCloseUp; }
    void SetAutoCloseUp(bool on) { m_autoCloseUp = on; }
    vcl::TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(vcl::TEditCharCase c);
    vcl::TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(vcl::TBorderStyle style);
    bool NoIntegralHeight() const { return m_noIntegralHeight; }
    void SetNoIntegralHeight(bool on);
    bool EnableResizing() const { return m_enableResizing; }
    void SetEnableResizing(bool on);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);

    // The height of a list item: ItemHeight for the owner-draw styles, the window's otherwise.
    int GetItemHeight();
    // The pointer is over the drop-down button.
    bool ButtonHot() const { return m_buttonHot; }
    // The drop-down button in client coordinates.
    RECT ButtonRect();
    // The combo, its edit part or its list has the focus.
    bool HasFocus();
    HWND EditHandle() const { return m_editHandle; }
    HWND ListHandle() const { return m_listHandle; }
    TNCScrollBar* ListScrollBar() const { return m_listScrollBar.get(); }
    // What the list styles' type-ahead has collected.
    const String& Filter() const { return m_filter; }

    void AddItem(const String& text, vcl::TObject* object) { Items()->AddObject(text, object); }
    void ClearSelection() { SetItemIndex(-1); }

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(vcl::TMessage& message) override;
    bool KeyPress(WCHAR& key) override;
    void DrawItem(int index, const RECT& rect, vcl::TOwnerDrawState state) override;
    // The closed control on the canvas: frame, button, chosen item.
    virtual void Paint();
    virtual void CloseUp();
    bool ListStyle() const { return Style() != vcl::csDropDown && Style() != vcl::csSimple; }

private:
    void UpdateSkin();
    void CNCommand(vcl::TMessage& m);
    void AdjustDropDown();
    void PaintSkinned(vcl::TMessage& m);
    void PaintFrame(vcl::TCanvas* canvas, const RECT& client);
    void PaintButton(vcl::TCanvas* canvas);
    void PaintText(vcl::TCanvas* canvas, const RECT& client);
    void CtlColorEdit(vcl::TMessage& m);
    void SetButtonHot(bool on);
    void EditWndProc(vcl::TMessage& m);
    void ReleaseEdit();
    bool TypeAhead(WCHAR key);
    bool TypeBackspace();
    std::pair<int, int> EditSelection();
    template <class V>
    void SetAndRecreate(V& field, V value);

    TSkinItem* m_skinItem = nullptr;
    unsigned m_skinGeneration = 0;
    String m_skinItemName = u"ComboBox";
    bool m_frameIsPart2 = false;
    std::unique_ptr<TNCScrollBar> m_listScrollBar;
    std::unique_ptr<TControlSkinFadeAnimator> m_fade;
    bool m_buttonHot = false;
    vcl::TColor m_frameColor = 0;
    bool m_autoComplete = true;
    bool m_autoDropDown = false;
    bool m_autoCloseUp = false;
    DWORD m_autoCompleteDelay = 500;
    DWORD m_lastKeyTime = 0;
    String m_filter;
    vcl::TEditCharCase m_charCase = vcl::ecNormal;
    vcl::TBorderStyle m_borderStyle = vcl::bsSingle;
    bool m_noIntegralHeight = true;
    bool m_enableResizing = false;
    bool m_readOnly = false;
    bool m_hideFocus = false;
    bool m_isFocused = false;
    bool m_focusChanged = false;
    bool m_droppingDown = false;
    String m_creationText;
    HWND m_editHandle = nullptr;
    HWND m_listHandle = nullptr;
    WNDPROC m_editProc = nullptr;
    WNDPROC m_defEditProc = nullptr;
};

class TLxComboBox : public TLxCustomComboBox {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxComboBox(vcl::TComponent* owner) : TLxCustomComboBox(owner) {}
};

// ---- Colour combo box ----

enum TColorBoxStyles {
    cbStandardColors,
    cbExtendedColors,
    cbSystemColors,
    cbIncludeNone,
    cbIncludeDefault,
    cbCustomColor,
    cbPrettyNames,
    cbCustomColors
};
using TColorBoxStyle = unsigned; // bits (1 << TColorBoxStyles)
extern const vcl::EnumInfo ColorBoxStyleInfo;
inline constexpr TColorBoxStyle ColorBoxStyle(std::initializer_list<TColorBoxStyles> styles)
{
    TColorBoxStyle set = 0;
    for (TColorBoxStyles s : styles) set |= 1u << s;
    return set;
}

class TLxCustomColorCombBox;
using TGetColorsEvent = std::function<void(TLxCustomColorCombBox* sender, vcl::TStrings* items)>;

// The colour with no item selected.
inline constexpr vcl::TColor kNoColorSelected = static_cast<vcl::TColor>(0xFF000000u);

class TLxCustomColorCombBox : public TLxCustomComboBox {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomColorCombBox(vcl::TComponent* owner);

    // What a new control starts with; a form file stores Style whenever it
    // differs from this (not from the declared default, which adds the
    // system colours), so that a form that sets the declared default
    // reloads with it.
    static constexpr TColorBoxStyle kInitialStyle = ColorBoxStyle({cbStandardColors, cbExtendedColors});
    TColorBoxStyle Style() const { return m_style; }
    void SetStyle(TColorBoxStyle style);
    bool StyleStored() const { return m_style != kInitialStyle; }
    // The selected item's colour (kNoColorSelected for none); before the
    // window exists, the last colour set.
    vcl::TColor Selected();
    void SetSelected(vcl::TColor colour);
    vcl::TColor DefaultColorColor() const { return m_defaultColorColor; }
    void SetDefaultColorColor(vcl::TColor colour);
    vcl::TColor NoneColorColor() const { return m_noneColorColor; }
    void SetNoneColorColor(vcl::TColor colour);
    vcl::TColor Colors(int index) const;
    // The colour dialog for the "Custom..." item: true when a colour was chosen.
    virtual bool PickCustomColor();

    TGetColorsEvent OnGetColors;

    void Loaded() override;

protected:
    void CreateWnd() override;
    void DrawItem(int index, const RECT& rect, vcl::TOwnerDrawState state) override;
    void CloseUp() override;
    void Select() override;
    bool KeyDown(WORD& key, vcl::TShiftState shift) override;
    bool KeyPress(WCHAR& key) override;

private:
    void PopulateList();
    void AddColor(vcl::TColor colour, const String& identifier, const String& prettyName);
    void SetItemColor(int index, vcl::TColor colour);

    TColorBoxStyle m_style = kInitialStyle;
    vcl::TColor m_defaultColorColor = vcl::clBlack;
    vcl::TColor m_noneColorColor = vcl::clBlack;
    vcl::TColor m_selectedColor = vcl::clBlack;
    bool m_listSelected = false;
    bool m_returnClosesList = false;
    bool m_needToPopulate = false;
};

class TLxColorCombox : public TLxCustomColorCombBox {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxColorCombox(vcl::TComponent* owner) : TLxCustomColorCombBox(owner) {}
};

} // namespace lx
