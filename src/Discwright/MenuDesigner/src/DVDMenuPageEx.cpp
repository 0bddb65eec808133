/*
 * Lets labels on a menu page be edited in place and gives the page a background from a file or a
 * bitmap in memory. One edit box, created hidden with the page, serves the label in m_editedLabel,
 * and its visibility is what tells whether an edit is running. A click on a hot label or
 * BeginLabelEdit leads to ShowEditBox, typing passes through EditChanged, and the edit ends in
 * FinishLabelEdit, which stores the text, or in CancelLabelEdit, which drops it. Selection
 * changes, most focus changes and the mouse leaving the client area confirm an open edit.
 */
#include "MenuDesigner/DVDMenuPageEx.h"

#include <algorithm>
#include <cmath>

#include "base/Time.h"
#include "win32/WinUser.h"

using namespace vcl;

namespace menudesign {

namespace {

// The longest text the edit box takes.
constexpr int kEditLimit = 50;

String Trimmed(const String& s)
{
    // Text of blanks alone has no first character to keep and gives an empty string; otherwise "
    // ab " has first 2 and last 3, so two characters are kept.
    const auto first = s.find_first_not_of(u" \t\r\n");
    if (first == String::npos) return {};
    return s.substr(first, s.find_last_not_of(u" \t\r\n") - first + 1);
}

// Light text is typed on black, dark text on white, so that it stays readable.
bool IsLight(TColor colour)
{
    // System colours are not plain RGB values, so they are resolved before the channels are read.
    const COLORREF c = ColorToRGB(colour);
    // The weights add up to 1000, hence the threshold of 128 * 1000. Pure green gives 587 * 255 =
    // 149685 and counts as light; pure red gives 76245 and counts as dark.
    return 299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c) > 128 * 1000;
}

} // namespace

TClass& TDVDMenuPageEx::Class()
{
    static TClass cls = [] {
        using T = TDVDMenuPageEx;
        TClass c(u"TDVDMenuPageEx", &TDVDMenuPage::Class());
        OnMessage(c, CM_DIAGRAM_SELCHANGED, &T::CMSelChanged);
        OnMessage(c, CM_FOCUSCHANGED, &T::CMFocusChanged);
        OnMessage(c, CM_MENULABEL_CLICK, &T::CMMenuLabelClick);
        return c;
    }();
    return cls;
}

TDVDMenuPageEx::TDVDMenuPageEx(TComponent* owner) : TDVDMenuPage(owner), Clock([] { return GetTickCount(); })
{
    m_edit = new lx::TLxEdit(this);
    m_edit->SetBorderStyle(bsNone);
    m_edit->SetAutoSize(false);
    m_edit->SetAlignment(taCenter);
    m_edit->SetMaxLength(kEditLimit);
    m_edit->SetVisible(false);
    m_edit->SetParent(this);
    m_edit->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) { EditKeyDown(key, shift); };
    m_edit->OnChange = [this](TObject*) { EditChanged(); };
    m_edit->OnClick = [this](TObject*) { EditClicked(false); };
    m_edit->OnDblClick = [this](TObject*) { EditClicked(true); };
}

TDVDMenuPageEx::~TDVDMenuPageEx()
{
    // The edit box goes before the page: its events point here.
    m_edit->OnKeyDown = nullptr;
    m_edit->OnChange = nullptr;
    m_edit->OnClick = nullptr;
    m_edit->OnDblClick = nullptr;
    delete m_edit;
    m_edit = nullptr;
}

// ---------------------------------------------------------------- background

bool TDVDMenuPageEx::SetBackgroundFile(const String& fileName)
{
    // PaintBackground draws the raw picture over the file's, so it has to go or it would hide the
    // new background. It goes even when the load then fails.
    m_rawBackground.reset();
    const bool loaded = LoadBackground(fileName);
    if (loaded) SetPageSize(static_cast<float>(Background()->Width()), static_cast<float>(Background()->Height()));
    Invalidate();
    Update();
    return loaded;
}

bool TDVDMenuPageEx::SetBackgroundImage(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    std::unique_ptr<TRawPicture> picture = TRawPicture::FromDib(header, bits);
    // A bitmap that cannot be turned into a picture leaves the old background and page size in
    // place.
    if (!picture) return false;
    m_rawBackground = std::move(picture);
    SetPageSize(static_cast<float>(m_rawBackground->Width()), static_cast<float>(m_rawBackground->Height()));
    Invalidate();
    Update();
    if (OnChange) OnChange(this, mcContent);
    return true;
}

void TDVDMenuPageEx::BackgroundChanged()
{
    TDVDMenuPage::BackgroundChanged();
    if (OnChange) OnChange(this, mcContent);
}

void TDVDMenuPageEx::PaintBackground(lx::TGPGraphics* graphics)
{
    TDVDMenuPage::PaintBackground(graphics);
    // Drawn after the inherited background and stretched over the whole page, so it covers a
    // background loaded from a file.
    if (m_rawBackground) graphics->DrawImageRect(m_rawBackground->Bitmap(), 0, 0, PageWidth(), PageHeight());
}

// ---------------------------------------------------------------- placeholder

void TDVDMenuPageEx::SetPlaceholderAlpha(int alpha)
{
    // A value outside 0 to 255 is ignored, not clamped: 256 leaves the old alpha as it was.
    if (alpha < 0 || alpha > 255) return;
    m_placeholderAlpha = alpha;
    Invalidate();
}

void TDVDMenuPageEx::SetPlaceholderIn(TDVDMenuLabelEx* label)
{
    // This flag is what makes ShowEditBox open an empty box instead of offering the placeholder as
    // text to edit.
    label->SetShowsPlaceholder(true);
    label->SetText(m_placeholderText);
    label->SetPlaceholderAlpha(m_placeholderAlpha);
}

// ---------------------------------------------------------------- in-place editing

SIZE TDVDMenuPageEx::TextExtent(const String& text) const
{
    // A one-pixel bitmap lends its canvas for measuring. The box's current font is used, so
    // ShowEditBox has to set that font before it asks for the line height.
    TBitmap scratch;
    scratch.SetSize(1, 1);
    scratch.Canvas()->Font()->Assign(m_edit->Font());
    return scratch.Canvas()->TextExtent(text);
}

int TDVDMenuPageEx::LineHeight() const
{
    return TextExtent(u"Wg").cy;
}

bool TDVDMenuPageEx::IsEditing() const
{
    return m_edit->Visible();
}

void TDVDMenuPageEx::BeginLabelEdit(TDVDMenuLabelEx* label)
{
    m_editedLabel = label;
    ShowEditBox();
}

void TDVDMenuPageEx::ShowEditBox()
{
    // Without a label, or for a read-only one, no box opens.
    if (!m_editedLabel || m_editedLabel->ReadOnlyText) return;
    TDVDMenuLabelEx* label = m_editedLabel;
    // The text first, while the box is hidden: no live update runs for it.
    m_edit->SetText(label->ShowsPlaceholder() ? String() : label->GetText());
    m_edit->Tag = reinterpret_cast<LONG_PTR>(label);
    // The text in the box looks as it does on the page: the label's font at the page's scale.
    m_edit->Font()->Assign(label->Font());
    // A negative height asks for the character height rather than the cell height, and at least 1
    // is kept because 0 would select a default size. Text of 24 pixels at scale 0.5 gives -12.
    m_edit->Font()->SetHeight(-std::max(1, static_cast<int>(std::lround(PageScale() * label->TextPixels()))));
    m_edit->Font()->SetCharset(DEFAULT_CHARSET);
    const RectF r = Mapping().RectToClient(label->GetBoundsRect());
    const int left = static_cast<int>(std::lround(r.left)) + 3;
    const int right = static_cast<int>(std::lround(r.Right())) - 3;
    // As high as the label's inside, and never lower than a line of the text.
    const int height = std::max(static_cast<int>(std::lround(r.height)) - 7, LineHeight() + 2);
    // Centred on the label's middle, so a box taller than its label stands out above and below.
    // With top 100 and height 40 the box is 33 high, if a line fits, and starts at 120 - 16 = 104.
    const int top = static_cast<int>(std::lround(r.top + r.height / 2)) - height / 2;
    m_edit->SetBounds(left, top, right - left - 1, height);
    m_edit->SetColor(IsLight(label->Font()->Color()) ? clBlack : clWhite);
    m_edit->Font()->SetColor(label->Font()->Color());
    m_edit->Show();
    // EditChanged does nothing while the box is hidden, so this first fitting of the width must
    // come after Show.
    EditChanged();
    label->Invalidate(); // the box shows the text: the label's own is hidden
    if (m_edit->CanFocus()) m_edit->SetFocus();
    if (OnItemSelect) OnItemSelect(this, label);
}

// The box grows with the text it holds, up to the page's right edge; the
// label takes the text when the edit is confirmed, as one change.
void TDVDMenuPageEx::EditChanged()
{
    if (!m_edit->Visible() || !m_editedLabel) return;
    // The extra letter keeps room for the next character, so the text need not scroll while it is
    // typed.
    const int needed = TextExtent(m_edit->Text() + u"W").cx;
    const RectF label = Mapping().RectToClient(m_editedLabel->GetBoundsRect());
    const int pageRight = static_cast<int>(std::lround(PageToClient({PageWidth(), 0}).x));
    const int room = std::max(pageRight, ClientWidth()) - m_edit->Left();
    // The 7 matches ShowEditBox: 3 pixels off each side and 1 more.
    const int labelWidth = static_cast<int>(std::lround(label.width)) - 7;
    // The room is applied last and wins over the label's width. A label 100 wide asks for 93 and
    // its text for 150; with room for 120 the box becomes 120.
    m_edit->SetWidth(std::min(std::max(needed, labelWidth), room));
}

void TDVDMenuPageEx::EditKeyDown(WORD& key, TShiftState)
{
    if (key == VK_RETURN) {
        FinishLabelEdit();
        // A zeroed key counts as used, so it is not handled a second time.
        key = 0;
    } else if (key == VK_ESCAPE) {
        CancelLabelEdit();
        key = 0;
    }
    if (OnCloseHelpers) OnCloseHelpers(this);
}

void TDVDMenuPageEx::EditClicked(bool doubleClick)
{
    TDVDMenuLabelEx* label = m_editedLabel;
    if (!label) return;
    // The first click on a label may already have opened the box, so the second click of a
    // double-click lands here. With a press at 1000 and a double-click time of 500, a click at
    // 1300 is still passed on to the label.
    const bool quick = Clock() - label->PressTick() < GetDoubleClickTime();
    if (!doubleClick && !quick) return;
    label->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    FinishLabelEdit();
}

void TDVDMenuPageEx::FinishLabelEdit()
{
    if (!m_edit->Visible()) return;
    if (TDVDMenuLabelEx* label = m_editedLabel) {
        const String text = m_edit->Text();
        // Blanks only decide whether the placeholder comes back; other text is stored untrimmed.
        if (!Trimmed(text).empty()) {
            label->SetShowsPlaceholder(false);
            label->SetText(text);
        } else {
            SetPlaceholderIn(label);
        }
    }
    CloseEditBox();
}

void TDVDMenuPageEx::CancelLabelEdit()
{
    if (m_edit->Visible()) CloseEditBox();
}

void TDVDMenuPageEx::CloseEditBox()
{
    if (TDVDMenuLabelEx* label = m_editedLabel) {
        // Cleared before the focus moves: SetFocus can lead through CMFocusChanged back into
        // FinishLabelEdit while the box is still visible. With no label set, that nested call
        // stores nothing, so a cancelled text stays cancelled.
        m_editedLabel = nullptr;
        label->Invalidate(); // its text shows again
        if (CanFocus()) SetFocus();
    }
    m_edit->SetText(String());
    m_edit->Hide();
}

bool TDVDMenuPageEx::CursorInClient()
{
    // Without a window there are no client coordinates; callers then treat the cursor as outside.
    if (!HandleAllocated()) return false;
    POINT p;
    GetCursorPos(&p);
    p = ScreenToClient(p);
    return p.x >= 0 && p.y >= 0 && p.x < ClientWidth() && p.y < ClientHeight();
}

// ---------------------------------------------------------------- messages

void TDVDMenuPageEx::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_NCCALCSIZE: FinishLabelEdit(); break;
    case CM_MENUITEM_PRESSED: {
        // Posted: the element may have left the page since.
        auto* item = reinterpret_cast<TDiagramItem*>(m.WParam);
        if (Items()->IndexOf(item) >= 0) Perform(CM_FOCUSCHANGED, m.WParam, 0);
        return;
    }
    default: break;
    }
    TDVDMenuPage::WndProc(m);
    if (m.Msg == WM_MOUSEMOVE) {
        if (!CursorInClient()) FinishLabelEdit();
        const TShiftState shift = KeysToShiftState(m.WParam);
        // The cursor stays confined only while the left button alone is held. Any other button or
        // modifier in the state, or none at all, releases it.
        if (shift != (1u << ssLeft)) ClipCursor(nullptr);
    }
}

bool TDVDMenuPageEx::KeyDown(WORD& key, TShiftState shift)
{
    // Shift and Ctrl with a key nudge or resize the focused element: no traversal.
    if (shift & ((1u << ssShift) | (1u << ssCtrl))) return TScrollingWinControl::KeyDown(key, shift);
    return TDVDMenuPage::KeyDown(key, shift);
}

void TDVDMenuPageEx::CMSelChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    FinishLabelEdit();
}

void TDVDMenuPageEx::CMFocusChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    auto* object = reinterpret_cast<TObject*>(m.WParam);
    if (m_editedLabel && object == m_editedLabel) return;
    // The edit box taking the focus is no reason to stop editing.
    const bool element = dynamic_cast<TDiagramItem*>(object) != nullptr;
    const bool page = dynamic_cast<TDVDMenuPageEx*>(object) != nullptr;
    // Another control taking the focus ends the edit only when the cursor is outside the page. A
    // null object fails both casts and is judged by the cursor too.
    if (!element && !page && CursorInClient()) return;
    FinishLabelEdit();
}

void TDVDMenuPageEx::CMMenuLabelClick(TMessage& m)
{
    const auto* record = reinterpret_cast<const TMenuLabelRecord*>(m.LParam);
    auto* label = record ? dynamic_cast<TDVDMenuLabelEx*>(record->element) : nullptr;
    if (!label) return;
    // Remembered even when no box opens, so a set m_editedLabel alone does not mean that an edit
    // is running.
    m_editedLabel = label;
    if (label->HasState(isHot) && !label->ReadOnlyText) ShowEditBox();
}

} // namespace menudesign
