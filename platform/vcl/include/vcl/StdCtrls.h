// Standard controls over the window layer's system controls: the single-line
// edit and the multi-line memo on the "EDIT" class; the list box and combo box
// of comctl, whose items live in the window (an item list adapter talks to it
// by messages). Notifications come back as CN_COMMAND, colours as
// CN_CTLCOLOR..., owner-drawn items as CN_MEASUREITEM and CN_DRAWITEM
// reflected by the parent.
#pragma once

#include <memory>

#include "comctl/CommCtrl.h"
#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

namespace vcl {

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// Of the form border styles, bsNone and bsSingle apply to controls.
using TBorderStyle = TFormBorderStyle;
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
extern const EnumInfo CharCaseInfo;
extern const EnumInfo AlignmentInfo;
extern const EnumInfo BorderStyleInfo;
extern const EnumInfo ScrollStyleInfo;

class TCustomEdit : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCustomEdit(TComponent* owner);

    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length);
    WCHAR PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(WCHAR c);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase c);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a);
    bool NumbersOnly() const { return m_numbersOnly; }
    void SetNumbersOnly(bool on);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool on) { m_autoSelect = on; }
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool on);
    // Without a background of its own: the parent's (or what a subclass paints
    // in CN_CTLCOLOREDIT) shows behind the text.
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);

    bool Modified();
    void SetModified(bool on);
    int SelStart();
    void SetSelStart(int start);
    int SelLength();
    void SetSelLength(int length);
    String SelText();
    void SetSelText(const String& text);
    void SelectAll();
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void Undo();
    bool CanUndo();
    void ClearUndo();
    virtual void Clear();

    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    virtual void Change();
    void DoEnter() override;
    // The window-style bits of the edit that differ between edit and memo.
    virtual DWORD EditStyle() const;

private:
    void CNCommand(TMessage& m);
    void CNCtlColor(TMessage& m);
    void WMPaint(TMessage& m);
    void CMWantSpecialKey(TMessage& m);
    std::pair<DWORD, DWORD> Selection();
    LRESULT SendIfHandle(UINT msg, WPARAM wParam, LPARAM lParam);

    int m_maxLength = 0;
    WCHAR m_passwordChar = 0;
    bool m_readOnly = false;
    TEditCharCase m_charCase = ecNormal;
    TAlignment m_alignment = taLeftJustify;
    bool m_numbersOnly = false;
    TBorderStyle m_borderStyle = bsSingle;
    bool m_autoSelect = true;
    bool m_hideSelection = true;
    bool m_transparent = false;
    bool m_modified = false; // kept while there is no window
    std::unique_ptr<TBrush> m_brush;
};

class TEdit : public TCustomEdit {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

class TCustomMemo : public TCustomEdit {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCustomMemo(TComponent* owner);
    ~TCustomMemo() override;

    // The text as lines; works with and without a window.
    TStrings* Lines() const { return m_lines.get(); }
    void SetLines(TStrings* lines) { m_lines->Assign(lines); }
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle style);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool on);
    bool WantReturns() const { return m_wantReturns; }
    void SetWantReturns(bool on) { m_wantReturns = on; }
    bool WantTabs() const { return m_wantTabs; }
    void SetWantTabs(bool on) { m_wantTabs = on; }
    // The caret as (column, line).
    POINT CaretPos();

protected:
    DWORD EditStyle() const override;
    void WndProc(TMessage& message) override;

private:
    std::unique_ptr<TStrings> m_lines;
    TScrollStyle m_scrollBars = ssNone;
    bool m_wordWrap = true;
    bool m_wantReturns = true;
    bool m_wantTabs = false;
};

class TMemo : public TCustomMemo {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
};

// ---- List box and combo box ----
// Owner-draw item state bits (the low word of the item state).
using TOwnerDrawState = unsigned;
inline constexpr TOwnerDrawState odSelected = ODS_SELECTED, odGrayed = ODS_GRAYED, odDisabled = ODS_DISABLED,
                                 odChecked = ODS_CHECKED, odFocused = ODS_FOCUS, odDefault = ODS_DEFAULT,
                                 odComboBoxEdit = ODS_COMBOBOXEDIT;
using TDrawItemEvent = std::function<void(TWinControl* control, int index, const RECT& rect, TOwnerDrawState state)>;
using TMeasureItemEvent = std::function<void(TWinControl* control, int index, int& height)>;

// The messages one kind of list window answers for its items (failures answer -1).
struct TListMessages {
    UINT add, insert, remove, reset, count, getText, getTextLen, getData, setData, findExact;
};

// The item list of a list box or combo box: the window's items while it has
// a window, a string list of its own before (and across re-creation).
class TListControlStrings : public TStrings {
public:
    TListControlStrings(TWinControl* owner, const TListMessages& messages);
    int Count() const override;
    String Get(int index) const override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const String& s) override;
    int Add(const String& s) override;
    void Delete(int index) override;
    void Clear() override;
    int IndexOf(const String& s) const override;
    // Moves the kept items into a new window, and back when it goes.
    void WindowCreated();
    void WindowDestroying();

protected:
    void SetUpdateState(bool updating) override;

private:
    bool Live() const { return m_owner->HandleAllocated(); }
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) const;
    TWinControl* m_owner;
    TListMessages m_msg;
    TStringList m_kept;
};

// Shared by list box and combo box: the items, owner draw on a canvas, the
// unique control identifier that owner-draw requests are matched by.
class TCustomListControl : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    TCustomListControl(TComponent* owner, const TListMessages& messages);
    ~TCustomListControl() override;
    TStrings* Items() const { return m_items.get(); }
    TCanvas* Canvas() const { return m_canvas.get(); }
    int ItemHeight() const { return m_itemHeight; }
    virtual void SetItemHeight(int height);
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool on);
    virtual int ItemIndex() = 0;
    virtual void SetItemIndex(int index) = 0;
    void Clear() { m_items->Clear(); }

    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    virtual void DrawItem(int index, const RECT& rect, TOwnerDrawState state);
    virtual void MeasureItem(int index, int& height);
    // Takes the system class's procedure as the default one and keeps the
    // control's class name.
    void CreateSubClass(TCreateParams& params, LPCWSTR systemClass);
    void CreateWindowHandle(const TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    TListControlStrings* ItemList() const { return m_items.get(); }
    // ItemIndex while there is no window (set before creation, or kept across re-creation).
    int m_savedIndex = -1;

private:
    void CNDrawItem(TMessage& m);
    void CNMeasureItem(TMessage& m);
    void CNCtlColor(TMessage& m);
    void CMFontChanged(TMessage& m);
    void WMPaint(TMessage& m);
    void SendFont();
    std::unique_ptr<TListControlStrings> m_items;
    std::unique_ptr<TCanvas> m_canvas;
    std::unique_ptr<TBrush> m_brush;
    int m_itemHeight = 16;
    bool m_sorted = false;
    bool m_destroying = false;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
extern const EnumInfo ListBoxStyleInfo;

class TCustomListBox : public TCustomListControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCustomListBox(TComponent* owner);
    int ItemIndex() override;
    void SetItemIndex(int index) override;
    TListBoxStyle Style() const { return m_style; }
    void SetStyle(TListBoxStyle style);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool on);
    bool ExtendedSelect() const { return m_extendedSelect; }
    void SetExtendedSelect(bool on);
    bool Selected(int index);
    void SetSelected(int index, bool on);
    int SelCount();
    int TopIndex();
    void SetTopIndex(int index);
    // The item under a client point; -1 past the items when existing is true,
    // else the nearest item.
    int ItemAtPos(POINT p, bool existing);
    RECT ItemRect(int index);

protected:
    void CreateParams(TCreateParams& params) override;

private:
    void CNCommand(TMessage& m);
    TListBoxStyle m_style = lbStandard;
    bool m_multiSelect = false;
    bool m_extendedSelect = true;
};

class TListBox : public TCustomListBox {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    using TCustomListBox::TCustomListBox;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
extern const EnumInfo ComboBoxStyleInfo;

class TCustomComboBox : public TCustomListControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCustomComboBox(TComponent* owner);
    int ItemIndex() override;
    void SetItemIndex(int index) override;
    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle style);
    int DropDownCount() const { return m_dropDownCount; }
    void SetDropDownCount(int count) { m_dropDownCount = count; }
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length);
    bool DroppedDown();
    void SetDroppedDown(bool on);
    void SelectAll();

    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    virtual void Change();
    virtual void Select();

private:
    void CNCommand(TMessage& m);
    // Sizes the dropped list to DropDownCount items before it opens.
    void AdjustDropDown();
    TComboBoxStyle m_style = csDropDown;
    int m_dropDownCount = 8;
    int m_maxLength = 0;
};

class TComboBox : public TCustomComboBox {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    using TCustomComboBox::TCustomComboBox;
};

} // namespace vcl
