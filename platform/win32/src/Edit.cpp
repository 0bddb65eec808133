// The system edit control (class "EDIT"): a QLineEdit, or a QPlainTextEdit for
// ES_MULTILINE, that is never shown on screen. The window keeps its own
// non-client frame; window messages drive the Qt editor (keys, characters,
// mouse, EM_ messages) and WM_PAINT renders it into the window's surface, so
// what the edit shows is read back like any other window.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>

#include <map>

#include "GdiInternal.h"
#include "Internal.h"

namespace win32 {
namespace {

// Draws the mask of a password edit with the character the program chose.
class PasswordStyle : public QProxyStyle {
public:
    // QLineEdit asks its style for the mask character and for how long a typed character stays
    // readable; other hints go on to the proxied style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) return mask;
        // No delay: a typed character is masked at once instead of being readable for a moment
        // first.
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
    char16_t mask = u'*';
};

// Positions are counted as the window text counts them: a line break of a
// multi-line edit is CR LF, two characters; Qt counts one.
class Editor {
public:
    // The controls hold their editor as a unique_ptr to this base, so it is deleted through it.
    virtual ~Editor() = default;
    virtual QWidget* Widget() = 0;
    // The widget that takes the mouse (a scroll area's viewport).
    virtual QWidget* MouseWidget() { return Widget(); }
    virtual std::u16string Text() const = 0;
    virtual void SetText(const std::u16string& text) = 0;
    // The same count as Text().size(), line breaks as two, so positions, lengths and the limit can
    // be compared with each other.
    virtual int Length() const = 0;
    // The two ends in ascending order, both the caret position when nothing is selected. Which end
    // holds the caret is not told.
    virtual std::pair<int, int> Selection() const = 0;
    // `start` is the anchor, `end` the caret.
    virtual void Select(int start, int end) = 0;
    // An edit as the user would make it: it can be undone and marks the text modified, where
    // SetText starts afresh. Empty text deletes the selection.
    virtual void ReplaceSelection(const QString& text) = 0;
    virtual QString SelectedText() const = 0;
    virtual void Undo() = 0;
    virtual bool CanUndo() const = 0;
    virtual void ClearUndo() = 0;
    virtual bool Modified() const = 0;
    virtual void SetModified(bool on) = 0;
    virtual void SetReadOnly(bool on) = 0;
    virtual void SetAlignment(Qt::Alignment a) = 0;
    // Does nothing unless an editor overrides it: a multi-line edit has no mask, so its Mask()
    // stays 0.
    virtual void SetMask(char16_t) {}
    virtual char16_t Mask() const { return 0; }

    // Lines, for the multi-line messages; a single-line edit has one.
    virtual int LineCount() const { return 1; }
    virtual int LineFromChar(int) const { return 0; }
    // -1 stands for a line that does not exist; CopyLine relies on it.
    virtual int LineIndex(int line) const { return line == 0 ? 0 : -1; }
    virtual int LineLength(int line) const { return line == 0 ? Length() : 0; }
    // Null for an editor that does not scroll. Refresh then publishes nothing, OnScroll returns,
    // and the wheel goes to the default handling.
    virtual QScrollBar* ScrollBar(int) { return nullptr; }
    virtual void EnsureCaretVisible() {}
};

class LineEditor final : public Editor {
public:
    LineEditor()
    {
        m_edit.setFrame(false);
        m_edit.setStyle(&m_style);
    }
    // The widget lets go of the style while both still exist; setStyle does not hand over
    // ownership.
    ~LineEditor() override { m_edit.setStyle(nullptr); }
    QWidget* Widget() override { return &m_edit; }
    std::u16string Text() const override { return m_edit.text().toStdU16String(); }
    void SetText(const std::u16string& text) override { m_edit.setText(QString::fromStdU16String(text)); }
    int Length() const override { return static_cast<int>(m_edit.text().size()); }
    std::pair<int, int> Selection() const override
    {
        if (!m_edit.hasSelectedText()) return {m_edit.cursorPosition(), m_edit.cursorPosition()};
        int start = m_edit.selectionStart();
        // A selection of three characters from position 2 gives {2, 5}.
        return {start, start + static_cast<int>(m_edit.selectedText().size())};
    }
    // QLineEdit takes a length, and a negative one puts the caret at the left end: Select(5, 2)
    // passes -3, which anchors at 5 and leaves the caret at 2. A length of 0 just moves the caret.
    void Select(int start, int end) override { m_edit.setSelection(start, end - start); }
    void ReplaceSelection(const QString& text) override
    {
        // insert() of nothing leaves the selection in place.
        if (text.isEmpty())
            m_edit.del();
        else
            m_edit.insert(text);
    }
    QString SelectedText() const override { return m_edit.selectedText(); }
    void Undo() override { m_edit.undo(); }
    bool CanUndo() const override { return m_edit.isUndoAvailable(); }
    void ClearUndo() override
    {
        // QLineEdit keeps its undo history through setText only when it is
        // unchanged; setting the same text again drops it.
        QString text = m_edit.text();
        // setText drops the selection, moves the caret and resets the modified flag, so these are
        // saved here and put back after the text.
        auto [start, end] = Selection();
        bool modified = m_edit.isModified();
        m_edit.setText(QString());
        m_edit.setText(text);
        Select(start, end);
        m_edit.setModified(modified);
    }
    bool Modified() const override { return m_edit.isModified(); }
    void SetModified(bool on) override { m_edit.setModified(on); }
    void SetReadOnly(bool on) override { m_edit.setReadOnly(on); }
    void SetAlignment(Qt::Alignment a) override { m_edit.setAlignment(a | Qt::AlignVCenter); }
    void SetMask(char16_t mask) override
    {
        m_style.mask = mask;
        // The line edit reads the mask character when its style changes.
        QEvent changed(QEvent::StyleChange);
        // Sent, not posted, so the new character is in place before the echo mode changes below.
        QCoreApplication::sendEvent(&m_edit, &changed);
        m_edit.setEchoMode(mask ? QLineEdit::Password : QLineEdit::Normal);
        m_edit.update();
    }
    // The style holds a character even while nothing is masked, so the echo mode decides whether
    // there is a mask to report.
    char16_t Mask() const override { return m_edit.echoMode() == QLineEdit::Password ? m_style.mask : 0; }
    QLineEdit& Line() { return m_edit; }

private:
    PasswordStyle m_style; // outlives the widget that uses it
    QLineEdit m_edit;
};

class MemoEditor final : public Editor {
public:
    MemoEditor()
    {
        m_edit.setFrameShape(QFrame::NoFrame);
        // Qt's own bars stay hidden but keep their range, page and value: Refresh copies these to
        // the window's bars, and OnScroll moves the hidden ones.
        m_edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_edit.document()->setDocumentMargin(1);
    }
    QWidget* Widget() override { return &m_edit; }
    QWidget* MouseWidget() override { return m_edit.viewport(); }
    std::u16string Text() const override
    {
        // Qt gives one '\n' for each break. Widening it to CR LF makes an index into this string
        // equal to a position from ToWin.
        return m_edit.toPlainText().replace(u'\n', QStringLiteral("\r\n")).toStdU16String();
    }
    void SetText(const std::u16string& text) override
    {
        QString t = QString::fromStdU16String(text);
        // The pairs go first. Replacing single CRs first would turn each CR LF into two line
        // breaks.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        m_edit.setPlainText(t);
    }
    // The document counts a separator after its last block too, hence the -1. For "ab", break,
    // "cd" Qt counts 6; 5 plus one break before that point gives 6, the length of the text with CR
    // LF.
    int Length() const override { return ToWin(m_edit.document()->characterCount() - 1); }
    std::pair<int, int> Selection() const override
    {
        QTextCursor c = m_edit.textCursor();
        return {ToWin(c.selectionStart()), ToWin(c.selectionEnd())};
    }
    void Select(int start, int end) override
    {
        // The first setPosition drops the old selection and sets the anchor, the second drags the
        // caret away from it. With end before start the caret ends up on the left. ToQt clamps
        // both to the text.
        QTextCursor c = m_edit.textCursor();
        c.setPosition(ToQt(start));
        c.setPosition(ToQt(end), QTextCursor::KeepAnchor);
        m_edit.setTextCursor(c);
    }
    void ReplaceSelection(const QString& text) override
    {
        QString t = text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Replaces the selection as one undoable edit; with empty text it just removes what is
        // selected.
        m_edit.insertPlainText(t);
    }
    QString SelectedText() const override
    {
        return m_edit.textCursor().selection().toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    }
    void Undo() override { m_edit.undo(); }
    bool CanUndo() const override { return m_edit.document()->isUndoAvailable(); }
    void ClearUndo() override { m_edit.document()->clearUndoRedoStacks(); }
    bool Modified() const override { return m_edit.document()->isModified(); }
    void SetModified(bool on) override { m_edit.document()->setModified(on); }
    void SetReadOnly(bool on) override { m_edit.setReadOnly(on); }
    void SetAlignment(Qt::Alignment a) override
    {
        // The current option is read and changed, so its other settings stay as they are.
        QTextOption o = m_edit.document()->defaultTextOption();
        o.setAlignment(a);
        m_edit.document()->setDefaultTextOption(o);
    }
    // Lines are the document's blocks, split at line breaks; a paragraph wrapped to the width of
    // the edit still counts as one.
    int LineCount() const override { return m_edit.document()->blockCount(); }
    int LineFromChar(int pos) const override { return m_edit.document()->findBlock(ToQt(pos)).blockNumber(); }
    int LineIndex(int line) const override
    {
        QTextBlock b = m_edit.document()->findBlockByNumber(line);
        return b.isValid() ? b.position() + line : -1;
    }
    int LineLength(int line) const override
    {
        QTextBlock b = m_edit.document()->findBlockByNumber(line);
        // A block's length includes its separator, which is not part of the line.
        return b.isValid() ? b.length() - 1 : 0;
    }
    QScrollBar* ScrollBar(int bar) override
    {
        return bar == SB_VERT ? m_edit.verticalScrollBar() : m_edit.horizontalScrollBar();
    }
    void EnsureCaretVisible() override { m_edit.ensureCursorVisible(); }
    void SetWrap(bool wrap) { m_edit.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap); }

private:
    // The block number is the number of line breaks before the position, each worth one more
    // character to the window.
    int ToWin(int qtPos) const { return qtPos + m_edit.document()->findBlock(qtPos).blockNumber(); }
    int ToQt(int winPos) const
    {
        // Each line break before the position counts one more on the window's side.
        winPos = std::clamp(winPos, 0, Length());
        // Finds the first block whose end is not before the position, so the cost grows with the
        // number of lines.
        for (QTextBlock b = m_edit.document()->begin(); b.isValid(); b = b.next()) {
            int line = b.blockNumber();
            int startWin = b.position() + line;
            // In "ab", CR LF, "cd", position 5 falls in block 1, which starts at 4 for the window
            // and 3 for Qt: 3 + 1 = 4, between 'c' and 'd'. Position 3, between CR and LF, is past
            // block 0 and one before block 1: 3 - 1 = 2, the end of "ab".
            if (winPos <= startWin + b.length() - 1) return b.position() + std::min(winPos - startWin, b.length() - 1);
        }
        return m_edit.document()->characterCount() - 1;
    }

    QPlainTextEdit m_edit;
};

// Ties one edit window to its Qt editor. Input goes in through SendKey, SendMouse and the Editor
// calls; changes come back through Qt's signals and the paint filter as notifications and
// invalidation.
class EditControl {
public:
    EditControl(HWND wnd, DWORD style) : m_wnd(wnd), m_bars(style & (WS_HSCROLL | WS_VSCROLL))
    {
        if (style & ES_MULTILINE) {
            auto memo = std::make_unique<MemoEditor>();
            // Without ES_AUTOHSCROLL long lines wrap at the width of the edit instead of scrolling
            // sideways.
            memo->SetWrap(!(style & ES_AUTOHSCROLL));
            m_editor = std::move(memo);
        } else {
            m_editor = std::make_unique<LineEditor>();
        }
        QWidget* w = m_editor->Widget();
        // Has to be set before show() below: the widget then counts as visible to Qt, which lays
        // it out, while nothing appears on the screen.
        w->setAttribute(Qt::WA_DontShowOnScreen);
        QPalette pal = w->palette();
        // With a transparent base the editor draws over the background that Paint has filled,
        // rather than covering it with its own.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(group, QPalette::Base, Qt::transparent);
        w->setPalette(pal);
        w->setAutoFillBackground(false);
        m_editor->SetReadOnly(style & ES_READONLY);
        // ES_CENTER wins when both alignment bits are set. WM_STYLECHANGED chooses in the same
        // order.
        m_editor->SetAlignment(style & ES_CENTER  ? Qt::AlignHCenter
                               : style & ES_RIGHT ? Qt::AlignRight
                                                  : Qt::AlignLeft);
        if (style & ES_PASSWORD) m_editor->SetMask(u'*');
        w->show();
    }

    HWND Window() const { return m_wnd; }
    Editor& Ed() { return *m_editor; }

    // Turns a change of the text (by the user or by a message) into EN_CHANGE,
    // and Qt's own repaints of the editor (the caret blinking) into an
    // invalidated window.
    void Watch()
    {
        QWidget* w = m_editor->Widget();
        // A memo's text is painted in its viewport, so both widgets are watched. For a line edit
        // both calls name the same widget; Qt then keeps the filter once.
        w->installEventFilter(&m_repaints);
        m_editor->MouseWidget()->installEventFilter(&m_repaints);
        if (auto* line = qobject_cast<QLineEdit*>(w))
            QObject::connect(line, &QLineEdit::textChanged, [this] { Changed(); });
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            QObject::connect(memo, &QPlainTextEdit::textChanged, [this] { Changed(); });
    }

    // Sent synchronously: the parent's handler has run by the time this returns, and it may have
    // sent the edit further messages. An edit without a parent tells nobody.
    void Notify(WORD code)
    {
        HWND parent = GetParent(m_wnd);
        if (parent)
            SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_wnd->id), code),
                         reinterpret_cast<LPARAM>(m_wnd));
    }

    // Runs from Qt's textChanged signal, so typing, pasting, undo and EM_REPLACESEL all report
    // here without doing so themselves.
    void Changed()
    {
        if (m_quiet) return;
        Refresh();
        Notify(EN_UPDATE);
        Notify(EN_CHANGE);
    }

    // The editor changed what it shows: repaint and publish the scroll state.
    void Refresh()
    {
        if (!IsLive(m_wnd)) return;
        // No erasing is asked for, since Paint fills the background itself.
        InvalidateRect(m_wnd, nullptr, FALSE);
        // Like the system's edit, only bars the window was made with are
        // published; they stay (disabled) while everything fits.
        for (int bar : {SB_HORZ, SB_VERT})
            if (QScrollBar* s = m_editor->ScrollBar(bar); s && (m_bars & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL))) {
                SCROLLINFO si;
                si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
                si.nMin = s->minimum();
                // A Win32 bar can reach nMax - nPage + 1. A Qt range of 0 to 20 with a page of 10
                // gives nMax 29, and 29 - 10 + 1 = 20 again. With a maximum of 0 the page covers
                // the whole range, which shows the bar disabled.
                si.nMax = s->maximum() + s->pageStep() - 1;
                si.nPage = static_cast<UINT>(s->pageStep());
                si.nPos = s->value();
                SetScrollInfo(m_wnd, bar, &si, TRUE);
            }
    }

    // Runs `f` without reporting its text change as EN_CHANGE.
    template <class F>
    void Quietly(F f)
    {
        // The former value is put back, not false, so a quiet call inside another one does not end
        // the outer one's silence.
        bool was = m_quiet;
        m_quiet = true;
        f();
        m_quiet = was;
    }

    // The event goes straight to the editor, whichever widget has Qt's focus. The refresh covers
    // keys that move the caret or scroll without changing the text.
    void SendKey(QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text = {})
    {
        QKeyEvent e(type, key, mods, text);
        QCoreApplication::sendEvent(m_editor->Widget(), &e);
        Refresh();
    }

    void SendMouse(QEvent::Type type, LPARAM lParam, WPARAM keys)
    {
        QWidget* target = m_editor->MouseWidget();
        // The coordinates are signed: while the mouse is captured it can be left of or above the
        // client area, and 0xFFFB means -5. Subtracting the target's offset turns a point in the
        // editor into one in its viewport.
        QPointF local = QPointF(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))) -
                        QPointF(target->mapTo(m_editor->Widget(), QPoint(0, 0)));
        Qt::MouseButtons buttons = (keys & MK_LBUTTON) ? Qt::LeftButton : Qt::NoButton;
        // Qt names the button that caused an event, so a move has none. The buttons held are a
        // separate value, which includes the left one for a press and leaves it out once released.
        Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) buttons |= Qt::LeftButton;
        Qt::KeyboardModifiers mods;
        if (keys & MK_SHIFT) mods |= Qt::ShiftModifier;
        if (keys & MK_CONTROL) mods |= Qt::ControlModifier;
        QMouseEvent e(type, local, target->mapToGlobal(local), button, buttons, mods);
        QCoreApplication::sendEvent(target, &e);
        Refresh();
    }

    void Render(QPainter& p)
    {
        // Without this flag the paint events caused by render() would invalidate the window being
        // painted, and it would repaint without end.
        m_repaints.rendering = true;
        // DrawChildren alone leaves out the widget's own background, so what Paint has put on the
        // DC stays.
        m_editor->Widget()->render(&p, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
        m_repaints.rendering = false;
    }

    // The handle as WM_SETFONT gave it, kept for WM_GETFONT; null until then. The edit does not
    // delete it.
    HFONT font = nullptr;
    int limit = 0; // 0: the largest text

private:
    // Qt paints the editor while we render it, too; only its other repaints
    // are news for the window.
    class RepaintWatch : public QObject {
    public:
        explicit RepaintWatch(HWND wnd) : m_wnd(wnd) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The event is passed on in either case; this only watches.
            if (e->type() == QEvent::Paint && !rendering && IsLive(m_wnd)) InvalidateRect(m_wnd, nullptr, FALSE);
            return false;
        }
        bool rendering = false;

    private:
        HWND m_wnd;
    };

    HWND m_wnd;
    DWORD m_bars;
    // Declared before the editor and so destroyed after it: the filter is still there while the
    // widgets go. It needs m_wnd, which is declared before it.
    RepaintWatch m_repaints{m_wnd};
    std::unique_ptr<Editor> m_editor;
    bool m_quiet = false;
};

// The edit behind each window. WM_NCCREATE adds the entry, and erasing it at WM_NCDESTROY destroys
// the control with its Qt widget.
std::map<HWND, std::unique_ptr<EditControl>>& Edits()
{
    // Never destroyed, like every registry of the window layer: objects with
    // static lifetime still pump messages and close windows at exit.
    static auto& edits = *new std::map<HWND, std::unique_ptr<EditControl>>{};
    return edits;
}

// Null before WM_NCCREATE and after WM_NCDESTROY; EditProc leaves such messages to the default
// procedure.
EditControl* EditOf(HWND wnd)
{
    auto it = Edits().find(wnd);
    return it == Edits().end() ? nullptr : it->second.get();
}

Qt::KeyboardModifiers KeyModifiers()
{
    Qt::KeyboardModifiers mods;
    // A key that is down has the high bit of its state set, which makes the value negative.
    if (GetKeyState(VK_SHIFT) < 0) mods |= Qt::ShiftModifier;
    if (GetKeyState(VK_CONTROL) < 0) mods |= Qt::ControlModifier;
    return mods;
}

// Keys that move the caret or delete; typed text arrives as WM_CHAR.
int QtKeyOf(WPARAM vk)
{
    switch (vk) {
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_DELETE: return Qt::Key_Delete;
    // 0 tells WM_KEYDOWN that the key is not one for the editor.
    default: return 0;
    }
}

void CopySelection(EditControl& e)
{
    QString text = e.Ed().SelectedText();
    // Without a selection the clipboard keeps what it has, and the text of a masked edit does not
    // reach it.
    if (!text.isEmpty() && !e.Ed().Mask()) PutClipboardText(text);
}

// Qt's read-only flag stops the user's keys but not calls such as insert(), so OnChar and the cut,
// paste, clear and undo messages ask here first.
bool ReadOnly(HWND wnd)
{
    return wnd->style & ES_READONLY;
}

// Applies the case and digit rules of the styles to typed or inserted text;
// false when the text is refused as a whole.
bool Filter(HWND wnd, QString& text)
{
    // One other character refuses everything: "12a" inserts nothing, not "12". The case rules
    // below are then not applied either.
    if (wnd->style & ES_NUMBER)
        for (QChar c : text)
            if (!c.isDigit()) return false;
    if (wnd->style & ES_UPPERCASE)
        text = text.toUpper();
    else if (wnd->style & ES_LOWERCASE)
        text = text.toLower();
    return true;
}

// Inserts text at the selection as typing does: filtered, cut to the limit.
void Insert(EditControl& e, QString text)
{
    HWND wnd = e.Window();
    if (!Filter(wnd, text)) return;
    // A single-line edit takes the text up to its first line break: "ab", CR LF, "cd" inserts
    // "ab".
    if (!(wnd->style & ES_MULTILINE)) text = text.section(u'\r', 0, 0).section(u'\n', 0, 0);
    if (e.limit > 0) {
        auto [start, end] = e.Ed().Selection();
        // The selection is about to be replaced, so its length counts as free. With a limit of 10,
        // a length of 9 and 3 selected, 10 - (9 - 3) = 4 characters fit; six are cut to four and
        // the parent gets EN_MAXTEXT.
        int room = e.limit - (e.Ed().Length() - (end - start));
        if (room < static_cast<int>(text.size())) {
            // The room is negative when the text is already longer than the limit, as WM_SETTEXT
            // does not apply it.
            text.truncate(std::max(room, 0));
            e.Notify(EN_MAXTEXT);
        }
    }
    // With nothing to insert and nothing selected the editor is left alone: QLineEdit's del()
    // would otherwise delete the character after the caret.
    if (!text.isEmpty() || e.Ed().Selection().first != e.Ed().Selection().second) e.Ed().ReplaceSelection(text);
    e.Ed().EnsureCaretVisible();
    e.Refresh();
}

void OnChar(EditControl& e, WCHAR ch)
{
    HWND wnd = e.Window();
    switch (ch) {
    case 1:
        e.Ed().Select(0, e.Ed().Length());
        e.Refresh();
        return;                                         // Ctrl+A
    case 3: CopySelection(e); return;                   // Ctrl+C
    // These go through the window procedure as messages, so the checks for a read-only or masked
    // edit stand in one place.
    case 22: SendMessageW(wnd, WM_PASTE, 0, 0); return; // Ctrl+V
    case 24: SendMessageW(wnd, WM_CUT, 0, 0); return;   // Ctrl+X
    case 26: SendMessageW(wnd, WM_UNDO, 0, 0); return;  // Ctrl+Z
    default: break;
    }
    // Comes after the shortcuts, so selecting all and copying still work in a read-only edit.
    if (ReadOnly(wnd)) return;
    // Left to Qt's key handling, which deletes the selection or else the character before the
    // caret.
    if (ch == VK_BACK) {
        e.SendKey(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        return;
    }
    if (ch == VK_RETURN) {
        if (wnd->style & ES_MULTILINE) Insert(e, QStringLiteral("\n"));
        return;
    }
    if (ch == VK_TAB && !(wnd->style & ES_MULTILINE)) return;
    // The remaining control characters are not text.
    if (ch < 32 && ch != VK_TAB) return;
    Insert(e, QString(QChar(ch)));
}

void OnScroll(EditControl& e, int bar, WORD code)
{
    QScrollBar* s = e.Ed().ScrollBar(bar);
    if (!s) return;
    switch (code) {
    case SB_LINEUP: s->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case SB_LINEDOWN: s->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case SB_PAGEUP: s->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case SB_PAGEDOWN: s->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case SB_TOP: s->setValue(s->minimum()); break;
    case SB_BOTTOM: s->setValue(s->maximum()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The 16-bit position of the message is short for long texts; the
        // scroll information carries the whole one.
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS | SIF_POS;
        GetScrollInfo(e.Window(), bar, &si);
        // Refresh publishes Qt's own values as positions, so they go back without conversion;
        // setValue keeps them within the range.
        s->setValue(code == SB_THUMBTRACK ? si.nTrackPos : si.nPos);
        break;
    }
    // Codes that move nothing, such as SB_ENDSCROLL, cause neither a repaint nor a notification.
    default: return;
    }
    e.Refresh();
    e.Notify(bar == SB_VERT ? EN_VSCROLL : EN_HSCROLL);
}

// Paints the edit on `dc`: the background the parent chooses through
// WM_CTLCOLOREDIT (a hollow brush leaves what is there: a transparent edit),
// then the text in the colour the parent set on the DC.
void Paint(EditControl& e, HDC dc)
{
    HWND wnd = e.Window();
    RECT client;
    GetClientRect(wnd, &client);
    bool grey = ReadOnly(wnd) || !IsWindowEnabled(wnd);
    // Only a disabled edit gets grey text. A read-only one shares its background but keeps the
    // normal text colour. Both colours are set before the parent is asked, so that it can replace
    // them on the DC.
    SetTextColor(dc, GetSysColor(grey && !IsWindowEnabled(wnd) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(wnd))
        brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                      reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(wnd)));
    // A parent that answers with no brush, or no parent at all, means the system colour.
    if (!brush) brush = GetSysColorBrush(grey ? COLOR_BTNFACE : COLOR_WINDOW);
    if (brush != GetStockObject(NULL_BRUSH)) FillRect(dc, &client, brush);
    QWidget* w = e.Ed().Widget();
    // The editor is never Qt's active window, so it paints with the inactive
    // colours: they carry the text colour and, as the system's edit does, a
    // selection that shows only while the edit has the focus (or ES_NOHIDESEL).
    QPalette pal = w->palette();
    // Read back after the parent has answered, which is when a colour it set is on the DC.
    QColor text = ToQColor(GetTextColor(dc));
    bool showSelection = GetFocus() == wnd || (wnd->style & ES_NOHIDESEL);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::Highlight,
                     showSelection ? ToQColor(GetSysColor(COLOR_HIGHLIGHT)) : QColor(Qt::transparent));
        pal.setColor(group, QPalette::HighlightedText,
                     showSelection ? ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT)) : text);
    }
    w->setPalette(pal);
    w->setEnabled(IsWindowEnabled(wnd));
    Target t;
    if (!Resolve(dc, t)) return;
    QPainter p(t.image);
    SetupPainter(p, dc, t);
    e.Render(p);
}

LRESULT Selection(EditControl& e, WPARAM wParam, LPARAM lParam)
{
    auto [start, end] = e.Ed().Selection();
    // Either pointer may be null. They receive the full positions, while the return value has 16
    // bits for each end: an end of 70000 is stored whole but returned as 0xFFFF.
    if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
    if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
    return MAKELONG(std::min(start, 0xFFFF), std::min(end, 0xFFFF));
}

void SetSelection(EditControl& e, WPARAM wParam, LPARAM lParam)
{
    int length = e.Ed().Length();
    // Cut to 32 bits first, so that -1 is recognised whether or not the caller extended its sign
    // to 64.
    auto start = static_cast<int>(static_cast<LONG>(wParam));
    auto end = static_cast<int>(static_cast<LONG>(lParam));
    if (start < 0) {
        // Start -1 removes the selection and keeps the caret where it is.
        int caret = e.Ed().Selection().second;
        e.Ed().Select(caret, caret);
    } else {
        // With a length of 10, (0, -1) selects 0 to 10 and (3, 50) selects 3 to 10. An end before
        // the start is allowed and puts the caret on the left.
        if (end < 0 || end > length) end = length;
        e.Ed().Select(std::min(start, length), end);
    }
    e.Refresh();
}

LRESULT CopyLine(EditControl& e, int line, LPWSTR buffer)
{
    if (!buffer) return 0;
    // The caller passes the capacity in the buffer's first WORD, which the copied text overwrites,
    // so it is read first.
    int capacity = *reinterpret_cast<WORD*>(buffer);
    int index = e.Ed().LineIndex(line);
    // Has to be checked before substr, which throws for a start beyond the text.
    if (index < 0) return 0;
    std::u16string text = e.Ed().Text().substr(static_cast<size_t>(index),
                                               static_cast<size_t>(e.Ed().LineLength(line)));
    // No terminating null is written; the caller goes by the returned count.
    int n = std::min(capacity, static_cast<int>(text.size()));
    std::copy_n(text.data(), n, buffer);
    return n;
}

void SetStyleFlag(HWND wnd, DWORD flag, bool on)
{
    // Changes the field directly, so the callers bring the Qt editor into line themselves.
    wnd->style = on ? wnd->style | flag : wnd->style & ~flag;
}

LRESULT EditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto control = std::make_unique<EditControl>(wnd, wnd->style);
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        QString text = QString::fromStdU16String(cs && cs->lpszName ? std::u16string(cs->lpszName) : u"");
        Filter(wnd, text);
        // Set before Watch connects the signals, so the initial text is not reported to the parent
        // as a change.
        control->Quietly([&] { control->Ed().SetText(text.toStdU16String()); });
        control->Watch();
        Edits()[wnd] = std::move(control);
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
    EditControl* e = EditOf(wnd);
    if (!e) return DefWindowProcW(wnd, msg, wParam, lParam);
    Editor& ed = e->Ed();
    switch (msg) {
    // The erase destroys the control, so `e` and `ed` must not be used after it.
    case WM_NCDESTROY: Edits().erase(wnd); return DefWindowProcW(wnd, msg, wParam, lParam);
    case WM_SIZE: {
        RECT r;
        GetClientRect(wnd, &r);
        // A new size changes the wrapping and the scroll ranges, which the refresh after it then
        // publishes.
        ed.Widget()->resize(r.right - r.left, r.bottom - r.top);
        e->Refresh();
        return 0;
    }
    case WM_SETTEXT: {
        QString text = QString::fromStdU16String(lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : u"");
        Filter(wnd, text);
        // Compared after filtering and before the editor takes the text. Qt's signal is silenced
        // meanwhile, so a real change sends a single EN_CHANGE, and only once the modified flag is
        // cleared.
        bool changed = text.toStdU16String() != ed.Text();
        e->Quietly([&] { ed.SetText(text.toStdU16String()); });
        ed.SetModified(false);
        e->Refresh();
        if (changed) e->Notify(EN_CHANGE);
        return TRUE;
    }
    case WM_GETTEXT: {
        if (!lParam || wParam == 0) return 0;
        std::u16string text = ed.Text();
        // The count includes the terminating null: with room for 5, "abcdef" gives four characters
        // and a null. A count of 0 was turned away above, as subtracting 1 from it would wrap
        // around.
        size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        std::copy_n(text.data(), n, out);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return ed.Length();
    case WM_SETFONT:
        e->font = reinterpret_cast<HFONT>(wParam);
        ed.Widget()->setFont(FontOf(e->font));
        if (LOWORD(lParam)) e->Refresh();
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(e->font);
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // In a dialog a multi-line edit also claims keys such as Enter, which would otherwise
        // press the default button.
        return wnd->style & ES_MULTILINE ? code | DLGC_WANTALLKEYS : code;
    }
    case WM_ERASEBKGND: return 1; // the background is painted with the text
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        if (msg == WM_PRINTCLIENT) {
            // Draws on the caller's DC, without BeginPaint, so the window's pending update is left
            // as it is.
            Paint(*e, reinterpret_cast<HDC>(wParam));
            return 0;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(wnd, &ps);
        Paint(*e, dc);
        EndPaint(wnd, &ps);
        return 0;
    }
    case WM_SETFOCUS: {
        // The editor gets no focus from Qt itself, so the event is made here; it starts the caret.
        // The reason matters: with a tab reason QLineEdit would select all its text.
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(ed.Widget(), &in);
        e->Refresh();
        e->Notify(EN_SETFOCUS);
        return 0;
    }
    case WM_KILLFOCUS: {
        // The window's selection outlives the focus; Qt keeps it only for this reason.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(ed.Widget(), &out);
        e->Refresh();
        e->Notify(EN_KILLFOCUS);
        return 0;
    }
    case WM_KEYDOWN:
        // Other keys end here without effect, apart from Shift+Insert and Ctrl+Insert below.
        if (int key = QtKeyOf(wParam)) {
            if (key == Qt::Key_Delete && ReadOnly(wnd)) return 0;
            e->SendKey(QEvent::KeyPress, key, KeyModifiers());
            return 0;
        }
        if (wParam == VK_INSERT && GetKeyState(VK_SHIFT) < 0)
            SendMessageW(wnd, WM_PASTE, 0, 0);
        else if (wParam == VK_INSERT && GetKeyState(VK_CONTROL) < 0)
            SendMessageW(wnd, WM_COPY, 0, 0);
        return 0;
    case WM_CHAR: OnChar(*e, static_cast<WCHAR>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (GetFocus() != wnd) SetFocus(wnd);
        // The capture keeps moves outside the window coming, so a selection can be dragged past
        // the edge, until the button is released.
        SetCapture(wnd);
        e->SendMouse(msg == WM_LBUTTONDOWN ? QEvent::MouseButtonPress : QEvent::MouseButtonDblClick, lParam, wParam);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == wnd && (wParam & MK_LBUTTON)) e->SendMouse(QEvent::MouseMove, lParam, wParam);
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == wnd) {
            e->SendMouse(QEvent::MouseButtonRelease, lParam, wParam);
            ReleaseCapture();
        }
        return 0;
    case WM_MOUSEWHEEL:
        if (ed.ScrollBar(SB_VERT)) {
            // Three lines for each notch of 120: a delta of -240 gives -6, six steps down. Each
            // step goes through OnScroll and notifies the parent.
            int steps = static_cast<short>(HIWORD(wParam)) / 120 * 3;
            for (int i = 0; i < std::abs(steps); ++i) OnScroll(*e, SB_VERT, steps > 0 ? SB_LINEUP : SB_LINEDOWN);
            return 0;
        }
        return DefWindowProcW(wnd, msg, wParam, lParam);
    case WM_VSCROLL:
    case WM_HSCROLL: OnScroll(*e, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam)); return 0;
    case WM_CUT:
        // A masked edit is refused here as well: CopySelection would copy nothing, and the text
        // would then be deleted without being on the clipboard.
        if (ReadOnly(wnd) || ed.Mask()) return 0;
        CopySelection(*e);
        // Inserting nothing deletes the selection; WM_CLEAR does the same without the copy.
        Insert(*e, QString());
        return 0;
    case WM_COPY: CopySelection(*e); return 0;
    case WM_PASTE:
        if (!ReadOnly(wnd)) Insert(*e, ClipboardText());
        return 0;
    case WM_CLEAR:
        if (!ReadOnly(wnd)) Insert(*e, QString());
        return 0;
    case WM_UNDO:
    case EM_UNDO:
        if (ReadOnly(wnd) || !ed.CanUndo()) return FALSE;
        ed.Undo();
        e->Refresh();
        return TRUE;
    case EM_CANUNDO: return ed.CanUndo();
    case EM_EMPTYUNDOBUFFER: ed.ClearUndo(); return 0;
    case EM_GETSEL: return Selection(*e, wParam, lParam);
    case EM_SETSEL: SetSelection(*e, wParam, lParam); return 0;
    case EM_REPLACESEL: {
        QString text = QString::fromStdU16String(lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : u"");
        if (Filter(wnd, text)) ed.ReplaceSelection(text);
        e->Refresh();
        return 0;
    }
    case EM_GETMODIFY: return ed.Modified();
    case EM_SETMODIFY: ed.SetModified(wParam != 0); return 0;
    case EM_SETREADONLY:
        SetStyleFlag(wnd, ES_READONLY, wParam != 0);
        ed.SetReadOnly(wParam != 0);
        e->Refresh();
        return TRUE;
    // 0 is kept as it is and means the largest text, which EM_GETLIMITTEXT reports as 0x7FFFFFFE.
    // Text already there is not cut.
    case EM_SETLIMITTEXT: e->limit = static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE)); return 0;
    case EM_GETLIMITTEXT: return e->limit > 0 ? e->limit : 0x7FFFFFFE;
    case EM_SETPASSWORDCHAR:
        if (wnd->style & ES_MULTILINE) return 0;
        // A character of 0 ends the masking; the style bit follows the editor's state.
        SetStyleFlag(wnd, ES_PASSWORD, wParam != 0);
        ed.SetMask(static_cast<char16_t>(wParam));
        e->Refresh();
        return 0;
    case EM_GETPASSWORDCHAR: return ed.Mask();
    case EM_SCROLLCARET:
        ed.EnsureCaretVisible();
        e->Refresh();
        return TRUE;
    case EM_GETLINECOUNT: return ed.LineCount();
    case EM_LINEFROMCHAR:
        // A negative position asks for the line where the selection starts.
        return ed.LineFromChar(static_cast<LONG>(wParam) < 0 ? ed.Selection().first : static_cast<int>(wParam));
    case EM_LINEINDEX:
        return ed.LineIndex(static_cast<LONG>(wParam) < 0 ? ed.LineFromChar(ed.Selection().second)
                                                          : static_cast<int>(wParam));
    case EM_LINELENGTH:
        return ed.LineLength(
            ed.LineFromChar(static_cast<LONG>(wParam) < 0 ? ed.Selection().first : static_cast<int>(wParam)));
    case EM_GETLINE: return CopyLine(*e, static_cast<int>(wParam), reinterpret_cast<LPWSTR>(lParam));
    case EM_GETFIRSTVISIBLELINE: {
        QScrollBar* s = ed.ScrollBar(SB_VERT);
        // The vertical bar of a QPlainTextEdit counts in lines, so its value is the first one
        // shown.
        return s ? s->value() : 0;
    }
    case EM_LINESCROLL:
        if (QScrollBar* s = ed.ScrollBar(SB_VERT)) {
            // A negative count scrolls up; setValue stops at either end of the range.
            s->setValue(s->value() + static_cast<int>(static_cast<LONG>(lParam)));
            e->Refresh();
        }
        return TRUE;
    case EM_SCROLL: OnScroll(*e, SB_VERT, static_cast<WORD>(wParam)); return TRUE;
    case WM_STYLECHANGED:
        if (wParam == static_cast<WPARAM>(GWL_STYLE)) {
            DWORD style = reinterpret_cast<STYLESTRUCT*>(lParam)->styleNew;
            // The editor keeps its own copy of these two settings. Rules such as ES_NUMBER or
            // ES_UPPERCASE are read from the window's style whenever text arrives.
            ed.SetReadOnly(style & ES_READONLY);
            ed.SetAlignment(style & ES_CENTER ? Qt::AlignHCenter : style & ES_RIGHT ? Qt::AlignRight : Qt::AlignLeft);
            e->Refresh();
        }
        return 0;
    default: return DefWindowProcW(wnd, msg, wParam, lParam);
    }
}

} // namespace

WindowClass EditClass()
{
    WindowClass c;
    c.name = u"EDIT";
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive, which EditProc passes to Qt as a double
    // click.
    c.style = CS_DBLCLKS | CS_PARENTDC;
    c.proc = EditProc;
    c.cursor = SystemCursor(IDC_IBEAM);
    return c;
}

} // namespace win32
