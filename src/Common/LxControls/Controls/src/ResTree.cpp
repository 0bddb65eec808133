// The resource tree's rows, layout, painting, hit testing and the forwarding
// of mouse messages to rows. Selection, dragging, moving, deleting and
// renaming are in ResTreeEdit.cpp.
#include "LxControls/ResTree.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/WString.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

namespace {

// True only for a regular file, so a directory or an empty name gives false. The error_code
// overload makes a failed lookup count as "not there" instead of throwing.
bool FileExists(const String& fileName)
{
    std::error_code ec;
    return !fileName.empty() && std::filesystem::is_regular_file(base::Utf16ToUtf8(fileName), ec);
}

// Cuts every character up to and including the space from both ends, so tabs and line breaks go
// too. For two blanks, "1:20" and one blank, first is 2 and last is 6, which leaves four
// characters. Text that is all blank comes back empty, and callers use that to leave the time line
// out.
String Trimmed(const String& text)
{
    size_t first = 0, last = text.size();
    while (first < last && text[first] <= u' ') ++first;
    while (last > first && text[last - 1] <= u' ') --last;
    return text.substr(first, last - first);
}

int RectWidth(const RECT& r)
{
    return r.right - r.left;
}
int RectHeight(const RECT& r)
{
    return r.bottom - r.top;
}

// The GET_X/Y macros keep the sign, which LOWORD and HIWORD would lose: coordinates are negative
// when the pointer is left of or above the origin.
POINT PointOf(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// PtInRect leaves out the right and bottom edges, so of two rows that share an edge only the lower
// one matches. A rectangle that is still all zero contains no point.
bool Contains(const RECT& r, int x, int y)
{
    POINT p{x, y};
    return PtInRect(&r, p) != 0;
}

// A frame of one colour inside r.
void Frame(TCanvas* c, const RECT& r, TColor colour)
{
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(colour);
    c->FrameRect(r);
}

void Fill(TCanvas* c, const RECT& r, TColor colour)
{
    // The style is set each time because row drawing leaves the brush at bsClear, and nothing
    // would be filled with that.
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(colour);
    c->FillRect(r);
}

// Text of a row on a clear background in the canvas's font and colour.
void DrawRowText(TCanvas* c, const String& text, RECT r, UINT format, TColor colour)
{
    c->Font()->SetColor(colour);
    c->TextExtent(String()); // selects the font and its colour into the DC
    // This and DrawTextW go to the DC directly, past the canvas, which is why the font had to be
    // selected first. DT_NOPREFIX keeps an ampersand in a caption as a plain character.
    SetBkMode(c->Handle(), TRANSPARENT);
    DrawTextW(c->Handle(), text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX);
}

// A row's function button: its skin state, or a framed face without one. A
// state that gives a font is a plain face that takes the caption in that
// font's colour; one without a font carries its own picture of what it does.
void DrawFunButton(TCanvas* c, const RECT& r, TSkinItemState* state, bool hot, const String& caption, TColor back)
{
    // A state whose Draw returns false is treated like a missing one and falls through to the
    // plain face below.
    if (state && state->Draw(c, r)) {
        if (state->Font.Loaded)
            DrawRowText(c, caption, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER,
                        state->Font.Color != clNone ? state->Font.Color : clBlack);
        return;
    }
    Fill(c, r, back);
    Frame(c, r, hot ? clBlue : clGray);
    DrawRowText(c, caption, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER, clBlack);
}

} // namespace

// ---------------------------------------------------------------- TResSkinRef

bool TResSkinRef::SetName(const String& name)
{
    // The result tells the caller whether the name changed, so that setters redraw only then. The
    // new part is not fetched here; clearing m_lookedUp leaves that to the next Part().
    if (name == m_name) return false;
    m_name = name;
    m_lookedUp = false;
    return true;
}

// Looks the part up on first use and keeps the pointer until the name changes or the skin engine's
// generation moves on. The generation test matters because the pointer belongs to the skin that
// was loaded at the time of the lookup. A null result is kept as well, so an unknown name is not
// searched for on every paint.
TSkinItemPart* TResSkinRef::Part()
{
    if (m_name.empty()) return nullptr;
    if (!m_lookedUp || m_generation != SkinEngine()->Generation()) {
        m_part = SkinEngine()->GetItemPart(m_name, 0);
        m_generation = SkinEngine()->Generation();
        m_lookedUp = true;
    }
    return m_part;
}

TSkinItemState* TResSkinRef::State(int index)
{
    // An empty name or an unknown part gives null here, and the drawing code answers null with its
    // plain fallback look.
    TSkinItemPart* part = Part();
    return part ? part->GetState(index) : nullptr;
}

// ---------------------------------------------------------------- TItem

TClass& TItem::Class()
{
    // Built once, on the first call. The published properties and message handlers are added to
    // the descriptor before it is returned, so no caller sees it half filled.
    static TClass cls = [] {
        TClass c(u"TItem", &TCollectionItem::Class());
        Publisher<TItem>(c)
            .Str(u"Caption", &TItem::Caption, &TItem::SetCaption)
            .Str(u"ImageFile", &TItem::ImageFile, &TItem::SetImageFile)
            .Str(u"SkinName", &TItem::SkinName, &TItem::SetSkinName)
            .Str(u"ButtonSkinName", &TItem::ButtonSkinName, &TItem::SetButtonSkinName)
            .Boolean(u"Selected", &TItem::Selected, &TItem::SetSelected)
            .Boolean(u"Expanded", &TItem::Expanded, &TItem::SetExpanded)
            .Boolean(u"AcceptDrop", &TItem::AcceptDrop, &TItem::SetAcceptDrop);
        OnMessage(c, CM_MOUSEENTER, &TItem::CMMouseEnter);
        OnMessage(c, CM_MOUSELEAVE, &TItem::CMMouseLeave);
        OnMessage(c, WM_MOUSEMOVE, &TItem::WMMouseMove);
        return c;
    }();
    return cls;
}

// While this constructor runs, SetCollection is TItem's own version even for a derived row. That
// is why TResItem and TGroup set their thumbnail sizes in their own constructors.
TItem::TItem(TCollection* collection) : TCollectionItem(collection), m_picture(std::make_unique<TGPGraphic>())
{
    // A row constructed on a collection is in it at once, as the rows of
    // derived classes are made.
    SetCollection(collection);
    AttachToTree();
}

TItem::~TItem()
{
    Detach();
    m_picture.reset();
}

// Takes the row out of the tree's lists first and out of its collection second. A second call
// finds no collection and stops there, which ~TGroup relies on: it detaches early and ~TItem then
// detaches again.
void TItem::Detach()
{
    if (m_tree && !m_tree->Destroying()) m_tree->Forget(this);
    if (!Collection()) return;
    // m_tree survives this call, because AttachToTree changes it only when it finds a collection
    // of a known type. The lines below still need it.
    SetCollection(nullptr);
    // The layout is posted rather than run, so it happens after the destructor that may be calling
    // has finished. A locked tree gets no message.
    if (m_tree && !m_tree->Destroying() && !m_tree->Locked() && m_tree->HandleAllocated())
        PostMessageW(m_tree->Handle(), RTM_RELAYOUT, 0, 0);
}

// The tree is found through the type of the owning collection. With no collection, or one of
// another type, both casts fail and m_tree keeps its value.
void TItem::AttachToTree()
{
    if (auto* items = dynamic_cast<TResItems*>(Collection()))
        m_tree = items->Tree();
    else if (auto* groups = dynamic_cast<TGroups*>(Collection()))
        m_tree = groups->Tree();
    if (m_tree) m_color = m_tree->HotColor();
}

void TItem::SetCollection(TCollection* collection)
{
    TCollectionItem::SetCollection(collection);
    AttachToTree();
}

// Copies the fields directly, so no setter runs and nothing is repainted. The picture is not
// copied: a target whose picture is still empty loads it from m_imageFile when it is next drawn.
void TItem::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    m_left = other->m_left;
    m_top = other->m_top;
    m_width = other->m_width;
    m_height = other->m_height;
    m_caption = other->m_caption;
    m_displayCaption = other->m_displayCaption;
    m_thumbWidth = other->m_thumbWidth;
    m_thumbHeight = other->m_thumbHeight;
    m_thumbRect = other->m_thumbRect;
    m_selected = other->m_selected;
    m_expanded = other->m_expanded;
    m_imageFile = other->m_imageFile;
}

String TItem::DisplayName() const
{
    return m_caption.empty() ? TCollectionItem::DisplayName() : m_caption;
}

// Counts the groups above a group: 0 for a top-level group, 2 for one nested two deep. For a media
// row the loop starts with null, so the result is 0 whatever group it is in.
int TItem::Level() const
{
    int level = 0;
    for (TGroup* g = IsGroup() ? static_cast<const TGroup*>(this)->ParentGroup() : nullptr; g; g = g->ParentGroup())
        ++level;
    return level;
}

TCanvas* TItem::Canvas() const
{
    return m_tree ? m_tree->Canvas() : nullptr;
}

void TItem::WndProc(TMessage& message)
{
    Dispatch(message);
}

// Runs the message through the row's handlers at once, without a window or the message queue. The
// tree uses it for enter and leave.
void TItem::Send(UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m{msg, wParam, lParam};
    WndProc(m);
}

void TItem::SetCaption(const String& text)
{
    if (text == m_caption) return;
    m_caption = text;
    // The full text stands in until the next paint, where ShortenCaption cuts it to the width
    // available.
    m_displayCaption = text;
    Changed(false);
}

void TItem::SetSelected(bool value)
{
    if (value == m_selected) return;
    // The flag is set before the tree is told, so a call back into SetSelected with the same value
    // returns at the first test instead of recursing.
    m_selected = value;
    if (m_tree) {
        if (value)
            m_tree->AddToSelection(this);
        else
            m_tree->RemoveFromSelection(this);
    }
    Redraw();
}

void TItem::SetExpanded(bool value)
{
    if (value == m_expanded) return;
    m_expanded = value;
    // Only a group has rows to show or hide. With a locked tree just the flag changes, and the
    // rows take their places at the next layout.
    if (IsGroup() && m_tree && !m_tree->Locked()) m_tree->Relayout();
}

void TItem::SetImageFile(const String& fileName)
{
    if (fileName == m_imageFile) return;
    // The name is kept even when the file is absent or unreadable. DrawItem tries it again at each
    // paint as long as the picture is empty.
    m_imageFile = fileName;
    if (!FileExists(fileName)) return;
    try {
        m_picture->LoadFromFile(fileName);
    } catch (const std::exception&) {
        return;
    }
    if (m_painted) Redraw();
}

void TItem::SetSkinName(const String& name)
{
    if (m_skin.SetName(name)) Redraw();
}

void TItem::SetButtonSkinName(const String& name)
{
    if (m_buttonSkin.SetName(name)) Redraw();
}

void TItem::SetAcceptDrop(bool value)
{
    m_acceptDrop = value;
    // The flag only affects the insertion line, which is drawn during a drag, so at other times
    // there is nothing to repaint.
    if (m_tree && m_tree->IsDragging()) Redraw();
}

void TItem::SetThumbnailSize(int width, int height)
{
    m_thumbWidth = width;
    m_thumbHeight = height;
}

void TItem::SetButtonSize(int width, int height)
{
    m_buttonWidth = width;
    m_buttonHeight = height;
    // A position of 0,0 means "not placed yet": DrawItem of the derived rows works it out again
    // when it finds that value.
    m_buttonPos = POINT{};
}

// Maps the caller's order to the skin's: 0 normal takes state 3, 1 hot takes state 1, 2 selected
// takes state 2. The index is not checked, so it has to be 0 to 2.
TSkinItemState* TItem::BackgroundState(int which)
{
    static constexpr int kStates[] = {3, 1, 2}; // normal, hot, selected
    return m_skin.State(kStates[which]);
}

TSkinItemState* TItem::ButtonState(bool hot)
{
    return m_buttonSkin.State(hot ? 1 : 0);
}

// Prepares the tree's canvas so that a row can draw with its own top left corner as 0,0. On false
// nothing was saved, so EndRowPaint may follow only a true result.
bool TItem::BeginRowPaint(int& saved)
{
    if (!m_tree || m_tree->Locked() || !m_tree->HandleAllocated() || !m_tree->Canvas()->HandleAllocated()) return false;
    HDC dc = m_tree->Canvas()->Handle();
    saved = SaveDC(dc);
    // The rename box is cut out of the clip region so that the row does not paint over it. This
    // has to come before the origin moves, as the editor's bounds are in the tree's client
    // coordinates.
    if (TEdit* editor = m_tree->Editor(); editor && editor->Visible())
        ExcludeClipRect(dc, editor->Left(), editor->Top(), editor->Left() + editor->Width(),
                        editor->Top() + editor->Height());
    POINT origin;
    GetViewportOrgEx(dc, &origin);
    // The row's offset is added to the origin already there, because a buffered paint may hand
    // over a DC with an origin of its own. The clip rectangle below is then given in row
    // coordinates.
    SetViewportOrgEx(dc, origin.x + m_left, origin.y + m_top, nullptr);
    IntersectClipRect(dc, 0, 0, m_width, m_height);
    SetBkMode(dc, TRANSPARENT);
    return true;
}

void TItem::EndRowPaint(int saved)
{
    // Refresh comes before RestoreDC so that the canvas does not go on relying on a pen, brush or
    // font which the restore takes out of the DC.
    m_tree->Canvas()->Refresh();
    RestoreDC(m_tree->Canvas()->Handle(), saved);
}

void TItem::Redraw()
{
    // Rows are drawn from the tree's paint: a row repaints by invalidating its
    // rectangle, so the double-buffered surface stays the one place drawn on.
    if (!m_tree || m_tree->Locked() || !m_tree->HandleAllocated() || !m_painted) return;
    // The rectangle of a row in a collapsed group is left over from an earlier layout, and
    // invalidating it would repaint whatever stands there now.
    if (auto* media = dynamic_cast<TResItem*>(this); media && media->Group() && !media->Group()->Expanded()) return;
    RECT r = m_rowRect;
    r.left = m_left;
    InvalidateRect(m_tree->Handle(), &r, FALSE);
}

void TItem::RedrawButtons()
{
    // During a drag the buttons do not react to the pointer, so a change of hot part needs no
    // repaint.
    if (m_tree && !m_tree->IsDragging()) Redraw();
}

// Keeps the caption whole if it fits with 15 pixels to spare, otherwise drops characters from the
// end and adds dots. With 200 available, a media caption 180 wide stays (limit 185), while one 190
// wide is cut until it is under 170, or under 160 in a group row. If nothing fits, only the dots
// remain. It measures with the canvas's current font, so that font must be set first.
void TItem::ShortenCaption(int available)
{
    TCanvas* c = Canvas();
    m_displayCaption = m_caption;
    if (!c || c->TextWidth(m_caption) <= available - 15) return;
    const int limit = IsGroup() ? available - 40 : available - 30;
    String text = m_caption;
    while (!text.empty() && c->TextWidth(text) >= limit) text.pop_back();
    m_displayCaption = text + u"...";
}

// Draws what both kinds of row share: background, expand box, insertion line and picture. It runs
// between BeginRowPaint and EndRowPaint, in row coordinates. The rectangles it stores are used
// again by the derived DrawItem and by the mouse handlers, so a row has no usable hit areas until
// it has been painted.
void TItem::DrawItem()
{
    TCanvas* c = Canvas();
    if (!c) return;
    m_painted = true;
    m_color = m_tree->HotColor();
    if (IsGroup()) {
        // The picture box is centred vertically: in a row 60 high with a box 45 high it starts at
        // 7.
        m_thumbRect = RECT{TGroup::ExpandBoxWidth + 5, (m_height - m_thumbHeight) / 2, 0, 0};
        m_thumbRect.right = m_thumbRect.left + m_thumbWidth;
    } else {
        m_thumbRect = RECT{5, (m_height - m_thumbHeight) / 2, 0, 0};
        // A media row without an image file gets a box only 5 wide. It ends at 10, and the text
        // that is placed 10 to the right of it starts at 20.
        m_thumbRect.right = m_thumbRect.left + (m_imageFile.empty() ? 5 : m_thumbWidth);
    }
    m_thumbRect.bottom = m_thumbRect.top + m_thumbHeight;
    const int boxRight = m_thumbRect.right;
    // A provisional place for the caption; TResItem and TGroup replace it once the font is known.
    m_captionRect = m_tree->ShowButton() ? RECT{boxRight + 10, 10, m_width, 10 + m_thumbHeight / 2}
                                         : RECT{boxRight + 10, 2, m_width, m_height};

    const RECT all{0, 0, m_width, m_height};
    if (m_selected) {
        TSkinItemState* state = BackgroundState(2);
        if (!state || !state->Draw(c, all)) {
            Fill(c, all, clSilver);
            Frame(c, all, clGray);
        }
    } else if (m_hot) {
        // Without a skin a hot row gets no face of its own and shows the colour with which
        // PaintWindow filled the view.
        if (TSkinItemState* state = BackgroundState(1)) state->Draw(c, all);
    } else {
        TSkinItemState* state = BackgroundState(0);
        if (!state || !state->Draw(c, all)) Fill(c, all, m_tree->BackgroudColor());
    }
    if (IsGroup()) static_cast<TGroup*>(this)->DrawExpandBox(false);

    // The insertion line of a drag: where the dragged rows would go.
    if (m_hot && m_tree->IsDragging() && m_acceptDrop && !m_selected) {
        TItem* source = m_tree->m_dragSource;
        // The line appears only if the dragged row and this one are of the same kind, both groups
        // or both media rows, or if there is no source row at all.
        const bool pairing = !source || source->IsGroup() == IsGroup();
        if (pairing) {
            c->Pen()->SetColor(clRed);
            c->Pen()->SetWidth(2);
            // m_dropUpper comes from WMMouseMove: the line is at the top edge for the upper half
            // of the row and on its last pixel line for the lower half.
            const int y = m_dropUpper ? 0 : m_height - 1;
            c->MoveTo(0, y);
            c->LineTo(m_width, y);
            c->Pen()->SetWidth(1);
        }
    }

    // Pictures are loaded when a row is first drawn, so rows that are never scrolled into view
    // cost no file access here.
    if (m_picture->Empty())
        LoadThumbnail(m_imageFile);
    else
        DrawThumbnail(m_picture.get());
    c->Font()->SetColor(clBlack);
    c->Pen()->SetColor(clGray);
}

void TItem::LoadThumbnail(const String& fileName)
{
    if (!FileExists(fileName)) return;
    try {
        m_picture->LoadFromFile(fileName);
        DrawThumbnail(m_picture.get());
    } catch (const std::exception&) {
        // An unreadable thumbnail leaves the row without a picture.
    }
}

// Fits the picture to the full width of the box and centres it vertically. Anything wider than
// 1.78 to 1 is drawn at 16:9 instead of its own ratio. In a box of 64 by 48, a 1920 by 800 picture
// becomes 36 high and starts 6 down, and a 640 by 480 one fills all 48. A tall picture is limited
// to the height of the box, so it is squeezed rather than cropped.
void TItem::DrawThumbnail(TGraphic* graphic)
{
    TCanvas* c = Canvas();
    if (!c || !graphic || graphic->Empty()) return;
    const double w = graphic->Width(), h = graphic->Height();
    const int boxW = RectWidth(m_thumbRect), boxH = RectHeight(m_thumbRect);
    double drawn = h * boxW / w;
    if (w / h > 1.78) drawn = boxW / 16.0 * 9;
    const int height = std::min(boxH, static_cast<int>(drawn));
    const int top = std::max<int>(m_thumbRect.top,
                                  m_thumbRect.top + static_cast<int>(std::lround((boxH - height) / 2.0)));
    m_pictureRect = RECT{m_thumbRect.left, top, m_thumbRect.right, top + height};
    try {
        graphic->Draw(c, m_pictureRect);
    } catch (const std::exception&) {
        // A picture that fails to draw leaves its box empty.
    }
}

void TItem::SetHotPart(int part)
{
    // Mouse moves arrive in quick succession, so the repaint is limited to real changes of part.
    if (part == m_hotPart) return;
    m_hotPart = part;
    RedrawButtons();
}

// Shows the I-beam over the caption text when editing is enabled. The cursor is also the signal
// between handlers: WMLButtonUp starts a rename if it finds the I-beam. There is no test of
// m_tree, so callers make it first.
void TItem::UpdateCursor(int x, int y)
{
    bool inName = false;
    if (m_tree->EnableEdit()) {
        const int right = m_captionRect.left + m_tree->MeasureText(m_displayCaption) + 2;
        const int bottom = m_captionRect.top + m_captionRect.bottom / 2;
        inName = x >= m_captionRect.left && x < right && y >= m_captionRect.top && y < bottom;
    }
    m_tree->SetCursor(inName ? crIBeam : crDefault);
}

void TItem::CMMouseEnter(TMessage&)
{
    m_hot = true;
    Redraw();
}

void TItem::CMMouseLeave(TMessage&)
{
    m_hot = false;
    // Set directly rather than through SetHotPart, since the Redraw that follows covers it.
    m_hotPart = hpNone;
    Redraw();
}

// Follows which half of the row the pointer is in during a drag. Coordinates are relative to the
// row, so with a height of 30 a y of 14 is the upper half and 15 the lower. It repaints only when
// the half changes, and a selected row takes no part because it draws no insertion line.
void TItem::WMMouseMove(TMessage& m)
{
    if (!m_tree || !m_tree->IsDragging() || m_selected) return;
    const bool upper = GET_Y_LPARAM(m.LParam) < m_height / 2;
    m_dropUpper = upper;
    if (m_lastDropHalf != static_cast<int>(upper)) {
        m_lastDropHalf = upper;
        Redraw();
    }
}

// ---------------------------------------------------------------- TResItem

TClass& TResItem::Class()
{
    static TClass cls = [] {
        TClass c(u"TResItem", &TItem::Class());
        Publisher<TResItem>(c)
            .Integer(u"ImageIndex", &TResItem::ImageIndex, &TResItem::SetImageIndex)
            .Str(u"TimeText", &TResItem::TimeText, &TResItem::SetTimeText);
        OnMessage(c, CM_MOUSEENTER, &TResItem::CMMouseEnter);
        OnMessage(c, CM_MOUSELEAVE, &TResItem::CMMouseLeave);
        OnMessage(c, WM_LBUTTONDOWN, &TResItem::WMLButtonDown);
        OnMessage(c, WM_LBUTTONUP, &TResItem::WMLButtonUp);
        OnMessage(c, WM_MOUSEMOVE, &TResItem::WMMouseMove);
        return c;
    }();
    return cls;
}

// The sizes come from the tree, which the TItem constructor has already found through the
// collection. A row made outside a tree keeps its default thumbnail size.
TResItem::TResItem(TCollection* collection) : TItem(collection)
{
    m_height = 30;
    m_buttonWidth = 20;
    m_buttonHeight = 15;
    if (m_tree) SetThumbnailSize(m_tree->ItemThumbnailWidth(), m_tree->ItemThumbnailHeight());
}

void TResItem::Assign(TPersistent* source)
{
    TItem::Assign(source);
    if (auto* other = dynamic_cast<TResItem*>(source)) {
        m_imageIndex = other->m_imageIndex;
        m_timeText = other->m_timeText;
    }
    // Set after every Assign, whatever the source was: a copied row offers edit and delete, and
    // the source's own set is not taken over.
    m_functions = (1u << fuEdit) | (1u << fuDelete);
}

void TResItem::SetCollection(TCollection* collection)
{
    TItem::SetCollection(collection);
    // A row that changes collection may land in another tree, so the thumbnail size is read again
    // from the new one.
    if (m_tree) SetThumbnailSize(m_tree->ItemThumbnailWidth(), m_tree->ItemThumbnailHeight());
}

// Null means either that the row is one of the tree's single items or that it is in no collection.
TGroup* TResItem::Group() const
{
    auto* items = dynamic_cast<TResItems*>(Collection());
    return items ? items->Group() : nullptr;
}

void TResItem::SetGroup(TGroup* group)
{
    // Group() is also null for a row without a collection. The Collection() test lets such a row
    // through, so that SetGroup(nullptr) still puts it among the tree's single items.
    if (group == Group() && Collection()) return;
    if (group)
        SetCollection(group->Items());
    else if (m_tree)
        SetCollection(m_tree->SingleItems());
}

void TResItem::SetTimeText(const String& text)
{
    m_timeText = text;
    Redraw();
}

// Adds the texts to the shared part of the row, working upwards from the bottom of the text area:
// the time first, the caption above it. With a box from 5 to 53 the area ends at 41. At a line
// height of 13 the time takes 28 to 41 and the caption 10 to 23; without a time the caption moves
// down to 28 to 41.
void TResItem::DrawItem()
{
    TItem::DrawItem();
    TCanvas* c = Canvas();
    if (!c) return;
    const RECT& box = m_thumbRect;
    if (m_buttonPos.x == 0 && m_buttonPos.y == 0)
        m_buttonPos = POINT{box.right + 10, box.top + RectHeight(box) / 2 + 5};
    m_captionRect = RECT{box.right + 10, box.top, m_width - 10, box.top + RectHeight(box) / 4 * 3};
    c->Font()->Assign(m_tree->Font());
    c->Font()->SetColor(clBlack);
    c->Brush()->SetStyle(bsClear);
    const int lineHeight = c->TextHeight(u"Y");
    int bottom = m_captionRect.bottom;
    const String time = Trimmed(m_timeText);
    if (!time.empty()) {
        const RECT timeRect{m_captionRect.left, bottom - lineHeight, m_captionRect.right, bottom};
        DrawRowText(c, time, timeRect, DT_SINGLELINE | DT_LEFT, clGray);
        bottom -= lineHeight + 5;
    }
    // The rectangle is narrowed to the one line that is drawn, because UpdateCursor uses it to
    // tell whether the pointer is over the name.
    m_captionRect.top = bottom - lineHeight;
    m_captionRect.bottom = bottom;
    ShortenCaption(RectWidth(m_captionRect));
    DrawRowText(c, m_displayCaption, m_captionRect, DT_SINGLELINE | DT_LEFT, clBlack);
    if (m_tree->ShowButton()) DrawButtons();
}

void TResItem::DrawButtons()
{
    TCanvas* c = Canvas();
    const RECT& box = m_thumbRect;
    const int top = box.top + RectHeight(box) / 2 + 5;
    // Stored before the early return, so that WMMouseMove can test the button area even if the
    // button was not painted. The button itself shows only on a selected or hot row.
    m_buttonRect = RECT{m_width - m_buttonWidth - 20, top, m_width - 20, top + m_buttonHeight};
    if (!c || !(m_selected || m_hot)) return;
    const bool overButton = m_hotPart == hpEditButton;
    DrawFunButton(c, m_buttonRect, ButtonState(overButton), overButton, u"Edit", m_tree->BackgroudColor());
}

void TResItem::CMMouseEnter(TMessage& m)
{
    TItem::CMMouseEnter(m);
}
void TResItem::CMMouseLeave(TMessage& m)
{
    TItem::CMMouseLeave(m);
}

// The base handler does the work during a drag and this one the rest of the time, so the two never
// act on the same move.
void TResItem::WMMouseMove(TMessage& m)
{
    TItem::WMMouseMove(m);
    if (!m_tree || m_tree->IsDragging()) return;
    const POINT p = PointOf(m.LParam);
    const bool onButton = m_tree->ShowButton() && Contains(m_buttonRect, p.x, p.y);
    SetHotPart(onButton ? hpEditButton : hpNone);
    UpdateCursor(p.x, p.y);
}

void TResItem::WMLButtonDown(TMessage&)
{
    m_pressed = true;
    m_armed = m_hotPart == hpEditButton;
}

void TResItem::WMLButtonUp(TMessage&)
{
    m_pressed = false;
    // The tree's click handling reports the button; here it is only disarmed.
    m_armed = false;
    // The I-beam is still set only if the last move was over the caption, so a release there
    // starts a rename and a release elsewhere does not.
    if (m_tree && m_tree->Cursor() == crIBeam && !m_tree->IsDragging()) {
        m_tree->SetCursor(crDefault);
        m_tree->BeginEdit();
    }
}

// ---------------------------------------------------------------- TResItems

TResItems::TResItems(TResTree* tree, TGroup* group)
    : TCollection([](TCollection* c) { return new TResItem(c); }, group ? static_cast<TPersistent*>(group) : tree),
      m_tree(tree), m_group(group)
{
}

// ---------------------------------------------------------------- TGroups

TGroups::TGroups(TResTree* tree, TGroup* group)
    : TCollection([](TCollection* c) { return new TGroup(c); }, group ? static_cast<TPersistent*>(group) : tree),
      m_tree(tree), m_group(group)
{
}

TGroup* TGroups::Add()
{
    // The cast holds because the factory passed to the collection's constructor makes nothing but
    // TGroup objects.
    return static_cast<TGroup*>(TCollection::Add());
}

TGroup* TGroups::GetItem(int index) const
{
    return static_cast<TGroup*>(Items(index));
}

// Called when the collection changes. The tree lays itself out again unless it is locked, where
// the change waits for a later layout, or is being destroyed.
void TGroups::Update(TCollectionItem* item)
{
    TCollection::Update(item);
    if (m_tree && !m_tree->Locked() && !m_tree->Destroying()) m_tree->Relayout();
}

// ---------------------------------------------------------------- TGroup

TClass& TGroup::Class()
{
    static TClass cls = [] {
        TClass c(u"TGroup", &TItem::Class());
        Publisher<TGroup>(c)
            .Object(u"Items", &TGroup::Items)
            .Object(u"Groups", &TGroup::Groups)
            .Integer(u"ImageIndex", &TGroup::ImageIndex, &TGroup::SetImageIndex)
            .Str(u"TimeText", &TGroup::TimeText, &TGroup::SetTimeText)
            .Str(u"ExpandNormalSkinName", &TGroup::ExpandNormalSkinName, &TGroup::SetExpandNormalSkinName)
            .Str(u"ExpandSelectedSkinName", &TGroup::ExpandSelectedSkinName, &TGroup::SetExpandSelectedSkinName)
            .Str(u"ExpandHotSkinName", &TGroup::ExpandHotSkinName, &TGroup::SetExpandHotSkinName)
            .Str(u"ExpandbtnHotSkinName", &TGroup::ExpandbtnHotSkinName, &TGroup::SetExpandbtnHotSkinName)
            .Str(u"UnExpandNormalSkinName", &TGroup::UnExpandNormalSkinName, &TGroup::SetUnExpandNormalSkinName)
            .Str(u"UnExpandSelectedSkinName", &TGroup::UnExpandSelectedSkinName, &TGroup::SetUnExpandSelectedSkinName)
            .Str(u"UnExpandHotSkinName", &TGroup::UnExpandHotSkinName, &TGroup::SetUnExpandHotSkinName)
            .Str(u"UnExpandbtnHotSkinName", &TGroup::UnExpandbtnHotSkinName, &TGroup::SetUnExpandbtnHotSkinName);
        OnMessage(c, CM_MOUSEENTER, &TGroup::CMMouseEnter);
        OnMessage(c, CM_MOUSELEAVE, &TGroup::CMMouseLeave);
        OnMessage(c, WM_LBUTTONDOWN, &TGroup::WMLButtonDown);
        OnMessage(c, WM_LBUTTONUP, &TGroup::WMLButtonUp);
        OnMessage(c, WM_MOUSEMOVE, &TGroup::WMMouseMove);
        return c;
    }();
    return cls;
}

// m_tree is already set by the TItem constructor when the two collections are built with it. Rows
// added to them later find the tree the same way, through their collection.
TGroup::TGroup(TCollection* collection)
    : TItem(collection), m_items(std::make_unique<TResItems>(m_tree, this)),
      m_groups(std::make_unique<TGroups>(m_tree, this))
{
    m_height = 30;
    m_buttonWidth = 35;
    m_buttonHeight = 20;
    if (m_tree) SetThumbnailSize(m_tree->GroupThumbnailWidth(), m_tree->GroupThumbnailHeight());
}

TGroup::~TGroup()
{
    // Out of the tree first: a relayout while the rows below go must not
    // walk into this group.
    Detach();
    m_items.reset();
    m_groups.reset();
}

void TGroup::Assign(TPersistent* source)
{
    TItem::Assign(source);
    if (auto* other = dynamic_cast<TGroup*>(source)) {
        m_imageIndex = other->m_imageIndex;
        m_timeText = other->m_timeText;
    }
}

// Null for a top-level group, as the tree creates its own TGroups without an owning group.
TGroup* TGroup::ParentGroup() const
{
    auto* groups = dynamic_cast<TGroups*>(Collection());
    return groups ? groups->Group() : nullptr;
}

void TGroup::SetImageIndex(int index)
{
    m_imageIndex = index;
    Changed(false);
}

void TGroup::SetTimeText(const String& text)
{
    m_timeText = text;
    Redraw();
}

// The height of everything under the group, without the group's own row and whether or not it is
// expanded itself. A collapsed subgroup counts as one row. For example, a collapsed subgroup of
// 30, an expanded one of 30 with two media rows of 30, and one media row of 30 add up to 150.
int TGroup::ExpandedContentHeight() const
{
    int height = 0;
    for (int i = 0; i < m_groups->Count(); ++i) {
        TGroup* sub = m_groups->GetItem(i);
        height += sub->Height();
        if (sub->Expanded()) height += sub->ExpandedContentHeight();
    }
    for (int i = 0; i < m_items->Count(); ++i) height += m_items->GetItem(i)->Height();
    return height;
}

// Draws the box at the left end of the row and stores its rectangle for the mouse handlers. The
// look is picked by precedence: pointer on the box, then selected, then hot row, then normal.
void TGroup::DrawExpandBox(bool buttonHot)
{
    TCanvas* c = Canvas();
    if (!c) return;
    m_expandRect = RECT{0, 0, ExpandBoxWidth, m_height};
    // Expanded names first, collapsed ones 4 further: normal, selected, hot, box hot.
    const int which = buttonHot ? 3 : m_selected ? 1 : m_hot ? 2 : 0;
    // A collapsed, selected group uses entry 4 + 1 = 5. If the skin has no such state, or it does
    // not draw, the plain box below is used.
    TSkinItemState* state = m_expandSkins[(m_expanded ? 0 : 4) + which].State(0);
    if (state && state->Draw(c, m_expandRect)) return;
    Fill(c, m_expandRect, buttonHot ? m_color : m_selected ? clSilver : m_tree->BackgroudColor());
    Frame(c, m_expandRect, clGray);
    // A plain box: a chevron pointing right when collapsed, down when expanded.
    const int cx = ExpandBoxWidth / 2, cy = m_height / 2;
    c->Pen()->SetColor(0x00505050);
    c->Pen()->SetWidth(2);
    if (m_expanded)
        c->Polyline({POINT{cx - 4, cy - 2}, POINT{cx, cy + 2}, POINT{cx + 4, cy - 2}});
    else
        c->Polyline({POINT{cx - 2, cy - 4}, POINT{cx + 2, cy}, POINT{cx - 2, cy + 4}});
    c->Pen()->SetWidth(1);
}

// Lays its texts out from the top down, caption first and time under it. With a box top of 5 and a
// text height of 13, the caption takes 8 to 24 and the time 29 to 44.
void TGroup::DrawItem()
{
    TItem::DrawItem();
    TCanvas* c = Canvas();
    if (!c) return;
    const RECT& box = m_thumbRect;
    c->Font()->Assign(m_tree->Font());
    c->Font()->SetColor(clBlack);
    c->Brush()->SetStyle(bsClear);
    // An empty caption is measured as "Y", so that the time line below keeps its place.
    const int textHeight = c->TextHeight(m_caption.empty() ? String(u"Y") : m_caption);
    const int lineHeight = c->TextHeight(u"Y");
    m_captionRect = RECT{box.right + 10, box.top + 3, box.right + 10 + m_width - m_thumbWidth - 10, 0};
    m_captionRect.bottom = m_captionRect.top + textHeight + 3;
    m_timeRect = RECT{m_captionRect.left, m_captionRect.bottom + 5, m_captionRect.right,
                      m_captionRect.bottom + lineHeight + 7};
    if (m_buttonPos.x == 0 && m_buttonPos.y == 0)
        m_buttonPos = POINT{m_captionRect.left, m_height - m_buttonHeight - 5};
    ShortenCaption(RectWidth(m_captionRect) - 20);
    if (m_tree->ShowButton())
        DrawRowText(c, m_displayCaption, m_captionRect, DT_SINGLELINE | DT_LEFT, clBlack);
    else
        DrawRowText(c, m_displayCaption, RECT{m_captionRect.left, 0, m_captionRect.right, m_height},
                    DT_SINGLELINE | DT_LEFT | DT_VCENTER, clBlack);
    const String time = Trimmed(m_timeText);
    if (!time.empty()) DrawRowText(c, time, m_timeRect, DT_SINGLELINE | DT_LEFT, clGray);
    if (m_tree->ShowButton()) DrawButtons();
}

// Unlike a media row's button, this one is drawn on every group, hot or not.
void TGroup::DrawButtons()
{
    TCanvas* c = Canvas();
    m_buttonRect = RECT{m_width - m_buttonWidth - 20, m_height - m_buttonHeight - 5, m_width - 20, m_height - 5};
    if (!c) return;
    const bool overButton = m_hot && m_hotPart == hpImportButton;
    DrawFunButton(c, m_buttonRect, ButtonState(overButton), overButton, u"Import", m_tree->BackgroudColor());
    // The base DrawItem has already drawn the box in its ordinary look, so the hot look goes over
    // it here.
    if (m_hotPart == hpExpandBox) DrawExpandBox(true);
}

void TGroup::CMMouseEnter(TMessage& m)
{
    TItem::CMMouseEnter(m);
}
void TGroup::CMMouseLeave(TMessage& m)
{
    TItem::CMMouseLeave(m);
}

void TGroup::WMMouseMove(TMessage& m)
{
    TItem::WMMouseMove(m);
    if (!m_tree) return;
    if (m_tree->IsDragging()) {
        // A press that turns into a drag no longer counts as a press on the button.
        m_armed = false;
        return;
    }
    const POINT p = PointOf(m.LParam);
    int part = hpNone;
    if (m_tree->ShowButton()) {
        if (Contains(m_buttonRect, p.x, p.y))
            part = hpImportButton;
        else if (Contains(m_expandRect, p.x, p.y))
            part = hpExpandBox;
    }
    SetHotPart(part);
    UpdateCursor(p.x, p.y);
}

void TGroup::WMLButtonDown(TMessage& m)
{
    m_pressed = true;
    m_armed = m_hotPart == hpImportButton;
    const POINT p = PointOf(m.LParam);
    // Tested against the rectangle itself and not the hot part, because the hot part is set to the
    // expand box only while buttons are shown.
    if (m_tree && Contains(m_expandRect, p.x, p.y)) m_tree->ToggleExpanded(this);
}

void TGroup::WMLButtonUp(TMessage&)
{
    m_pressed = false;
    if (m_armed) {
        m_armed = false;
        m_hotPart = hpNone;
    }
    if (m_tree && m_tree->Cursor() == crIBeam && !m_tree->IsDragging()) {
        m_tree->SetCursor(crDefault);
        m_tree->BeginEdit();
    }
}

// ---------------------------------------------------------------- TResTree

TClass& TResTree::Class()
{
    static TClass cls = [] {
        TClass c(u"TResTree", &TScrollingWinControl::Class(), [](TComponent* o) { return new TResTree(o); });
        Publisher<TResTree>(c)
            .Object(u"ITems", &TResTree::ITems, &TResTree::SetITems)
            .Object(u"SingleItems", &TResTree::SingleItems)
            .Object(u"Images", &TResTree::Images, &TResTree::SetImages)
            .Object(u"SmallImages", &TResTree::SmallImages, &TResTree::SetSmallImages)
            .Boolean(u"EnableDrag", &TResTree::EnableDrag, &TResTree::SetEnableDrag)
            .Boolean(u"EnableEdit", &TResTree::EnableEdit, &TResTree::SetEnableEdit)
            .Integer(u"ItemThumbnailWidth", &TResTree::ItemThumbnailWidth, &TResTree::SetItemThumbnailWidth)
            .Integer(u"ItemThumbnailHeight", &TResTree::ItemThumbnailHeight, &TResTree::SetItemThumbnailHeight)
            .Integer(u"GroupThumbnailWidth", &TResTree::GroupThumbnailWidth, &TResTree::SetGroupThumbnailWidth)
            .Integer(u"GroupThumbnailHeight", &TResTree::GroupThumbnailHeight, &TResTree::SetGroupThumbnailHeight)
            .Integer(u"EditBtnWidth", &TResTree::EditBtnWidth, &TResTree::SetEditBtnWidth)
            .Integer(u"EditBtnHeight", &TResTree::EditBtnHeight, &TResTree::SetEditBtnHeight)
            .Str(u"ScrollBarSkin", &TResTree::ScrollBarSkin, &TResTree::SetScrollBarSkin)
            .Boolean(u"ExpandedAll", &TResTree::ExpandedAll, &TResTree::SetExpandedAll)
            .Boolean(u"GroupSelectUn", &TResTree::GroupSelectUn, &TResTree::SetGroupSelectUn)
            .Color(u"BackgroudColor", &TResTree::BackgroudColor, &TResTree::SetBackgroudColor)
            .Color(u"HotColor", &TResTree::HotColor, &TResTree::SetHotColor)
            .Boolean(u"ShowButton", &TResTree::ShowButton, &TResTree::SetShowButton)
            .Enum(u"BorderStyle", BorderStyleInfo, &TResTree::BorderStyle, &TResTree::SetBorderStyle)
            .Str(u"ExpandBoxSkinName", &TResTree::ExpandBoxSkinName, &TResTree::SetExpandBoxSkinName)
            .Str(u"UnExpandBoxSkinName", &TResTree::UnExpandBoxSkinName, &TResTree::SetUnExpandBoxSkinName)
            .Method(u"OnClickItem", &TResTree::OnClickItem)
            .Method(u"OnDragFinish", &TResTree::OnDragFinish);
        OnMessage(c, WM_MOUSEWHEEL, &TResTree::WMMouseWheel);
        OnMessage(c, WM_DROPFILES, &TResTree::WMDropFiles);
        OnMessage(c, RTM_RELAYOUT, &TResTree::WMRelayout);
        // Reports the background as erased. PaintWindow fills the whole client area anyway, and a
        // separate erase would flicker.
        c.AddMessage(WM_ERASEBKGND, [](TObject*, TMessage& m) { m.Result = 1; });
        // The focus frame comes and goes with the keyboard.
        for (UINT msg : {CM_ENTER, CM_EXIT})
            c.AddMessage(msg, [](TObject* self, TMessage&) { static_cast<TResTree*>(self)->Invalidate(); });
        return c;
    }();
    return cls;
}

TResTree::TResTree(TComponent* owner)
    : TScrollingWinControl(owner), m_groups(std::make_unique<TGroups>(this, nullptr)),
      m_singleItems(std::make_unique<TResItems>(this, nullptr)), m_canvas(std::make_unique<TCanvas>()),
      m_scrollBar(std::make_unique<TNCScrollBar>(this, SkinEngine()))
{
    ControlStyle |= csClickEvents | csDoubleClicks | csOpaque;
    SetDoubleBuffered(true);
    SetBounds(Left(), Top(), 150, 300);
    HorzScrollBar()->Visible = false;
    VertScrollBar()->Increment = 50;
    // The tree owns the timer, so DestroyComponents frees it. It starts disabled.
    m_timer = new TTimer(this);
    m_timer->SetEnabled(false);
    m_timer->SetInterval(150);
    m_timer->OnTimer = [this](TObject* sender) { AutoScrollTick(sender); };
    SetColor(clBlack);
    SetTabStop(true);
}

TResTree::~TResTree()
{
    // Must come first: Detach, Update and Relayout check this flag, and it keeps the rows freed
    // below from calling back into a tree that is being taken apart.
    m_destroying = true;
    m_timer->SetEnabled(false);
    m_scrollBar.reset();
    try {
        m_groups.reset();
        m_singleItems.reset();
    } catch (const std::exception&) {
        // Freeing rows runs their destructors and handlers; a failure there
        // must not stop the tree from going.
    }
    m_canvas->SetHandle(nullptr);
    DestroyComponents();
}

void TResTree::CreateParams(TCreateParams& params)
{
    TScrollingWinControl::CreateParams(params);
    params.Style |= WS_VSCROLL;
    if (m_borderStyle == bsSingle) params.Style |= WS_BORDER;
}

// Runs for every new window handle, including the one made by RecreateWnd, so whatever is tied to
// the handle has to be set up here and not in the constructor.
void TResTree::CreateWnd()
{
    TScrollingWinControl::CreateWnd();
    m_scrollBar->AttachControl(this, true);
    DragAcceptFiles(Handle(), TRUE);
}

// Clears the pointers to components that are being freed elsewhere. For the image lists this
// relies on the FreeNotification calls in their setters.
void TResTree::Notification(TComponent* component, TOperation operation)
{
    TScrollingWinControl::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == m_images) m_images = nullptr;
    if (component == m_smallImages) m_smallImages = nullptr;
    if (component == m_editor) m_editor = nullptr;
}

// ---- Properties ----

void TResTree::SetImages(TImageList* list)
{
    // The old list is released from notification before the new one is registered. Null is allowed
    // and just detaches the list.
    if (m_images) m_images->RemoveFreeNotification(this);
    m_images = list;
    if (list) list->FreeNotification(this);
}

void TResTree::SetSmallImages(TImageList* list)
{
    if (m_smallImages) m_smallImages->RemoveFreeNotification(this);
    m_smallImages = list;
    if (list) list->FreeNotification(this);
}

void TResTree::SetItemThumbnailWidth(int width)
{
    if (width == m_itemThumbWidth) return;
    m_itemThumbWidth = width;
    Invalidate();
}

void TResTree::SetItemThumbnailHeight(int height)
{
    if (height == m_itemThumbHeight) return;
    m_itemThumbHeight = height;
    // Layout gives this height to the rows that belong to no group. A thumbnail height of 48 makes
    // the row 58, which leaves 5 above and below the picture.
    m_topItemHeight = height + 10;
    Invalidate();
}

void TResTree::SetGroupThumbnailWidth(int width)
{
    if (width == m_groupThumbWidth) return;
    m_groupThumbWidth = width;
    Invalidate();
}

void TResTree::SetGroupThumbnailHeight(int height)
{
    if (height == m_groupThumbHeight) return;
    m_groupThumbHeight = height;
    Invalidate();
}

void TResTree::SetEditBtnWidth(int width)
{
    if (width == m_editBtnWidth) return;
    m_editBtnWidth = width;
    Invalidate();
}

void TResTree::SetEditBtnHeight(int height)
{
    if (height == m_editBtnHeight) return;
    m_editBtnHeight = height;
    Invalidate();
}

String TResTree::ScrollBarSkin() const
{
    // The scroll bar is released early in the destructor, so a null pointer is possible here.
    return m_scrollBar ? m_scrollBar->SkinName() : String();
}

void TResTree::SetScrollBarSkin(const String& name)
{
    m_scrollBar->SetSkinName(name);
}

void TResTree::SetExpandedAll(bool on)
{
    // There is no test for an unchanged value: setting it again brings groups that were toggled
    // one by one back into line. The flags are written directly, because SetExpanded would lay the
    // tree out once per group instead of once at the end.
    m_expandedAll = on;
    ForEachRow(
        [on](TItem* row) {
            if (row->IsGroup()) row->m_expanded = on;
        },
        false);
    Relayout();
}

void TResTree::SetBackgroudColor(TColor color)
{
    if (color == m_backgroundColor) return;
    m_backgroundColor = color;
    Invalidate();
}

void TResTree::SetHotColor(TColor color)
{
    if (color == m_hotColor) return;
    m_hotColor = color;
    Invalidate();
}

void TResTree::SetShowButton(bool on)
{
    if (on == m_showButton) return;
    m_showButton = on;
    Invalidate();
}

void TResTree::SetBorderStyle(TBorderStyle style)
{
    if (style == m_borderStyle) return;
    m_borderStyle = style;
    // The border is a window style applied in CreateParams, so an existing window has to be made
    // again.
    if (HandleAllocated()) RecreateWnd();
}

// ---- Layout and painting ----

bool TResTree::PlaceRow(TItem* row, int left, int width, bool full)
{
    const int clientHeight = ClientHeight();
    // The height is added before the row can be refused, but a false result ends the whole walk.
    // Only a full layout therefore gives a total that covers every shown row.
    m_total += row->m_height;
    if (!full && m_y > clientHeight) return false;
    // Taken before the row is appended, so the index is that of this row, the first to start below
    // the client area.
    if (m_firstVisible >= 0 && m_firstBelow < 0 && m_y > clientHeight) m_firstBelow = static_cast<int>(m_chain.size());
    row->m_left = left;
    row->m_top = m_y;
    row->m_width = width;
    row->m_rowRect = RECT{left, m_y, ClientWidth() - 2, m_y + row->m_height};
    m_chain.push_back(row);
    m_y += row->m_height;
    // Rows scrolled off the top stay in the chain but are not painted. With a scroll position of
    // 100 and rows of 30, the tops are -98, -68, -38 and -8; the fourth is the first with a bottom
    // above 0, so m_firstVisible is 3.
    if (m_firstVisible < 0 && row->m_rowRect.bottom > 0) m_firstVisible = static_cast<int>(m_chain.size()) - 1;
    return true;
}

bool TResTree::LayoutGroup(TGroup* group, int level, bool full)
{
    const int clientWidth = ClientWidth();
    // Each level indents by 20, and a group's media rows by 10 more. At level 1 the group starts
    // at 22 and its media rows at 32, and both end 2 short of the client width.
    if (!PlaceRow(group, level * 20 + 2, clientWidth - level * 20 - 4, full)) return false;
    if (!group->Expanded()) return true;
    // Subgroups come before the group's own media rows. ExpandedContentHeight counts the same
    // rows, so a change to what is placed here has to be matched there.
    for (int i = 0; i < group->Groups()->Count(); ++i)
        if (!LayoutGroup(group->Groups()->GetItem(i), level + 1, full)) return false;
    const int left = level * 20 + 12;
    for (int i = 0; i < group->Items()->Count(); ++i)
        if (!PlaceRow(group->Items()->GetItem(i), left, clientWidth - left - 2, full)) return false;
    return true;
}

// Walks the rows in display order and gives each its place, filling m_chain and the two indexes
// that PaintRows uses. A partial layout stops at the first row below the view; a full one also
// updates the scroll range. Places are relative to the client area, so they hold only for the
// current scroll position.
void TResTree::Layout(bool full)
{
    m_y = 2 - VertScrollBar()->Position();
    m_total = 4;
    m_firstVisible = m_firstBelow = -1;
    m_chain.clear();
    bool more = true;
    for (int i = 0; more && i < m_groups->Count(); ++i) more = LayoutGroup(m_groups->GetItem(i), 0, full);
    // Media rows of no group come after every group, at the tree's row height.
    for (int i = 0; more && i < m_singleItems->Count(); ++i) {
        TResItem* row = m_singleItems->GetItem(i);
        row->m_height = m_topItemHeight;
        more = PlaceRow(row, 2, ClientWidth() - 4, full);
    }
    if (!full || m_rangeGuard) return;
    // Setting the range can show or hide the scroll bar and so resize the client area. The guard
    // makes the Relayout and painting that may follow skip their own layout instead of nesting.
    m_rangeGuard = true;
    VertScrollBar()->SetRange(m_total);
    m_rangeGuard = false;
}

void TResTree::Relayout()
{
    if (m_rangeGuard || m_destroying || !HandleAllocated()) return;
    Layout(true);
    Invalidate();
}

namespace {

// A row inside a collapsed group has no place on the screen.
bool RowShown(TItem* row)
{
    auto* media = dynamic_cast<TResItem*>(row);
    return !media || !media->Group() || media->Group()->Expanded();
}

// The tree that has the keyboard frames its focused row, or its whole view
// when no row is focused.
void DrawKeyboardFocus(TResTree& tree, HDC dc)
{
    TItem* row = tree.FocusedItem();
    // The focused row may sit in a collapsed group, where its rectangle is out of date; the frame
    // then goes round the whole view.
    RECT r = row && RowShown(row) ? row->RowRect() : tree.ClientRect();
    InflateRect(&r, -1, -1);
    DrawFocusRect(dc, &r);
}

} // namespace

void TResTree::PaintWindow(HDC dc)
{
    // The canvas has a DC only between here and the matching SetHandle(nullptr). BeginRowPaint
    // checks for that, so a row cannot draw outside a paint. The layout runs again first, so rows
    // are painted where the current scroll position puts them.
    m_canvas->Lock();
    m_canvas->SetHandle(dc);
    RECT client = ClientRect();
    Fill(m_canvas.get(), client, m_backgroundColor);
    m_canvas->Font()->Assign(Font());
    if (!m_rangeGuard) Layout(true);
    PaintRows();
    if (Focused()) DrawKeyboardFocus(*this, dc);
    m_canvas->SetHandle(nullptr);
    m_canvas->Unlock();
}

void TResTree::PaintRows()
{
    if (Locked() || m_firstVisible < 0) return;
    // A negative m_firstBelow means that no row starts below the view, so painting goes to the end
    // of the chain.
    const int end = m_firstBelow >= 0 ? m_firstBelow : static_cast<int>(m_chain.size());
    for (int i = m_firstVisible; i < end; ++i) PaintRow(m_chain[static_cast<size_t>(i)]);
}

void TResTree::PaintRow(TItem* row)
{
    int saved = 0;
    if (!row->BeginRowPaint(saved)) return;
    try {
        row->DrawItem();
    } catch (const std::exception&) {
        // A row that fails to draw must not keep the others from painting.
    }
    // Reached after a failed draw too, since the exception is caught above; otherwise the moved
    // origin and clip region would carry over to the next row.
    row->EndRowPaint(saved);
}

void TResTree::Resize()
{
    TScrollingWinControl::Resize();
    Relayout();
}

void TResTree::SetScrollPos(int position)
{
    VertScrollBar()->SetPosition(position);
}

void TResTree::ScrollByRows(int delta)
{
    // The delta is in pixels, not in rows.
    SetScrollPos(VertScrollBar()->Position() + delta);
}

void TResTree::ToggleExpanded(TGroup* group)
{
    // Scrolls back by the height that is about to vanish. It has to be measured and applied while
    // the group is still expanded.
    if (group->Expanded()) ScrollByRows(-group->ExpandedContentHeight());
    group->m_expanded = !group->m_expanded;
    // The rows move under the pointer, so the old hot row is told that the mouse has left. The
    // next mouse move finds the right one.
    SetHotRow(nullptr);
    if (group->Items()->Count() > 0 || group->Groups()->Count() > 0)
        Relayout();
    else
        group->Redraw();
}

void TResTree::MakeVisible(TItem* row)
{
    if (!row) return;
    // Top() is only as fresh as the last layout, so the rows are placed first. In a view 300 high,
    // a row of 30 at 290 scrolls down by 20 and a row at -40 scrolls up by 40.
    Layout(true);
    const int height = ClientHeight();
    if (row->Top() + row->Height() > height)
        ScrollByRows(row->Top() + row->Height() - height);
    else if (row->Top() < 0)
        ScrollByRows(row->Top());
    Relayout();
}

// ---- Hit testing ----

namespace {

TItem* HitGroup(TGroup* group, int x, int y)
{
    if (Contains(group->RowRect(), x, y)) return group;
    // Rows under a collapsed group keep rectangles from an earlier layout, so they must not be
    // tested.
    if (!group->Expanded()) return nullptr;
    for (int i = 0; i < group->Items()->Count(); ++i)
        if (Contains(group->Items()->GetItem(i)->RowRect(), x, y)) return group->Items()->GetItem(i);
    for (int i = 0; i < group->Groups()->Count(); ++i)
        if (TItem* hit = HitGroup(group->Groups()->GetItem(i), x, y)) return hit;
    return nullptr;
}

} // namespace

// Takes client coordinates and returns null where there is no row. Groups and their contents are
// searched before the single items.
TItem* TResTree::ItemAt(int x, int y)
{
    for (int i = 0; i < m_groups->Count(); ++i)
        if (TItem* hit = HitGroup(m_groups->GetItem(i), x, y)) return hit;
    TItem* found = nullptr;
    for (int i = 0; i < m_singleItems->Count(); ++i)
        if (Contains(m_singleItems->GetItem(i)->RowRect(), x, y)) found = m_singleItems->GetItem(i);
    return found;
}

// ---- Rows leaving, hot row, forwarding ----

void TResTree::Forget(TItem* row)
{
    std::erase(m_selection, row);
    std::erase(m_chain, row);
    // The indexes no longer match the shortened chain. At -1 PaintRows draws nothing until the
    // next layout sets them again.
    m_firstVisible = m_firstBelow = -1;
    // Every place that holds a plain pointer to a row is cleared here; a new member of that kind
    // has to be added to this list.
    for (TItem** held : {&m_focused, &m_anchor, &m_hot, &m_dragSource, &m_dropTarget})
        if (*held == row) *held = nullptr;
    if (m_editRow == row) {
        m_editRow = nullptr;
        if (m_editor) m_editor->Hide();
    }
}

void TResTree::SetHotRow(TItem* row)
{
    // While the wheel turns, rows pass under the pointer, so none becomes hot and no enter or
    // leave is sent.
    if (m_inWheel) {
        m_hot = nullptr;
        return;
    }
    if (row == m_hot) return;
    // The same holds while a drag scrolls the view by timer, except that the row under the pointer
    // is told to drop its hot look.
    if (m_dragging && m_timer->Enabled()) {
        if (row) row->Send(CM_MOUSELEAVE);
        m_hot = nullptr;
        return;
    }
    TItem* old = m_hot;
    // Changed before the messages go out, so handlers already see the new row. Enter is sent to
    // the new row before leave goes to the old one.
    m_hot = row;
    if (row) row->Send(CM_MOUSEENTER);
    if (old) old->Send(CM_MOUSELEAVE);
}

void TResTree::ForwardToHotRow(TMessage& message)
{
    if (!m_hot) return;
    const POINT p = PointOf(message.LParam);
    // Rows expect coordinates from their own corner: a click at 50,75 on a row placed at 22,60
    // arrives as 28,15. The row gets a copy, so a result it sets does not reach the original
    // message.
    TMessage m{message.Msg, message.WParam, MAKELPARAM(p.x - m_hot->Left(), p.y - m_hot->Top())};
    m_hot->WndProc(m);
}

bool TResTree::InClient(POINT p)
{
    RECT client = ClientRect();
    return PtInRect(&client, p) != 0;
}

void TResTree::WndProc(TMessage& message)
{
    const UINT msg = message.Msg;
    // A rename must end before the view scrolls, or its edit box would stay behind while the row
    // moves. m_relayoutDue tells WMMouseWheel, which runs inside the inherited WndProc below, to
    // do a full layout.
    if ((msg == WM_MOUSEWHEEL || msg == WM_VSCROLL) && IsEditing()) {
        TItem* row = m_editRow;
        CommitEdit(false);
        SetHotRow(row);
        m_relayoutDue = true;
    }
    if (msg == WM_MOUSEWHEEL) m_inWheel = true;
    if (msg == WM_LBUTTONDBLCLK) HandleDblClick(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
    // The inherited handling comes first, so the row that receives the message below is the one
    // that is hot after it.
    TScrollingWinControl::WndProc(message);
    if (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL) {
        m_relayoutDue = false;
        if (msg == WM_LBUTTONDOWN && CanFocus()) SetFocus();
        if ((msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) && IsEditing()) CommitEdit(true);
        // The wheel message is left out because it carries screen coordinates, whereas
        // ForwardToHotRow expects client ones.
        if (msg != WM_MOUSEWHEEL) ForwardToHotRow(message);
    }
    if (msg == WM_MOUSELEAVE) {
        if (m_hot) m_hot->Send(CM_MOUSELEAVE);
        m_hot = nullptr;
    }
    if (msg == WM_VSCROLL) Relayout();
    m_inWheel = false;
}

void TResTree::WMMouseWheel(TMessage& m)
{
    // Nothing to scroll when all rows fit the view.
    if (m_total <= ClientHeight()) return;
    const int delta = static_cast<SHORT>(HIWORD(static_cast<DWORD>(m.WParam)));
    BeginUpdate();
    // Moves a fixed 50 pixels per message and uses only the sign of the wheel delta, negative
    // being down. BeginUpdate and EndUpdate enclose the step, and a single repaint follows.
    ScrollByRows(delta < 0 ? 50 : -50);
    EndUpdate();
    if (m_relayoutDue)
        Relayout();
    else
        Invalidate();
}

void TResTree::WMDropFiles(TMessage& m)
{
    POINT p{};
    DragQueryPoint(reinterpret_cast<HDROP>(m.WParam), &p);
    // Only a drop inside the client area reaches the handler, which gets the whole message and so
    // the list of files as well.
    if (OnDropFiles && InClient(p)) OnDropFiles(m, p);
}

void TResTree::WMRelayout(TMessage&)
{
    // Answers the message that Detach posts. When several rows go at once, each message just
    // repeats the layout.
    if (!m_destroying) Relayout();
}

} // namespace lx
