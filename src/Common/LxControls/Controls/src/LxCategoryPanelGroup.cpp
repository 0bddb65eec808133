/*
 * Builds a vertical stack of collapsible panels inside a scrolling group. A panel draws its header
 * in its own non-client area, while controls put on it live on a client-aligned surface that is
 * hidden on collapse. Clicks and keys change a panel's collapsed flag and then its height. Height
 * changes made by the code go through ForceHeight, which recalculates the frame and asks the group
 * to stack the panels again. The group owns the shared look (header height, colours, font, skin
 * name) and either scrolls the stack or keeps one panel open that fills the leftover height.
 */
#include "LxControls/LxCategoryPanelGroup.h"

#include <algorithm>

#include "ControlDraw.h"
#include "LxControls/LxEdits.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

const EnumInfo CategoryPanelModeInfo{u"TCategoryPanelMode", {u"cpmStandard", u"cpmShowOnePanel"}};
const EnumInfo HeaderStyleInfo{u"THeaderStyle", {u"hsGradient", u"hsImage", u"hsThemed"}};
const EnumInfo GradientDirectionInfo{u"TGradientDirection", {u"gdHorizontal", u"gdVertical"}};

namespace {

// The parts of the header item, by index.
enum THeaderPart {
    // These values index m_parts directly and slot 0 stays unused. The bound of 8 in
    // LookUpHeaderParts and HeaderPart has to grow together with this list.
    hpExpandedHeader = 1,
    hpCollapsedHeader = 2,
    hpBody = 3,
    hpStrip = 4,
    hpExpandedChevron = 5,
    hpCollapsedChevron = 6,
    hpCustomButton = 7
};

constexpr UINT WM_CUSTOMBUTTONCLICK = WM_USER + 1;
constexpr int kChevronSize = 16;

// Left edge of something `width` wide in a header `total` wide, by alignment
// (left and right swap for right-to-left reading, which this platform has not).
int AlignedLeft(TAlignment alignment, int total, int width)
{
    // Left and right keep a margin of 4 pixels. For a 16 pixel chevron in a header 200 wide, the
    // right edge gives 180, the centre 92 and the left 4.
    switch (alignment) {
    case vcl::taRightJustify: return total - width - 4;
    case vcl::taCenter: return (total - width) / 2;
    default: return 4;
    }
}

COLORREF Mix(COLORREF a, COLORREF b, int step, int steps)
{
    // The bytes are promoted to int, so falling channels work too: from 200 to 100 at step 1 of 2
    // gives 150. Step 0 yields a and step == steps yields b. The max keeps a gradient one line
    // thick, where steps is 0, from dividing by zero.
    auto channel = [&](BYTE x, BYTE y) { return static_cast<BYTE>(x + (y - x) * step / std::max(1, steps)); };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

void FillGradient(TCanvas* canvas, const RECT& rect, TColor from, TColor to, TGradientDirection direction)
{
    // System colours have to be resolved to real RGB values first, because Mix splits them into
    // channels.
    const COLORREF a = ColorToRGB(from), b = ColorToRGB(to);
    const bool vertical = direction == gdVertical;
    const int steps = vertical ? rect.bottom - rect.top : rect.right - rect.left;
    canvas->Brush()->SetStyle(bsSolid);
    for (int i = 0; i < steps; ++i) {
        // Dividing by steps - 1 makes the last line exactly the end colour: 30 lines run from i =
        // 0, pure a, to i = 29, pure b. An empty rectangle draws nothing.
        canvas->Brush()->SetColor(static_cast<TColor>(Mix(a, b, i, steps - 1)));
        canvas->FillRect(vertical ? RECT{rect.left, rect.top + i, rect.right, rect.top + i + 1}
                                  : RECT{rect.left + i, rect.top, rect.left + i + 1, rect.bottom});
    }
}

// A two-pixel chevron three pixels deep at (x, y): direction 0 left, 1 right, 3 down.
void DrawClassicChevron(TCanvas* canvas, int x, int y, int direction, TColor colour)
{
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetColor(colour);
    // The shape is drawn twice, shifted by one pixel, to get its thickness. GDI leaves the last
    // pixel of a polyline undrawn, so the end points lie one step too far: pointing down, the
    // right arm is aimed at (x + 7, y - 1) but its last visible pixel is (x + 6, y), level with
    // the left one.
    for (int line = 0; line < 2; ++line) {
        std::vector<POINT> points;
        switch (direction) {
        case 3: points = {{x, y + line}, {x + 3, y + 3 + line}, {x + 7, y - 1 + line}}; break;
        case 0: points = {{x + 3 + line, y}, {x + line, y + 3}, {x + 4 + line, y + 7}}; break;
        default: points = {{x + line, y}, {x + 3 + line, y + 3}, {x - 1 + line, y + 7}}; break;
        }
        canvas->Polyline(points);
    }
}

} // namespace

// ---------------------------------------------------------------- surface

TClass& TLxCategoryPanelSurface::Class()
{
    static TClass cls(u"TLxCategoryPanelSurface", &TLxPanel::Class());
    return cls;
}

TLxCategoryPanelSurface::TLxCategoryPanelSurface(TComponent* owner) : TLxPanel(owner)
{
    ControlStyle |= csParentBackground;
    SetAlign(alClient);
}

// ---------------------------------------------------------------- TLxCustomCategoryPanel

// The published classes chain to the custom control, not to the panel: the
// header's item is published as SkinName, while the body keeps the panel's
// own item.
TClass& TLxCustomCategoryPanel::Class()
{
    static TClass cls(u"TLxCustomCategoryPanel", &TCustomControl::Class());
    return cls;
}

TLxCustomCategoryPanel::TLxCustomCategoryPanel(TComponent* owner) : TLxPanel(owner)
{
    SetBounds(0, 0, 185, kDefaultExpandedHeight);
    SetColor(clWindow);
    // m_surface is assigned before SetParent is called, because the CM_CONTROLCHANGE branch of
    // WndProc compares against it. Otherwise the surface would not be recognised there as the one
    // control that belongs directly on the panel.
    m_surface = new TLxCategoryPanelSurface(this);
    m_surface->SetParent(this);
    LookUpHeaderParts();
}

TLxCustomCategoryPanel::~TLxCustomCategoryPanel()
{
    // The group keeps plain pointers to its panels, so the panel has to take itself out of the
    // list before it goes away.
    if (m_group) m_group->RemovePanel(this);
    m_group = nullptr;
}

void TLxCustomCategoryPanel::LookUpHeaderParts()
{
    // An unknown skin item leaves all parts null, and the drawing methods then use their unskinned
    // fallbacks. The generation is remembered so that HeaderPart can tell when these pointers are
    // out of date.
    TSkinItem* item = SkinEngine()->GetItem(m_headerSkinName);
    for (int i = 1; i < 8; ++i) m_parts[i] = item ? item->GetPartByIndex(i) : nullptr;
    m_partsGeneration = SkinEngine()->Generation();
}

TSkinItemPart* TLxCustomCategoryPanel::HeaderPart(int index)
{
    // The cached pointers count only for the skin generation they were read from, so they are
    // looked up again before use when the engine has moved on. Callers must accept null, both for
    // a missing part and for an index out of range.
    if (m_partsGeneration != SkinEngine()->Generation()) LookUpHeaderParts();
    return index > 0 && index < 8 ? m_parts[index] : nullptr;
}

void TLxCustomCategoryPanel::SetHeaderSkinName(const String& name)
{
    m_headerSkinName = name;
    LookUpHeaderParts();
    if (HandleAllocated())
        RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

int TLxCustomCategoryPanel::HeaderHeight() const
{
    // A panel without a group has no header at all, so its client area covers the whole window.
    return m_group ? m_group->HeaderHeight() : 0;
}

void TLxCustomCategoryPanel::FrameChanged()
{
    // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE even though size and position stay the
    // same. Without it the client area would keep the old header height after a collapse, an
    // expand or a change of group.
    if (HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLxCustomCategoryPanel::ForceHeight(int height)
{
    // The flag lets SetBounds accept a height it would refuse from outside, such as any new height
    // on a collapsed panel. The group is laid out afterwards, since the panels below have to move.
    m_inProgress = true;
    SetHeight(height);
    m_inProgress = false;
    FrameChanged();
    if (m_group) m_group->LayoutPanels();
}

void TLxCustomCategoryPanel::SetBounds(int left, int top, int width, int height)
{
    const bool loading = (ComponentState() & csLoading) != 0;
    // A collapsed panel refuses a new height unless it is loading or ForceHeight is at work, and
    // an expanded one refuses to get lower than its header. Only the height is dropped: with a
    // header of 30, a request for height 20 still moves the panel and sets its width. An unchanged
    // height passes, which LayoutPanels relies on.
    const bool accepted = m_inProgress || height == Height() || ((!m_collapsed || loading) && height >= HeaderHeight());
    TLxPanel::SetBounds(left, top, width, accepted ? height : Height());
}

void TLxCustomCategoryPanel::Collapse()
{
    if (m_collapsed) return;
    // The surface is hidden and loses its client alignment before the panel shrinks, so that it
    // and the controls on it are not resized along with the vanishing client area.
    m_surface->Hide();
    m_surface->SetAlign(alNone);
    // The flag has to be set before ForceHeight, because WM_NCCALCSIZE and the header painting
    // read it. The current height is saved before it is overwritten, since Expand returns to it.
    m_collapsed = true;
    m_expandedHeight = Height();
    ForceHeight(CollapsedHeight());
    if (OnCollapse) OnCollapse(this);
}

void TLxCustomCategoryPanel::Expand()
{
    if (!m_collapsed) return;
    // Reverses Collapse: the surface is aligned and shown first and then grows with the panel.
    // Scrolling comes after ForceHeight, because ScrollInView needs the new height and the
    // finished layout.
    m_surface->SetAlign(alClient);
    m_surface->Show();
    m_collapsed = false;
    ForceHeight(m_expandedHeight);
    if (m_group) m_group->ScrollInView(this);
    if (OnExpand) OnExpand(this);
}

void TLxCustomCategoryPanel::Toggle()
{
    m_collapsed ? Expand() : Collapse();
}

void TLxCustomCategoryPanel::SetCollapsed(bool on)
{
    if (on == m_collapsed) return;
    // While a form is loading only the flag is stored, as the height and the group's settings may
    // not be complete yet. Loaded does the real collapsing, without firing OnCollapse.
    if (ComponentState() & csLoading)
        m_collapsed = on;
    else
        on ? Collapse() : Expand();
}

void TLxCustomCategoryPanel::SetCaptionAlignment(TAlignment a)
{
    m_captionAlignment = a;
    RepaintHeader();
}

void TLxCustomCategoryPanel::SetCollapsedPanelHeight(int height)
{
    if (height == m_collapsedPanelHeight) return;
    m_collapsedPanelHeight = height;
    // Only a collapsed panel changes its height here. An expanded one uses the value at its next
    // collapse.
    if (m_collapsed && !(ComponentState() & csLoading)) ForceHeight(CollapsedHeight());
}

void TLxCustomCategoryPanel::Loaded()
{
    TLxPanel::Loaded();
    LookUpHeaderParts();
    // Collapse cannot be used here, as the flag is already set and it would return at once. It
    // would also replace m_expandedHeight, which by now may hold the value read from the form
    // file.
    if (m_collapsed) {
        m_surface->Hide();
        m_surface->SetAlign(alNone);
        ForceHeight(CollapsedHeight());
    }
}

void TLxCustomCategoryPanel::SetParent(TWinControl* parent)
{
    // A null parent is allowed and takes the panel out of its group. Any parent other than a group
    // is refused, except while the panel is being destroyed.
    auto* group = dynamic_cast<TLxCustomCategoryPanelGroup*>(parent);
    if (parent && !group && !(ComponentState() & csDestroying))
        throw EInvalidOperation(u"CategoryPanel must have a CategoryPanelGroup as its parent");
    // The old group is left before the parent changes and the new one is joined after, so AddPanel
    // lays out a panel that is already its child. The comparison with m_group keeps a panel from
    // being listed twice.
    if (m_group && m_group != group) m_group->RemovePanel(this);
    TLxPanel::SetParent(parent);
    if (group && m_group != group) group->AddPanel(this);
}

// The children live on the surface: form files list them as the panel's.
void TLxCustomCategoryPanel::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    m_surface->GetChildren(proc, root);
}

TComponent* TLxCustomCategoryPanel::GetChildParent()
{
    // Controls read from a form file get this as their parent, which matches GetChildren listing
    // the surface's children as the panel's.
    return m_surface;
}

// A collapsed panel stores the height it opens to, when not the default.
void TLxCustomCategoryPanel::DefineProperties(TFiler* filer)
{
    // An expanded panel need not store the value, because Collapse takes it afresh from the
    // current height.
    TLxPanel::DefineProperties(filer);
    filer->DefineProperty(
        u"ExpandedHeight", [this](TReader* r) { m_expandedHeight = static_cast<int>(r->ReadInteger()); },
        [this](TWriter* w) { w->WriteInteger(m_expandedHeight); },
        m_collapsed && m_expandedHeight != kDefaultExpandedHeight);
}

// ---- header ----

RECT TLxCustomCategoryPanel::ChevronRect()
{
    // The box is at least kChevronSize square and grows with the skin's picture. State 0 is used
    // for measuring whatever the header state, so the box does not jump on hover.
    int w = kChevronSize, h = kChevronSize;
    if (TSkinItemPart* part = HeaderPart(m_collapsed ? hpCollapsedChevron : hpExpandedChevron))
        if (TSkinItemState* state = part->GetState(0)) {
            w = std::max(w, state->GetWidth());
            h = std::max(h, state->GetHeight());
        }
    const TAlignment alignment = m_group ? m_group->ChevronAlignment() : vcl::taLeftJustify;
    const int left = AlignedLeft(alignment, Width(), w);
    // With a header of 30 and a box 16 high, top is (30 - 16) / 2 - 1 = 6 and the bottom is 22.
    const int top = (HeaderHeight() - h) / 2 - 1;
    return RECT{left, top, left + w, top + h};
}

RECT TLxCustomCategoryPanel::CaptionRect()
{
    // The chevron's width plus 8 is kept free on both sides, whichever side the chevron is on, so
    // a centred caption stays in the middle of the header. At width 200 and chevron 16 the caption
    // runs from 24 to 176.
    const int chevron = ChevronRect().right - ChevronRect().left;
    return RECT{chevron + 8, 0, Width() - chevron - 8, HeaderHeight() - 1};
}

RECT TLxCustomCategoryPanel::CustomButtonRect()
{
    TSkinItemPart* part = HeaderPart(hpCustomButton);
    TSkinItemState* state = part ? part->GetState(0) : nullptr;
    // Without a skin part there is no custom button. The empty rectangle contains no point, so
    // OverCustomButton then returns false and clicks go to the header.
    if (!state) return RECT{};
    const int w = state->GetWidth(), h = state->GetHeight();
    const int left = AlignedLeft(m_group ? m_group->CustomBtnAlignment() : vcl::taRightJustify, Width(), w);
    const int top = (HeaderHeight() - h) / 2 + 1;
    return RECT{left, top, left + w, top + h};
}

void TLxCustomCategoryPanel::RepaintHeader()
{
    // RDW_FRAME is needed because the header lies outside the client area, which a plain
    // invalidation would not reach. RDW_UPDATENOW shows the new state at once.
    if (HandleAllocated() && !(ComponentState() & csLoading))
        RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

void TLxCustomCategoryPanel::DrawHeaderBackground(TCanvas* canvas, const RECT& header)
{
    // The skin comes first, then the group's image if the style asks for it and a picture is set,
    // then the gradient.
    TSkinItemPart* part = HeaderPart(m_collapsed ? hpCollapsedHeader : hpExpandedHeader);
    if (TSkinItemState* state = part ? part->GetState(m_headerState) : nullptr) {
        canvas->Brush()->SetStyle(bsSolid);
        // The group's colour is laid down first, so that it shows wherever the skin's picture
        // leaves pixels uncovered.
        canvas->Brush()->SetColor(m_group ? m_group->Color() : Color());
        canvas->FillRect(header);
        state->Draw(canvas, header);
        return;
    }
    if (m_group && m_group->HeaderStyle() == hsImage && m_group->HeaderImage()->Graphic()) {
        canvas->StretchDraw(header, m_group->HeaderImage()->Graphic());
        return;
    }
    // There are no visual styles here: the themed look falls back to the gradient.
    FillGradient(canvas, header, m_group ? m_group->GradientBaseColor() : 0xF0F0F0,
                 m_group ? m_group->GradientColor() : 0xC0C0C0, m_group ? m_group->GradientDirection() : gdVertical);
}

void TLxCustomCategoryPanel::DrawChevron(TCanvas* canvas)
{
    const RECT chevron = ChevronRect();
    TSkinItemPart* part = HeaderPart(m_collapsed ? hpCollapsedChevron : hpExpandedChevron);
    if (TSkinItemState* state = part ? part->GetState(m_headerState) : nullptr) {
        DrawStateCentred(canvas, state, chevron);
        return;
    }
    const TAlignment alignment = m_group ? m_group->ChevronAlignment() : vcl::taLeftJustify;
    // Centres a shape about 6 pixels across in the chevron box. With the box from 4 to 20 and a
    // header of 30, x is 9 and y is 12.
    int x = chevron.left + (chevron.right - chevron.left - 6) / 2, y = (HeaderHeight() - 6) / 2;
    int direction = 3;
    if (m_collapsed) {
        x += 2;
        // A collapsed panel's chevron points into the header: to the left when it stands at the
        // right edge, otherwise to the right. An expanded panel's points down.
        direction = alignment == vcl::taRightJustify ? 0 : 1;
    } else {
        y += 2;
    }
    const TColor colour = !m_group                    ? clBlack
                          : m_headerState == hsNormal ? m_group->ChevronColor()
                                                      : m_group->ChevronHotColor();
    DrawClassicChevron(canvas, x, y - 2, direction, colour);
}

void TLxCustomCategoryPanel::DrawCustomButton(TCanvas* canvas)
{
    TSkinItemPart* part = HeaderPart(hpCustomButton);
    // The button follows the header's hot or pressed state only while the mouse is over it.
    // Otherwise it is drawn normal, even if the rest of the header is hot.
    if (TSkinItemState* state = part ? part->GetState(m_overCustomButton ? m_headerState : hsNormal) : nullptr)
        state->Draw(canvas, CustomButtonRect());
}

void TLxCustomCategoryPanel::DrawCaption(TCanvas* canvas)
{
    // The group's font is set first and the skin's font settings are applied on top, so the skin
    // wins. State 0 is used throughout, so hovering does not change the text.
    if (m_group) canvas->SetFont(m_group->HeaderFont());
    TSkinItemPart* part = HeaderPart(m_collapsed ? hpCollapsedHeader : hpExpandedHeader);
    if (TSkinItemState* state = part ? part->GetState(0) : nullptr) state->Font.ApplyToFont(canvas->Font());
    RECT caption = CaptionRect();
    CanvasDrawText(canvas, Caption(), caption,
                   DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | AlignmentFlag(m_captionAlignment));
    if (Focused()) DrawFocusRectOnCanvas(canvas, RECT{2, 2, Width() - 4, HeaderHeight() - 3});
}

void TLxCustomCategoryPanel::DrawCollapsedStrip(TCanvas* canvas)
{
    // The strip fills the space between the header and the collapsed height, which exists only
    // while the panel is collapsed.
    const RECT strip{0, HeaderHeight(), Width(), CollapsedHeight()};
    canvas->Brush()->SetStyle(bsSolid);
    TSkinItemPart* part = HeaderPart(hpStrip);
    if (TSkinItemState* state = part ? part->GetState(m_headerState) : nullptr) {
        canvas->Brush()->SetColor(m_group ? m_group->Color() : Color());
        canvas->FillRect(strip);
        state->Draw(canvas, strip);
        return;
    }
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(strip);
    // Without a skin the strip gets two lines, a light one above a dark one, inset by 5 pixels.
    // With a header of 30 they lie in rows 32 and 33.
    const int y = HeaderHeight() + 2;
    canvas->Brush()->SetColor(clBtnHighlight);
    canvas->FillRect(RECT{5, y, Width() - 5, y + 1});
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FillRect(RECT{5, y + 1, Width() - 5, y + 2});
}

// The header (and the strip below a collapsed one), drawn into a bitmap and
// copied into the non-client area at once.
void TLxCustomCategoryPanel::PaintHeader(HDC dc)
{
    const int height = m_collapsed ? CollapsedHeight() : HeaderHeight();
    if (height <= 0 || Width() <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, Width(), height);
    HGDIOBJ old = SelectObject(mem, bitmap);
    TCanvas canvas;
    canvas.SetHandle(mem);
    // The background has to come first, as the chevron, the button and the caption are drawn over
    // it.
    const RECT header{0, 0, Width(), HeaderHeight()};
    DrawHeaderBackground(&canvas, header);
    DrawChevron(&canvas);
    DrawCustomButton(&canvas);
    DrawCaption(&canvas);
    if (m_collapsed) DrawCollapsedStrip(&canvas);
    // The canvas gives up the DC before it is deleted. The old bitmap is selected back in below,
    // because GDI does not delete a bitmap that is still selected into a DC.
    canvas.SetHandle(nullptr);
    BitBlt(dc, 0, 0, Width(), height, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

// ---- mouse and keys ----

POINT TLxCustomCategoryPanel::WindowPoint(LPARAM screen)
{
    // The macros keep the sign, which matters for screen positions left of or above the primary
    // monitor. Window coordinates are used because the header lies above the client origin.
    POINT p{GET_X_LPARAM(screen), GET_Y_LPARAM(screen)};
    ScreenToWindowPoint(Handle(), p);
    return p;
}

bool TLxCustomCategoryPanel::OverHeader(POINT p)
{
    // On a collapsed panel the strip below the header counts as part of it and reacts to the mouse
    // in the same way.
    return p.x >= 0 && p.x < Width() && p.y >= 0 && p.y < (m_collapsed ? CollapsedHeight() : HeaderHeight());
}

bool TLxCustomCategoryPanel::OverCustomButton(POINT p)
{
    const RECT button = CustomButtonRect();
    return PtInRect(&button, p) != FALSE;
}

void TLxCustomCategoryPanel::SetHeaderState(THeaderState state)
{
    // Mouse moves arrive in quick succession, so only a real change of state repaints the header.
    if (m_headerState == state) return;
    m_headerState = state;
    RepaintHeader();
}

void TLxCustomCategoryPanel::HeaderMouseUp()
{
    // In standard mode, or without a group, a click simply toggles the panel. With one panel shown
    // at a time, clicking a collapsed panel opens it and closes the others.
    if (!m_group || m_group->CategoryPanelMode() == cpmStandard) {
        SetHeaderState(hsHot);
        Toggle();
    } else if (m_collapsed) {
        SetHeaderState(hsHot);
        m_group->OpenOnly(this);
    } else {
        // Clicking the open panel has to open another one in its place: the one before it, or the
        // second if it is the first. With panel 2 open that is panel 1, with panel 0 open it is
        // also panel 1. A single panel stays open.
        const int index = m_group->IndexOf(this);
        if (index == 0 && m_group->PanelCount() < 2) {
            SetHeaderState(hsNormal);
            RepaintHeader();
        } else {
            SetHeaderState(hsHot);
            m_group->OpenOnly(m_group->Panels(index == 0 ? 1 : index - 1));
        }
    }
    // The posted WM_SIZE makes the group repaint the headers and lay out its panels once more
    // after this message has been dealt with.
    if (m_group && m_group->HandleAllocated())
        PostMessageW(m_group->Handle(), WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(m_group->ClientWidth(), m_group->ClientHeight()));
    m_overCustomButton = true;
}

bool TLxCustomCategoryPanel::KeyDown(WORD& key, TShiftState shift)
{
    // The inherited handling goes first and may consume the key. Left and right are consumed even
    // if the panel is already in the wanted state, where Collapse and Expand do nothing.
    if (TLxPanel::KeyDown(key, shift)) return true;
    switch (key) {
    case VK_RETURN:
    case VK_SPACE: Toggle(); return true;
    case VK_LEFT: Collapse(); return true;
    case VK_RIGHT: Expand(); return true;
    default: return false;
    }
}

void TLxCustomCategoryPanel::EraseBody(TMessage& m)
{
    TSkinItemPart* part = HeaderPart(hpBody);
    TSkinItemState* state = part ? part->GetState(0) : nullptr;
    // The skinned body needs both a body part and a group, since the group supplies the colour
    // beneath it. Otherwise the inherited painting is used.
    if (!state || !m_group) {
        TLxPanel::WndProc(m);
        return;
    }
    TCanvas canvas;
    canvas.SetHandle(reinterpret_cast<HDC>(m.WParam));
    const RECT client = ClientRect();
    canvas.Brush()->SetColor(m_group->Color());
    canvas.FillRect(client);
    state->Draw(&canvas, client);
    canvas.SetHandle(nullptr);
    // A nonzero result tells Windows that the background has been erased.
    m.Result = 1;
}

void TLxCustomCategoryPanel::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_NCCALCSIZE: {
        // WParam decides whether LParam points to an NCCALCSIZE_PARAMS or to a plain RECT. The
        // header is taken off the top and nothing off the other sides: a window from 100 to 300
        // with a header of 30 gets a client area from 130 to 300. The min keeps the top from
        // passing the bottom.
        RECT* client = m.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                                : reinterpret_cast<RECT*>(m.LParam);
        if (client)
            client->top = std::min<LONG>(client->bottom,
                                         client->top + (m_collapsed ? CollapsedHeight() : HeaderHeight()));
        m.Result = 0;
        return;
    }
    case WM_NCPAINT: {
        // The window DC covers the non-client area, which a client DC would not. The update region
        // in WParam is ignored and the whole header is drawn, so the group can send this message
        // directly.
        HDC dc = GetWindowDC(Handle());
        PaintHeader(dc);
        ReleaseDC(Handle(), dc);
        m.Result = 0;
        return;
    }
    case WM_NCHITTEST:
        if (OverHeader(WindowPoint(m.LParam))) {
            // HTOBJECT makes Windows deliver mouse input over the header as WM_NC messages,
            // without the moving or sizing a caption or border code would start.
            m.Result = HTOBJECT;
            return;
        }
        break;
    case WM_NCMOUSEMOVE: {
        const POINT p = WindowPoint(m.LParam);
        m_overCustomButton = OverCustomButton(p);
        // A tracking request yields a single WM_NCMOUSELEAVE, so m_tracking is cleared there and a
        // new request is made on the next move.
        if (!m_tracking) {
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_NONCLIENT | TME_LEAVE;
            track.hwndTrack = Handle();
            TrackMouseEvent(&track);
            m_tracking = true;
        }
        // A pressed header stays pressed while the mouse moves, until the button is released or
        // the mouse leaves.
        if (m_headerState != hsPressed) SetHeaderState(hsHot);
        return;
    }
    case WM_NCLBUTTONDOWN:
    // The second press of a fast double click arrives as this message instead of WM_NCLBUTTONDOWN.
    // Treating both alike shows that press too.
    case WM_NCLBUTTONDBLCLK:
        m_overCustomButton = OverCustomButton(WindowPoint(m.LParam));
        SetHeaderState(hsPressed);
        if (!m_overCustomButton && TabStop() && CanFocus()) SetFocus();
        return;
    case WM_NCLBUTTONUP:
        if (OverCustomButton(WindowPoint(m.LParam))) {
            SetHeaderState(hsNormal);
            // The click is posted rather than raised here, so that OnCustomBtnOnClick runs only
            // after the mouse message has been finished.
            PostMessageW(Handle(), WM_CUSTOMBUTTONCLICK, 0, 0);
            return;
        }
        HeaderMouseUp();
        return;
    case WM_NCMOUSELEAVE:
        m_tracking = false;
        SetHeaderState(hsNormal);
        return;
    case WM_CUSTOMBUTTONCLICK:
        if (OnCustomBtnOnClick) OnCustomBtnOnClick(this);
        return;
    case WM_ERASEBKGND: EraseBody(m); return;
    case WM_SETFOCUS:
        // Brings a panel into view when it receives the focus, for example by the Tab key. The
        // header is repainted afterwards because DrawCaption draws the focus rectangle there.
        if (m_group) m_group->ScrollInView(this);
        TLxPanel::WndProc(m);
        RepaintHeader();
        return;
    case WM_KILLFOCUS:
    case CM_TEXTCHANGED:
        TLxPanel::WndProc(m);
        RepaintHeader();
        return;
    case CM_COLORCHANGED:
        TLxPanel::WndProc(m);
        if (HandleAllocated()) RecreateWnd();
        return;
    // A nonzero LParam means the control is being inserted, zero that it is being removed. The
    // surface itself is left out, as it would otherwise become its own parent. The check for null
    // covers messages that arrive before the constructor has created it.
    case CM_CONTROLCHANGE:
        // A control put on the panel goes onto its surface.
        if (m.LParam && m_surface && reinterpret_cast<TControl*>(m.WParam) != m_surface) {
            reinterpret_cast<TControl*>(m.WParam)->SetParent(m_surface);
            return;
        }
        break;
    case CM_SKINCHANGED:
        TLxPanel::WndProc(m);
        // The parts are looked up again before the header is repainted, so that it is drawn with
        // the new skin.
        LookUpHeaderParts();
        RepaintHeader();
        return;
    default: break;
    }
    TLxPanel::WndProc(m);
}

TClass& TLxCategoryPanel::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxCategoryPanel", &TLxCustomCategoryPanel::Class(),
                 [](TComponent* o) { return new TLxCategoryPanel(o); });
        using T = TLxCategoryPanel;
        // These names are the ones form files use, so renaming one breaks the forms that contain
        // it. SkinName stands for the header's skin item here.
        Publisher<T>(c)
            .Boolean(u"Collapsed", &T::Collapsed, &T::SetCollapsed)
            .Enum(u"CaptionAlignment", AlignmentInfo, &T::CaptionAlignment, &T::SetCaptionAlignment)
            .Integer(u"CollapsedPanelHeight", &T::CollapsedPanelHeight, &T::SetCollapsedPanelHeight)
            .Integer(u"CollapsedImageIndex", &T::CollapsedImageIndex, &T::SetCollapsedImageIndex)
            .Integer(u"CollapsedHotImageIndex", &T::CollapsedHotImageIndex, &T::SetCollapsedHotImageIndex)
            .Integer(u"CollapsedPressedImageIndex", &T::CollapsedPressedImageIndex, &T::SetCollapsedPressedImageIndex)
            .Integer(u"ExpandedImageIndex", &T::ExpandedImageIndex, &T::SetExpandedImageIndex)
            .Integer(u"ExpandedHotImageIndex", &T::ExpandedHotImageIndex, &T::SetExpandedHotImageIndex)
            .Integer(u"ExpandedPressedImageIndex", &T::ExpandedPressedImageIndex, &T::SetExpandedPressedImageIndex)
            .Str(u"SkinName", &T::HeaderSkinName, &T::SetHeaderSkinName)
            .Method(u"OnCollapse", &T::OnCollapse)
            .Method(u"OnExpand", &T::OnExpand)
            .Method(u"OnCustomBtnOnClick", &T::OnCustomBtnOnClick);
        return c;
    }();
    return cls;
}

// ---------------------------------------------------------------- TLxCustomCategoryPanelGroup

TClass& TLxCustomCategoryPanelGroup::Class()
{
    static TClass cls(u"TLxCustomCategoryPanelGroup", &TScrollingWinControl::Class());
    return cls;
}

TLxCustomCategoryPanelGroup::TLxCustomCategoryPanelGroup(TComponent* owner)
    : TScrollingWinControl(owner), m_scrollBar(std::make_unique<TNCScrollBar>(this, SkinEngine())),
      m_headerFont(std::make_unique<TFont>()), m_headerImage(std::make_unique<TPicture>())
{
    // Form files name the panels by class.
    RegisterClass(TLxCategoryPanel::Class());
    ControlStyle |= csAcceptsControls;
    SetAlign(alLeft);
    SetColor(0xA4A0A0); // clMedGray
    SetBounds(0, 0, 200, 350);
    // The header font starts as a copy of the group's own font. OnChange is attached only
    // afterwards, and from then on any change to the font repaints the headers.
    m_headerFont->Assign(Font());
    m_headerFont->OnChange = [this](TObject*) { RepaintHeaders(); };
}

TLxCustomCategoryPanelGroup::~TLxCustomCategoryPanelGroup()
{
    m_scrollBar.reset();
    // Panels can outlive this destructor body. With their back pointer cleared they do not call
    // RemovePanel on a group that is already gone.
    for (TLxCustomCategoryPanel* panel : m_panels) panel->m_group = nullptr;
    m_panels.clear();
}

int TLxCustomCategoryPanelGroup::IndexOf(const TLxCustomCategoryPanel* panel) const
{
    auto it = std::find(m_panels.begin(), m_panels.end(), panel);
    return it == m_panels.end() ? -1 : static_cast<int>(it - m_panels.begin());
}

void TLxCustomCategoryPanelGroup::AddPanel(TLxCustomCategoryPanel* panel)
{
    // m_group has to be set before FrameChanged, because the panel takes its header height from
    // it. The group's settings replace the panel's own and are written straight to the fields, so
    // the layout runs once at the end instead of after each setter.
    panel->m_group = this;
    m_panels.push_back(panel);
    panel->m_captionAlignment = m_captionAlignment;
    panel->m_collapsedPanelHeight = m_collapsedPanelHeight;
    panel->m_headerSkinName = m_skinName;
    panel->LookUpHeaderParts();
    panel->FrameChanged();
    LayoutPanels();
    if (!(ComponentState() & csLoading)) ScrollInView(panel);
}

void TLxCustomCategoryPanelGroup::RemovePanel(TLxCustomCategoryPanel* panel)
{
    m_panels.erase(std::remove(m_panels.begin(), m_panels.end(), panel), m_panels.end());
    panel->m_group = nullptr;
    // A group that is being destroyed does not lay out its remaining panels.
    if (!(ComponentState() & csDestroying)) LayoutPanels();
}

void TLxCustomCategoryPanelGroup::LayoutPanels()
{
    const int position = VertScrollBar()->Position();
    const int width = HandleAllocated() ? ClientWidth() : Width();
    // Positions are relative to the scrolled view. At scroll position 50, panels 30, 200 and 100
    // high get the tops -50, -20 and 180 and end at 280. Adding the position back gives the range
    // 330, the full height of the stack.
    int top = -position;
    for (TLxCustomCategoryPanel* panel : m_panels) {
        panel->SetBounds(0, top, width, panel->Height());
        top += panel->Height();
    }
    VertScrollBar()->SetRange(top + position);
}

void TLxCustomCategoryPanelGroup::ScrollInView(TLxCustomCategoryPanel* panel)
{
    if (!HandleAllocated() || m_mode == cpmShowOnePanel) return;
    const int page = ClientHeight();
    const int position = VertScrollBar()->Position();
    // Works in unscrolled coordinates. With a page of 300 at position 100, a panel from 350 to 550
    // ends below 400, so the position becomes 250. A panel taller than the page is aligned by its
    // top instead, which is what the min is for.
    const int top = panel->Top() + position, bottom = top + panel->Height();
    if (top < position)
        VertScrollBar()->SetPosition(top);
    else if (bottom > position + page)
        VertScrollBar()->SetPosition(std::min(top, bottom - page));
}

void TLxCustomCategoryPanelGroup::CollapseAll()
{
    // Goes through a copy of the list, since an OnCollapse handler may add or remove panels and so
    // invalidate the iterators of m_panels.
    for (TLxCustomCategoryPanel* panel : std::vector<TLxCustomCategoryPanel*>(m_panels)) panel->Collapse();
}

void TLxCustomCategoryPanelGroup::ExpandAll()
{
    for (TLxCustomCategoryPanel* panel : std::vector<TLxCustomCategoryPanel*>(m_panels)) panel->Expand();
}

void TLxCustomCategoryPanelGroup::OpenOnly(TLxCustomCategoryPanel* open)
{
    // Expand restores the panel's remembered height, and Arrange then replaces it with the height
    // the collapsed panels leave free.
    CollapseAll();
    open->Expand();
    Arrange();
}

void TLxCustomCategoryPanelGroup::Arrange()
{
    TLxCustomCategoryPanel* open = nullptr;
    // The first expanded panel stays open and later ones are collapsed. If none is open the first
    // in the list is expanded, so one panel is open whenever there are any.
    for (TLxCustomCategoryPanel* panel : std::vector<TLxCustomCategoryPanel*>(m_panels)) {
        if (panel->Collapsed()) continue;
        if (open)
            panel->Collapse();
        else
            open = panel;
    }
    if (!open && !m_panels.empty()) {
        open = m_panels.front();
        open->Expand();
    }
    if (open) {
        int others = 0;
        for (TLxCustomCategoryPanel* panel : m_panels)
            if (panel != open) others += panel->Height();
        const int client = HandleAllocated() ? ClientHeight() : Height();
        // The open panel gets what the others leave over: in a client area of 400 with two
        // collapsed panels of 35 it becomes 330 high. If the others need more than there is, it
        // keeps at least its header.
        open->ForceHeight(std::max(open->HeaderHeight(), client - others));
    }
    LayoutPanels();
}

void TLxCustomCategoryPanelGroup::RepaintHeaders()
{
    for (TLxCustomCategoryPanel* panel : m_panels) panel->RepaintHeader();
}

void TLxCustomCategoryPanelGroup::SetCategoryPanelMode(TCategoryPanelMode mode)
{
    if (mode == m_mode) return;
    m_mode = mode;
    VertScrollBar()->Visible = mode == cpmStandard;
    if (mode == cpmShowOnePanel) {
        // LayoutPanels starts at minus the scroll position, so the position has to be back at 0
        // before the panels are arranged to fill the view without a scroll bar.
        VertScrollBar()->SetPosition(0);
        Arrange();
    } else {
        LayoutPanels();
    }
    Invalidate();
}

void TLxCustomCategoryPanelGroup::SetCaptionAlignment(TAlignment a)
{
    m_captionAlignment = a;
    // Overwrites alignments set on single panels.
    for (TLxCustomCategoryPanel* panel : m_panels) panel->SetCaptionAlignment(a);
}

void TLxCustomCategoryPanelGroup::SetHeaderFont(TFont* font)
{
    // No repaint is needed here, because the font's OnChange handler does it.
    m_headerFont->Assign(font);
}

void TLxCustomCategoryPanelGroup::SetHeaderImage(TPicture* picture)
{
    m_headerImage->Assign(picture);
    if (!(ComponentState() & csLoading)) RepaintHeaders();
}

// Every panel keeps its body: its height changes by the difference.
void TLxCustomCategoryPanelGroup::SetHeaderHeight(int height)
{
    if (height == m_headerHeight) return;
    // From 30 to 40 the difference is 10: a panel 200 high becomes 210 and keeps its body of 170.
    // The new height is stored before the loop, as the panels read it while they resize. The
    // remembered height of collapsed panels grows too, so they open with their body unchanged.
    const int difference = height - m_headerHeight;
    m_headerHeight = height;
    for (TLxCustomCategoryPanel* panel : m_panels) {
        panel->m_expandedHeight += difference;
        panel->ForceHeight(panel->Height() + difference);
    }
    if (m_mode == cpmShowOnePanel) Arrange();
}

void TLxCustomCategoryPanelGroup::SetCollapsedPanelHeight(int height)
{
    if (height == m_collapsedPanelHeight) return;
    m_collapsedPanelHeight = height;
    for (TLxCustomCategoryPanel* panel : m_panels) panel->SetCollapsedPanelHeight(height);
    RepaintHeaders();
}

void TLxCustomCategoryPanelGroup::SetSkinName(const String& name)
{
    String item;
    int32_t partId = 0;
    // Only the item name is kept. The part id is dropped, because the panels pick the parts they
    // need by fixed index.
    ParseSkinPartName(name, item, partId);
    m_skinName = item;
    for (TLxCustomCategoryPanel* panel : m_panels) panel->SetHeaderSkinName(item);
    Invalidate();
}

void TLxCustomCategoryPanelGroup::Loaded()
{
    TScrollingWinControl::Loaded();
    LayoutPanels();
}

void TLxCustomCategoryPanelGroup::CreateWnd()
{
    TScrollingWinControl::CreateWnd();
    // The scroll bar can be attached only once the window exists. The layout is then repeated, as
    // the real client width is known from here on.
    m_scrollBar->AttachControl(this, true);
    LayoutPanels();
}

void TLxCustomCategoryPanelGroup::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case CM_CONTROLCHANGE:
        if (m.LParam && !dynamic_cast<TLxCustomCategoryPanel*>(reinterpret_cast<TControl*>(m.WParam))) {
            // The foreign control is taken out again before the exception is thrown, so that it
            // does not stay behind as a child of the group.
            reinterpret_cast<TControl*>(m.WParam)->SetParent(nullptr);
            throw EInvalidOperation(u"Only CategoryPanels can be inserted into a CategoryPanelGroup");
        }
        break;
    case WM_SIZE:
        TScrollingWinControl::WndProc(m);
        // The headers are non-client areas of the child windows, so they are told to paint
        // directly, with WParam 1 standing for the whole window. The layout follows after the
        // inherited handling has taken in the new size.
        for (TLxCustomCategoryPanel* panel : m_panels)
            if (panel->HandleAllocated()) SendMessageW(panel->Handle(), WM_NCPAINT, 1, 0);
        if (m_mode == cpmShowOnePanel)
            Arrange();
        else
            LayoutPanels();
        return;
    case WM_ERASEBKGND: {
        TCanvas canvas;
        canvas.SetHandle(reinterpret_cast<HDC>(m.WParam));
        RECT client = ClientRect();
        InflateRect(&client, 1, 1);
        canvas.Brush()->SetColor(Color());
        canvas.FillRect(client);
        canvas.SetHandle(nullptr);
        m.Result = 1;
        return;
    }
    case CM_COLORCHANGED:
        TScrollingWinControl::WndProc(m);
        // The panels use the group's colour beneath their skinned bodies, so they have to be
        // erased again as well.
        for (TLxCustomCategoryPanel* panel : m_panels) panel->Invalidate();
        return;
    default: break;
    }
    TScrollingWinControl::WndProc(m);
}

TClass& TLxCategoryPanelGroup::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxCategoryPanelGroup", &TLxCustomCategoryPanelGroup::Class(),
                 [](TComponent* o) { return new TLxCategoryPanelGroup(o); });
        using T = TLxCategoryPanelGroup;
        // As with the panel, these names are what form files contain. A value set here can pass on
        // to the panels through its setter, as with CaptionAlignment, CollapsedPanelHeight and
        // SkinName.
        Publisher<T>(c)
            .Enum(u"CategoryPanelMode", CategoryPanelModeInfo, &T::CategoryPanelMode, &T::SetCategoryPanelMode)
            .Enum(u"CaptionAlignment", AlignmentInfo, &T::CaptionAlignment, &T::SetCaptionAlignment)
            .Enum(u"ChevronAlignment", AlignmentInfo, &T::ChevronAlignment, &T::SetChevronAlignment)
            .Enum(u"CustomBtnAlignment", AlignmentInfo, &T::CustomBtnAlignment, &T::SetCustomBtnAlignment)
            .Color(u"ChevronColor", &T::ChevronColor, &T::SetChevronColor)
            .Color(u"ChevronHotColor", &T::ChevronHotColor, &T::SetChevronHotColor)
            .Integer(u"CollapsedPanelHeight", &T::CollapsedPanelHeight, &T::SetCollapsedPanelHeight)
            .Color(u"GradientBaseColor", &T::GradientBaseColor, &T::SetGradientBaseColor)
            .Color(u"GradientColor", &T::GradientColor, &T::SetGradientColor)
            .Enum(u"GradientDirection", GradientDirectionInfo, &T::GradientDirection, &T::SetGradientDirection)
            .Enum(u"HeaderAlignment", AlignmentInfo, &T::HeaderAlignment, &T::SetHeaderAlignment)
            .Object(u"HeaderFont", &T::HeaderFont)
            .Integer(u"HeaderHeight", &T::HeaderHeight, &T::SetHeaderHeight)
            .Object(u"HeaderImage", &T::HeaderImage)
            .Enum(u"HeaderStyle", HeaderStyleInfo, &T::HeaderStyle, &T::SetHeaderStyle)
            .Str(u"SkinName", &T::SkinName, &T::SetSkinName);
        return c;
    }();
    return cls;
}

} // namespace lx
