// The masked edit: the skinned edit with an input mask that fixes, position
// by position, what may be typed, which characters are literals that stay in
// place, and how the value reads back. The mask "00:00:00;1; " for example
// takes six digits around two colons and keeps the colons in the value.
// Invalid input raises EDBEditError when the edit is validated (Enter, or
// leaving the control).
#pragma once

#include <vector>

#include "LxControls/LxEdits.h"

namespace lx {

class EDBEditError : public vcl::Exception {
public:
    using vcl::Exception::Exception;
};

// A parsed edit mask: "mask;save;blank". Directives ("!", ">", "<", "<>")
// take no place; every other mask character is one position of the edit text.
class TLxEditMask {
public:
    TLxEditMask() = default;
    explicit TLxEditMask(const String& editMask);

    struct Position {
        WCHAR mask = 0;     // L l A a C c 0 9 #, or 0 for a literal
        WCHAR literal = 0;  // the literal character
        int letterCase = 0; // 1 upper, 2 lower
    };

    bool Empty() const { return m_positions.empty(); }
    int MaxChars() const { return static_cast<int>(m_positions.size()); }
    bool Save() const { return m_save; }
    WCHAR Blank() const { return m_blank; }
    bool TrimStart() const { return m_trimStart; }
    bool IsLiteral(int position) const;
    const Position& At(int position) const { return m_positions.at(static_cast<size_t>(position)); }

    // The character as the position takes it (case converted), or 0 when refused.
    WCHAR Accept(int position, WCHAR c) const;
    // The first edit position at or after p (MaxChars when none).
    int NextEditPos(int p) const;
    // The last edit position at or before p; when none, the next one from there.
    int PriorEditPos(int p) const;
    // The edit text of a value: with Save, runs between literals are fitted to
    // their places; without, the characters fill the input positions in order.
    String FormatValue(const String& value, WCHAR blank) const;
    // The input characters filled into the positions, the literals inserted.
    String FillPositions(const String& characters, WCHAR blank) const;
    // The value an edit text stands for.
    String Value(const String& editText) const;
    // True when every required position is filled; else the first one that is not.
    bool Validate(const String& editText, int& position) const;

private:
    static bool Required(WCHAR mask);
    String FitSavedValue(const String& value, WCHAR blank) const;

    std::vector<Position> m_positions;
    bool m_save = true;
    WCHAR m_blank = u'_';
    bool m_trimStart = false;
};

class TLxCustomMaskEdit : public TLxCustomEdit {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomMaskEdit(vcl::TComponent* owner);

    String EditMask() const { return m_editMask; }
    void SetEditMask(const String& mask);
    const TLxEditMask& Mask() const { return m_mask; }
    bool IsMasked() const { return !m_mask.Empty(); }
    // What the window shows: literals in place, unfilled positions as the blank.
    String EditText() const { return vcl::TWinControl::GetText(); }
    void SetEditText(const String& text);
    // The value.
    String GetText() const override;
    void SetText(const String& text) override;
    int MaxLength() const { return vcl::TCustomEdit::MaxLength(); }
    // While a mask is set, the edit's limit stays at MaxChars.
    void SetMaxLength(int length);
    int CaretPos() const { return m_caretPos; }
    String OldValue() const { return m_oldValue; }

    virtual bool EditCanModify() { return true; }
    virtual void Reset();
    virtual bool Validate(const String& editText, int& position) { return m_mask.Validate(editText, position); }
    virtual void ValidateError();
    virtual void ValidateEdit();
    // Selects the character at p (nothing at or beyond MaxChars).
    void SetCursor(int p);

protected:
    void WndProc(vcl::TMessage& message) override;
    bool KeyDown(WORD& key, vcl::TShiftState shift) override;
    bool KeyUp(WORD& key, vcl::TShiftState shift) override;
    bool KeyPress(WCHAR& key) override;
    void DoEnter() override;
    void CheckCursor();
    std::pair<int, int> GetSel();
    void SetSel(int start, int end);

private:
    void CursorInc(int p, int n);
    void CursorDec(int p);
    void ShiftArrow(bool right);
    void DeleteKeys(bool backspace);
    // Blanks the input positions of [start, end) (literals stay).
    void BlankSelection(int start, int end);
    void TypeChar(WCHAR c);
    void Paste();
    void Cut();

    String m_editMask;
    TLxEditMask m_mask;
    bool m_reEnter = false;
    int m_caretPos = 0;
    int m_btnDownX = 0;
    String m_oldValue;
};

class TLxMaskEdit : public TLxCustomMaskEdit {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxMaskEdit(vcl::TComponent* owner) : TLxCustomMaskEdit(owner) {}
};

// The beep of a refused character or an invalid value, and how many were given.
void MaskBeep();
int MaskBeepCount();

} // namespace lx
