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

    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);
    WCHAR PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(WCHAR c);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase c);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    bool NumbersOnly() const { return numbersOnly_; }
    void SetNumbersOnly(bool on);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool on) { autoSelect_ = on; }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool on);
    // Without a background of its own: the parent's (or what a subclass paints
    // in CN_CTLCOLOREDIT) shows behind the text.
    bool Transparent() const { return transparent_; }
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

    int maxLength_ = 0;
    WCHAR passwordChar_ = 0;
    bool readOnly_ = false;
    TEditCharCase charCase_ = ecNormal;
    TAlignment alignment_ = taLeftJustify;
    bool numbersOnly_ = false;
    TBorderStyle borderStyle_ = bsSingle;
    bool autoSelect_ = true;
    bool hideSelection_ = true;
    bool transparent_ = false;
    bool modified_ = false;   // kept while there is no window
    std::unique_ptr<TBrush> brush_;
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
    TStrings* Lines() const { return lines_.get(); }
    void SetLines(TStrings* lines) { lines_->Assign(lines); }
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle style);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on);
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool on) { wantReturns_ = on; }
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool on) { wantTabs_ = on; }
    // The caret as (column, line).
    POINT CaretPos();

protected:
    DWORD EditStyle() const override;
    void WndProc(TMessage& message) override;

private:
    std::unique_ptr<TStrings> lines_;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
    bool wantReturns_ = true;
    bool wantTabs_ = false;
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
    odChecked = ODS_CHECKED, odFocused = ODS_FOCUS, odDefault = ODS_DEFAULT, odComboBoxEdit = ODS_COMBOBOXEDIT;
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
    bool Live() const { return owner_->HandleAllocated(); }
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) const;
    TWinControl* owner_;
    TListMessages msg_;
    TStringList kept_;
};

// Shared by list box and combo box: the items, owner draw on a canvas, the
// unique control identifier that owner-draw requests are matched by.
class TCustomListControl : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    TCustomListControl(TComponent* owner, const TListMessages& messages);
    ~TCustomListControl() override;
    TStrings* Items() const { return items_.get(); }
    TCanvas* Canvas() const { return canvas_.get(); }
    int ItemHeight() const { return itemHeight_; }
    virtual void SetItemHeight(int height);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool on);
    virtual int ItemIndex() = 0;
    virtual void SetItemIndex(int index) = 0;
    void Clear() { items_->Clear(); }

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
    TListControlStrings* ItemList() const { return items_.get(); }
    // ItemIndex while there is no window (set before creation, or kept across re-creation).
    int savedIndex_ = -1;

private:
    void CNDrawItem(TMessage& m);
    void CNMeasureItem(TMessage& m);
    void CNCtlColor(TMessage& m);
    void CMFontChanged(TMessage& m);
    void WMPaint(TMessage& m);
    void SendFont();
    std::unique_ptr<TListControlStrings> items_;
    std::unique_ptr<TCanvas> canvas_;
    std::unique_ptr<TBrush> brush_;
    int itemHeight_ = 16;
    bool sorted_ = false;
    bool destroying_ = false;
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
    TListBoxStyle Style() const { return style_; }
    void SetStyle(TListBoxStyle style);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool on);
    bool ExtendedSelect() const { return extendedSelect_; }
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
    TListBoxStyle style_ = lbStandard;
    bool multiSelect_ = false;
    bool extendedSelect_ = true;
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
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int count) { dropDownCount_ = count; }
    int MaxLength() const { return maxLength_; }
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
    TComboBoxStyle style_ = csDropDown;
    int dropDownCount_ = 8;
    int maxLength_ = 0;
};

class TComboBox : public TCustomComboBox {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    using TCustomComboBox::TCustomComboBox;
};

} // namespace vcl
