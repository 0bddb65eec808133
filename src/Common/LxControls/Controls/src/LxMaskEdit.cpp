/*
 * An edit whose mask is parsed into a list of positions, each a literal or a place for one input
 * character. The window holds the edit text, with literals and blanks in it, while callers read
 * and set the value; the mask object converts between the two. Keys, clipboard messages and mouse
 * clicks are taken over while a mask is set, and editing overwrites positions instead of
 * inserting, so an index into the text is also an index into the mask. The cursor is a
 * one-character selection tracked by m_caretPos. Leaving the control validates the text, and a
 * failure throws.
 */
#include "LxControls/LxMaskEdit.h"

#include <QApplication>
#include <QChar>
#include <QClipboard>
#include <QGuiApplication>

#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

namespace {

// Shared by all mask edits of the process and never reset here.
int beeps = 0;

// A mask character not listed here becomes a literal, unless the parser has already taken it as a
// directive or an escape.
bool IsInputChar(WCHAR c)
{
    switch (c) {
    case u'L':
    case u'l':
    case u'A':
    case u'a':
    case u'C':
    case u'c':
    case u'0':
    case u'9':
    case u'#': return true;
    default: return false;
    }
}

// Splits "mask;save;blank" at its unescaped separators.
std::vector<String> MaskFields(const String& editMask)
{
    // Starting with one empty field means that an empty mask still yields fields[0], which the
    // mask constructor reads without a check.
    std::vector<String> fields(1);
    for (size_t i = 0; i < editMask.size(); ++i) {
        // The backslash stays with its character, because the mask parser needs the pair to tell a
        // literal from an input character. Only the first field has escapes: "0\;0;0;_" gives
        // "0\;0", "0" and "_".
        if (editMask[i] == u'\\' && i + 1 < editMask.size() && fields.size() == 1) {
            fields.back() += editMask.substr(i, 2);
            ++i;
        } else if (editMask[i] == u';' && fields.size() < 3) {
            // Once there are three fields a semicolon is plain text, so "00;1;;" makes the
            // semicolon itself the blank.
            fields.emplace_back();
        } else {
            fields.back() += editMask[i];
        }
    }
    return fields;
}

WCHAR ToCase(WCHAR c, int letterCase)
{
    // The mapping works on one UTF-16 unit and returns one, so the result still fills exactly one
    // position.
    if (letterCase == 1) return QChar(c).toUpper().unicode();
    if (letterCase == 2) return QChar(c).toLower().unicode();
    return c;
}

} // namespace

void MaskBeep()
{
    ++beeps;
    QApplication::beep();
}

int MaskBeepCount()
{
    return beeps;
}

// ---------------------------------------------------------------- TLxEditMask

TLxEditMask::TLxEditMask(const String& editMask)
{
    const std::vector<String> fields = MaskFields(editMask);
    const String& mask = fields[0];
    // Only a second field of exactly "0" leaves the literals out of the value; an absent, empty or
    // different field keeps them.
    m_save = fields.size() < 2 || fields[1] != u"0";
    // Only the first character of the third field counts. Without one, m_blank keeps its initial
    // value.
    if (fields.size() > 2 && !fields[2].empty()) m_blank = fields[2][0];
    int letterCase = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        const WCHAR c = mask[i];
        if (c == u'!') {
            // The mark takes no position and applies to the whole mask wherever it stands.
            m_trimStart = true;
        } else if (c == u'<' && i + 1 < mask.size() && mask[i + 1] == u'>') {
            // The pair has to be tested before the single signs, or "<" would switch to lower case
            // and ">" to upper case instead of ending both.
            letterCase = 0;
            ++i;
        } else if (c == u'>' || c == u'<') {
            // The case holds for all positions that follow until the next sign: in ">LL<>L" the
            // first two letters are raised and the third stays as typed.
            letterCase = c == u'>' ? 1 : 2;
        } else if (c == u'\\' && i + 1 < mask.size()) {
            // An escaped character is a literal even if it is an input or directive character. A
            // backslash at the very end of the mask has nothing to escape and ends up as a literal
            // itself.
            m_positions.push_back(Position{0, mask[++i], letterCase});
        } else if (IsInputChar(c)) {
            m_positions.push_back(Position{c, 0, letterCase});
        } else {
            // ':' and '/' are the time and date separators, here as in the C locale.
            m_positions.push_back(Position{0, c, letterCase});
        }
    }
}

bool TLxEditMask::IsLiteral(int position) const
{
    // Positions outside the mask are not literals, so callers may pass the position after the last
    // one.
    return position >= 0 && position < MaxChars() && m_positions[static_cast<size_t>(position)].mask == 0;
}

bool TLxEditMask::Required(WCHAR mask)
{
    return mask == u'L' || mask == u'A' || mask == u'C' || mask == u'0';
}

// Returns the character to store, possibly with its case changed, or 0 when the position refuses
// it. Positions outside the mask refuse everything.
WCHAR TLxEditMask::Accept(int position, WCHAR c) const
{
    if (position < 0 || position >= MaxChars()) return 0;
    const Position& p = m_positions[static_cast<size_t>(position)];
    const QChar q(c);
    switch (p.mask) {
    case 0: return c == p.literal ? c : 0;
    case u'#': return q.isDigit() || c == u' ' || c == u'+' || c == u'-' ? c : 0;
    case u'0':
    case u'9': return q.isDigit() ? c : 0;
    case u'L':
    case u'l': return q.isLetter() ? ToCase(c, p.letterCase) : 0;
    // Any letter or digit of any script.
    case u'A':
    case u'a': return q.isLetter() || q.isDigit() ? ToCase(c, p.letterCase) : 0;
    case u'C':
    case u'c': return ToCase(c, p.letterCase);
    default: return c;
    }
}

int TLxEditMask::NextEditPos(int p) const
{
    // Returns MaxChars() when no input position is left; SetCursor takes that as the place after
    // the last character.
    p = std::max(p, 0);
    while (p < MaxChars() && IsLiteral(p)) ++p;
    return p;
}

int TLxEditMask::PriorEditPos(int p) const
{
    // Looks at p itself first, so CursorDec passes p - 1 to move back. With no input position at
    // or before p the first one in the mask is returned, which can lie to the right of p.
    for (int i = std::min(p, MaxChars() - 1); i >= 0; --i)
        if (!IsLiteral(i)) return i;
    return NextEditPos(0);
}

// Spreads characters without literals over the input positions. For "00/00" with blank "_", "123"
// becomes "12/3_", and with "!" in the mask it becomes "_1/23".
String TLxEditMask::FillPositions(const String& characters, WCHAR blank) const
{
    int inputs = 0;
    for (const Position& p : m_positions) inputs += p.mask != 0;
    // Under "!" the characters are placed from the right.
    String chars = characters.substr(0, std::min<size_t>(characters.size(), static_cast<size_t>(inputs)));
    // Too many characters lose their front under "!", and their tail otherwise.
    if (m_trimStart && static_cast<int>(characters.size()) > inputs)
        chars = characters.substr(characters.size() - static_cast<size_t>(inputs));
    const size_t missing = static_cast<size_t>(inputs) - chars.size();
    chars = m_trimStart ? String(missing, blank) + chars : chars + String(missing, blank);
    String text;
    size_t next = 0;
    // The padding above made chars exactly as long as the number of input positions, so next
    // cannot run past its end.
    for (const Position& p : m_positions) text += p.mask ? chars[next++] : p.literal;
    return text;
}

// Takes a value that carries its own literals and fits it run by run, so a short run does not
// shift the ones after it. For "00/00" with blank "_", "1/23" becomes "1_/23": the first run ends
// at the slash and is padded, then "23" fills the second.
String TLxEditMask::FitSavedValue(const String& value, WCHAR blank) const
{
    String text;
    size_t from = 0;
    for (size_t i = 0; i < m_positions.size();) {
        if (m_positions[i].mask == 0) {
            // A literal that the value has here is taken over; a missing one is added.
            if (from < value.size() && value[from] == m_positions[i].literal) ++from;
            text += m_positions[i++].literal;
            continue;
        }
        size_t end = i;
        while (end < m_positions.size() && m_positions[end].mask != 0) ++end;
        const size_t length = end - i;
        size_t stop = value.size();
        // If the value lacks the literal, find gives npos and the minimum turns it into the
        // value's end. The run then takes the whole rest: "1234" under "00/00" gives "12/__", as
        // characters beyond the run's length are dropped. It also keeps from within the value, as
        // substr requires.
        if (end < m_positions.size()) stop = std::min(value.find(m_positions[end].literal, from), value.size());
        String run = value.substr(from, stop - from);
        from = stop;
        if (run.size() > length) run = m_trimStart ? run.substr(run.size() - length) : run.substr(0, length);
        const String pad(length - run.size(), blank);
        text += m_trimStart ? pad + run : run + pad;
        i = end;
    }
    return text;
}

String TLxEditMask::FormatValue(const String& value, WCHAR blank) const
{
    return m_save ? FitSavedValue(value, blank) : FillPositions(value, blank);
}

// Turns edit text into the value. For "00/00" with blank "_", "1_/2_" gives the characters "1_2_",
// then "1_2" after trimming and "1 2" with spaces. If literals are saved, the result is "1 /2 ",
// otherwise "1 2".
String TLxEditMask::Value(const String& editText) const
{
    String chars;
    for (size_t i = 0; i < m_positions.size() && i < editText.size(); ++i)
        if (m_positions[i].mask) chars += editText[i];
    // Blanks are trimmed only on the side where FillPositions pads, so filling again puts the
    // remaining characters back on their own positions.
    if (m_trimStart) {
        const size_t first = chars.find_first_not_of(m_blank);
        chars.erase(0, first == String::npos ? chars.size() : first);
    } else {
        const size_t last = chars.find_last_not_of(m_blank);
        chars.erase(last == String::npos ? 0 : last + 1);
    }
    for (WCHAR& c : chars)
        if (c == m_blank) c = u' ';
    // The padding is a space, not m_blank, so the blank character of the mask does not get into
    // the value.
    return m_save ? FillPositions(chars, u' ') : chars;
}

bool TLxEditMask::Validate(const String& editText, int& position) const
{
    for (size_t i = 0; i < m_positions.size(); ++i) {
        const WCHAR mask = m_positions[i].mask;
        if (!Required(mask)) continue;
        // Text shorter than the mask counts as blank from its end on.
        const WCHAR c = i < editText.size() ? editText[i] : m_blank;
        // A typed space fills a required "C" position, but only if the space is not also the
        // blank.
        if (c == m_blank || (c == u' ' && mask != u'C')) {
            // position is written only on failure; callers give it a start value.
            position = static_cast<int>(i);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- TLxCustomMaskEdit

TClass& TLxCustomMaskEdit::Class()
{
    static TClass cls(u"TLxCustomMaskEdit", &TLxCustomEdit::Class());
    return cls;
}

TLxCustomMaskEdit::TLxCustomMaskEdit(TComponent* owner) : TLxCustomEdit(owner) {}

void TLxCustomMaskEdit::SetEditMask(const String& mask)
{
    if (mask == m_editMask) return;
    // While designing, a new mask starts from empty text instead of converting the old one;
    // loading is excepted.
    if ((ComponentState() & csDesigning) && !(ComponentState() & csLoading)) SetEditText(String());
    const bool focused = HandleAllocated() && Focused() && !(ComponentState() & csDesigning);
    const int oldStart = focused ? GetSel().first : 0;
    // The value has to be read through the old mask, before m_mask is replaced, because only that
    // mask knows which characters are literals and blanks.
    const String value = m_mask.Empty() ? EditText() : m_mask.Value(EditText());
    m_editMask = mask;
    m_mask = TLxEditMask(mask);
    // Goes to the base class, with the length coming from the new mask.
    TCustomEdit::SetMaxLength(m_mask.MaxChars());
    SetEditText(m_mask.Empty() ? value : m_mask.FormatValue(value, m_mask.Blank()));
    if (focused) SetCursor(oldStart);
}

void TLxCustomMaskEdit::SetMaxLength(int length)
{
    // With a mask the requested length is ignored, since the text must have room for every
    // position.
    TCustomEdit::SetMaxLength(IsMasked() ? m_mask.MaxChars() : length);
}

// Sets the raw edit text, literals and blanks included, without checking it against the mask.
void TLxCustomMaskEdit::SetEditText(const String& text)
{
    if (text == EditText()) return;
    Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Perform(CM_TEXTCHANGED, 0, 0);
    // WM_SETTEXT puts the caret at the start with nothing selected, so the one-character cursor
    // has to be set up again.
    if (IsMasked() && HandleAllocated() && Focused()) CheckCursor();
}

String TLxCustomMaskEdit::GetText() const
{
    return IsMasked() ? m_mask.Value(EditText()) : EditText();
}

void TLxCustomMaskEdit::SetText(const String& text)
{
    if (!IsMasked()) {
        SetEditText(text);
        return;
    }
    const String edit = m_mask.FormatValue(text, m_mask.Blank());
    int position = 0;
    // Only a value assigned while designing is refused when required positions are blank. Running
    // or loading code may set an incomplete value, and validation then comes with the user's
    // edits.
    if ((ComponentState() & csDesigning) && !(ComponentState() & csLoading) && !m_mask.Validate(edit, position))
        throw EDBEditError(u"Invalid input value");
    SetEditText(edit);
}

std::pair<int, int> TLxCustomMaskEdit::GetSel()
{
    // The pointers deliver full 32-bit positions, whereas the message result packs both into 16
    // bits each.
    DWORD start = 0, end = 0;
    SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {static_cast<int>(start), static_cast<int>(end)};
}

void TLxCustomMaskEdit::SetSel(int start, int end)
{
    SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(start), end);
}

// The selection covers the cursor's character with the caret before it, as
// a Shift+Left from after the character leaves it.
void TLxCustomMaskEdit::SetCursor(int p)
{
    p = std::max(p, 0);
    // After the last position there is no character to cover, so the selection is empty there.
    if (p >= m_mask.MaxChars())
        SetSel(m_mask.MaxChars(), m_mask.MaxChars());
    else
        SetSel(p + 1, p);
    m_caretPos = p;
}

void TLxCustomMaskEdit::CheckCursor()
{
    if (!IsMasked() || !HandleAllocated()) return;
    auto [start, end] = GetSel();
    // A selection made by the user, of whatever length, is left alone; only a bare caret becomes a
    // cursor.
    if (start == end) SetCursor(start);
}

void TLxCustomMaskEdit::CursorInc(int p, int n)
{
    // Literals are skipped: after position 1 of "00/00" is filled the cursor goes to 3.
    const int next = m_mask.NextEditPos(p + n);
    SetCursor(m_mask.IsLiteral(next) ? p : next);
}

void TLxCustomMaskEdit::CursorDec(int p)
{
    SetCursor(m_mask.PriorEditPos(p - 1));
}

void TLxCustomMaskEdit::ShiftArrow(bool right)
{
    // The cursor's own character stays selected throughout. With m_caretPos 3 and 3 to 4 selected,
    // Left gives 2 to 4, and Right then moves the start back to 3 before another Right extends the
    // end to 5.
    auto [start, end] = GetSel();
    const int max = m_mask.MaxChars();
    // The end away from CaretPos moves.
    if (right) {
        if (start < m_caretPos)
            ++start;
        else
            end = std::min(end + 1, max);
    } else {
        if (end > m_caretPos + 1)
            --end;
        else
            start = std::max(start - 1, 0);
    }
    SetSel(start, end);
}

// Overwrites the range with as many characters as it had and writes literals back, so the text
// after it keeps its positions.
void TLxCustomMaskEdit::BlankSelection(int start, int end)
{
    String blanks;
    for (int i = start; i < end; ++i) blanks += m_mask.IsLiteral(i) ? m_mask.At(i).literal : m_mask.Blank();
    SetSel(start, end);
    SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(blanks.c_str()));
}

void TLxCustomMaskEdit::DeleteKeys(bool backspace)
{
    auto [start, end] = GetSel();
    // Backspace on the cursor alone first steps to the input position before it, then blanks that
    // one. On position 3 of "00/00" it skips the slash and clears position 1. A longer selection
    // is blanked as Delete does.
    if (backspace && end - start <= 1) {
        const int before = m_caretPos;
        CursorDec(m_caretPos);
        // No input position lies before the cursor, so there is nothing to remove.
        if (m_caretPos >= before) return;
        std::tie(start, end) = GetSel();
    }
    if (end <= start) return;
    BlankSelection(start, end);
    if (end - start == 1)
        SetCursor(start);
    else
        SetCursor(m_mask.NextEditPos(start));
}

bool TLxCustomMaskEdit::KeyDown(WORD& key, TShiftState shift)
{
    if (TLxCustomEdit::KeyDown(key, shift)) return true;
    if (!IsMasked() || (shift & (1u << ssAlt))) return false;
    const bool withShift = shift & (1u << ssShift);
    const bool withCtrl = shift & (1u << ssCtrl);
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
        // Ctrl with an arrow is left to the edit, and KeyUp restores the cursor afterwards.
        if (withCtrl) return false;
        if (withShift) {
            ShiftArrow(key == VK_RIGHT);
            return true;
        }
        auto [start, end] = GetSel();
        // A plain arrow first collapses a longer selection to the cursor instead of moving.
        if (end - start > 1)
            SetCursor(m_caretPos);
        else if (key == VK_LEFT)
            CursorDec(m_caretPos);
        else if (start == end)
            SetCursor(start);
        else
            CursorInc(m_caretPos, 1);
        return true;
    }
    case VK_UP:
    // Swallowed, because a single-line edit would move its caret on these keys too.
    case VK_DOWN: return true;
    case VK_HOME:
    case VK_END: {
        const int target = key == VK_HOME ? 0 : m_mask.MaxChars();
        if (withShift) {
            // Towards the start the range begins behind the cursor's character, so that it is
            // included. With m_caretPos 3, Home selects 0 to 4 and End selects 3 to the end.
            const int from = key == VK_HOME ? m_caretPos + 1 : m_caretPos;
            SetSel(std::min(from, target), std::max(from, target));
        } else {
            SetCursor(target);
        }
        return true;
    }
    case VK_DELETE:
    case VK_BACK:
        // Shift+Delete is the edit's own cut key and is not treated as a deletion here.
        if (key == VK_DELETE && withShift) break;
        if (EditCanModify() && !ReadOnly()) DeleteKeys(key == VK_BACK);
        return true;
    default: break;
    }
    CheckCursor();
    return false;
}

bool TLxCustomMaskEdit::KeyUp(WORD& key, TShiftState shift)
{
    if (TLxCustomEdit::KeyUp(key, shift)) return true;
    if (IsMasked() && (key == VK_LEFT || key == VK_RIGHT) && (shift & (1u << ssCtrl))) CheckCursor();
    return false;
}

void TLxCustomMaskEdit::TypeChar(WCHAR c)
{
    auto [start, end] = GetSel();
    // Typing over a longer selection blanks all of it and goes on from its first input position,
    // even if the character is refused afterwards.
    if (end - start > 1) {
        BlankSelection(start, end);
        SetCursor(m_mask.NextEditPos(start));
        std::tie(start, end) = GetSel();
    }
    // On a literal the cursor waits for the field after it.
    if (m_mask.IsLiteral(start) && m_mask.At(start).literal != c) start = m_mask.NextEditPos(start);
    if (const WCHAR accepted = m_mask.Accept(start, c); accepted && !m_mask.IsLiteral(start)) {
        const String text(1, accepted);
        // Selecting the one position makes the replacement overwrite it, so the text length does
        // not change.
        SetSel(start, start + 1);
        SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        CursorInc(start + 1, 0);
        return;
    }
    // The cursor steps over a literal by itself after the position before
    // it: the same literal typed then is that step, already taken.
    if (start > 0 && m_mask.IsLiteral(start - 1) && m_mask.At(start - 1).literal == c) return;
    // A literal typed where it comes next moves the cursor onto it.
    for (int i = start; i < m_mask.MaxChars(); ++i) {
        if (!m_mask.IsLiteral(i)) continue;
        if (m_mask.At(i).literal == c) {
            SetCursor(i);
            return;
        }
        break;
    }
    MaskBeep();
}

bool TLxCustomMaskEdit::KeyPress(WCHAR& key)
{
    if (TLxCustomEdit::KeyPress(key)) return true;
    if (!IsMasked() || key == 1 || key == 3 || key == 22 || key == 24) return false;
    const WCHAR c = key;
    // The character is cleared before it is handled, so the edit does not insert it as well, even
    // when ValidateEdit throws.
    key = 0;
    if (c == VK_ESCAPE) {
        Reset();
        return true;
    }
    // Backspace was already dealt with in KeyDown; its character is only swallowed. Escape comes
    // before this test and so works in a read-only edit.
    if (ReadOnly() || !EditCanModify() || c == VK_BACK) return true;
    if (c == VK_RETURN) {
        ValidateEdit();
        return true;
    }
    TypeChar(c);
    return true;
}

void TLxCustomMaskEdit::Reset()
{
    if (!Modified()) return;
    SetEditText(m_oldValue);
    // With the flag cleared, ValidateEdit lets the restored text pass.
    SetModified(false);
}

void TLxCustomMaskEdit::ValidateError()
{
    MaskBeep();
    throw EDBEditError(u"Invalid input value.  Use escape key to abandon changes");
}

// Returns only if the text is acceptable, unmasked or unmodified; otherwise it puts the cursor on
// the failing position and throws.
void TLxCustomMaskEdit::ValidateEdit()
{
    int position = 0;
    if (!IsMasked() || !Modified() || Validate(EditText(), position)) return;
    if (!(ComponentState() & csDesigning)) {
        // Tells DoEnter that focus is coming back after a failure, so m_oldValue keeps the text
        // from before the edit and Escape can still restore it.
        m_reEnter = true;
        SetFocus();
    }
    SetCursor(position);
    ValidateError();
}

void TLxCustomMaskEdit::DoEnter()
{
    if (!m_reEnter) {
        m_oldValue = EditText();
        TLxCustomEdit::DoEnter();
    }
    m_reEnter = false;
    CheckCursor();
}

void TLxCustomMaskEdit::Cut()
{
    auto [start, end] = GetSel();
    if (end <= start) return;
    // The clipboard gets the edit text as shown, with literals and blanks. A read-only edit still
    // copies but deletes nothing.
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(EditText().substr(start, end - start)));
    if (!ReadOnly() && EditCanModify()) DeleteKeys(false);
}

// Pasted characters go to the positions from the selection start; a refused
// one becomes a blank, a literal is inserted where the mask has one.
void TLxCustomMaskEdit::Paste()
{
    if (ReadOnly() || !EditCanModify()) return;
    auto [start, end] = GetSel();
    if (end > start) BlankSelection(start, end);
    const std::u16string pasted = QGuiApplication::clipboard()->text().toStdU16String();
    String text = EditText();
    // Gives the text its full length, even if it was empty, so that each p below the limit can be
    // indexed.
    text.resize(static_cast<size_t>(m_mask.MaxChars()), m_mask.Blank());
    int p = start;
    for (size_t i = 0; i < pasted.size() && p < m_mask.MaxChars(); ++p) {
        WCHAR& place = text[static_cast<size_t>(p)];
        if (m_mask.IsLiteral(p)) {
            place = m_mask.At(p).literal;
            // A literal in the pasted text is used up only where the mask has the same one, so
            // both "1234" and "12/34" become "12/34" under "00/00".
            if (pasted[i] == place) ++i;
            continue;
        }
        const WCHAR accepted = m_mask.Accept(p, pasted[i++]);
        place = accepted ? accepted : m_mask.Blank();
    }
    SetEditText(text);
    // Has to follow SetEditText, because WM_SETTEXT clears the edit's modified flag.
    SetModified(true);
    SetCursor(p);
}

void TLxCustomMaskEdit::WndProc(TMessage& m)
{
    if (IsMasked()) {
        switch (m.Msg) {
        case WM_CUT: Cut(); return;
        case WM_PASTE: Paste(); return;
        case WM_LBUTTONDOWN: m_btnDownX = GET_X_LPARAM(m.LParam); break;
        case WM_LBUTTONUP: {
            // The edit finishes its selection first. A drag to the right then leaves m_caretPos at
            // the end of the selection, and a drag to the left leaves it at the start.
            TLxCustomEdit::WndProc(m);
            auto [start, end] = GetSel();
            m_caretPos = end > start && GET_X_LPARAM(m.LParam) > m_btnDownX ? end : start;
            CheckCursor();
            return;
        }
        case WM_SETFOCUS:
            TLxCustomEdit::WndProc(m);
            CheckCursor();
            return;
        case CM_EXIT:
            if (!(ComponentState() & csDesigning)) {
                // Runs before the base class sees the exit, so the exception stops the focus
                // change from being completed.
                ValidateEdit();
                CheckCursor();
            }
            break;
        case CM_WANTSPECIALKEY:
            // Claims Escape while there are changes to undo, so it reaches KeyPress instead of
            // acting as the form's cancel key.
            if (m.WParam == VK_ESCAPE && Modified()) {
                m.Result = 1;
                return;
            }
            break;
        default: break;
        }
    }
    TLxCustomEdit::WndProc(m);
}

TClass& TLxMaskEdit::Class()
{
    // Built on the first call. Text is published through GetText and SetText, so the property
    // holds the value and not the edit text.
    static TClass cls = [] {
        TClass c(u"TLxMaskEdit", &TLxCustomMaskEdit::Class(), [](TComponent* o) { return new TLxMaskEdit(o); });
        Publisher<TLxMaskEdit>(c)
            .Color(u"BorderColor", &TLxMaskEdit::BorderColor, &TLxMaskEdit::SetBorderColor)
            .Str(u"SkinName", &TLxMaskEdit::SkinName, &TLxMaskEdit::SetSkinName)
            .Str(u"EditMask", &TLxMaskEdit::EditMask, &TLxMaskEdit::SetEditMask)
            .Str(u"Text", &TLxMaskEdit::GetText, &TLxMaskEdit::SetText)
            .Integer(u"MaxLength", &TLxMaskEdit::MaxLength, &TLxMaskEdit::SetMaxLength)
            .Boolean(u"Ctl3D", &TLxMaskEdit::Ctl3D, &TLxMaskEdit::SetCtl3D)
            .Boolean(u"AutoSize", &TLxMaskEdit::AutoSize, &TLxMaskEdit::SetAutoSize)
            .Boolean(u"ReadOnly", &TLxMaskEdit::ReadOnly, &TLxMaskEdit::SetReadOnly)
            .Enum(u"CharCase", CharCaseInfo, &TLxMaskEdit::CharCase, &TLxMaskEdit::SetCharCase)
            .Enum(u"BorderStyle", BorderStyleInfo, &TLxMaskEdit::BorderStyle, &TLxMaskEdit::SetBorderStyle)
            .Boolean(u"AutoSelect", &TLxMaskEdit::AutoSelect, &TLxMaskEdit::SetAutoSelect)
            .Integer(u"PasswordChar", &TLxMaskEdit::PasswordChar, &TLxMaskEdit::SetPasswordChar)
            .Method(u"OnChange", &TLxMaskEdit::OnChange);
        return c;
    }();
    return cls;
}

} // namespace lx
