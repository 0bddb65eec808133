// Standard controls over the window layer's system controls: the single-line
// edit and the multi-line memo on the "EDIT" class.
#pragma once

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

} // namespace vcl
