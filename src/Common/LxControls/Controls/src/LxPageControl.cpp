/*
 * A page control that paints its frame and tabs from a skin item, and falls back to the standard
 * tab drawing when there is none. The item is cached together with the skin engine's generation
 * number, and painting reaches it through Item(), which reloads it when that number has changed.
 * Painting draws the frame first, leaving out the selected tab, then the tabs with their images
 * and text, turned for tabs at the sides. Mouse movement tracks a hot tab and repaints only the
 * tab strip. The tab sheets erase with the parent's background while the control has a skin.
 */
#include "LxControls/LxPageControl.h"

#include <QString>
#include <algorithm>
#include <vector>

#include "LxControls/LxCommon.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

namespace {

bool IsFrameName(const String& name)
{
    // The whole name has to match, in any case; a name that merely contains the word does not.
    return QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()))
               .compare(QStringLiteral("Frame"), Qt::CaseInsensitive) == 0;
}

// The canvas font turned by escapement tenths of a degree while it lives.
class TRotatedFont {
public:
    TRotatedFont(HDC dc, HFONT font, int escapement) : m_dc(dc)
    {
        LOGFONTW lf{};
        GetObjectW(font, sizeof(lf), &lf);
        lf.lfEscapement = escapement;
        // Windows expects the orientation to equal the escapement in the default graphics mode.
        lf.lfOrientation = escapement;
        m_font = CreateFontIndirectW(&lf);
        m_old = SelectObject(m_dc, m_font);
    }
    ~TRotatedFont()
    {
        // The old font goes back first, because a font still selected into a device context must
        // not be deleted. The device context therefore has to outlive this object.
        SelectObject(m_dc, m_old);
        DeleteObject(m_font);
    }
    // A copy would delete the same font twice.
    TRotatedFont(const TRotatedFont&) = delete;
    TRotatedFont& operator=(const TRotatedFont&) = delete;

private:
    HDC m_dc;
    HFONT m_font;
    HGDIOBJ m_old;
};

} // namespace

TClass& TLxPageControl::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxPageControl", &TPageControl::Class(), [](TComponent* o) { return new TLxPageControl(o); });
        Publisher<TLxPageControl>(c)
            .Str(u"SkinName", &TLxPageControl::SkinName, &TLxPageControl::SetSkinName)
            .Boolean(u"Transparent", &TLxPageControl::Transparent, &TLxPageControl::SetTransparent)
            .Boolean(u"DoubleBuffered", &TLxPageControl::DoubleBuffered, &TLxPageControl::SetDoubleBuffered);
        return c;
    }();
    return cls;
}

TLxPageControl::TLxPageControl(TComponent* owner) : TPageControl(owner)
{
    LoadSkin();
}

void TLxPageControl::SetSkinName(const String& name)
{
    if (name == SkinName()) return;
    ParseSkinPartName(name, m_skinItemName, m_skinPartId);
    LoadSkin();
}

void TLxPageControl::SetTransparent(bool on)
{
    // The style bit is the only thing changed here, followed by a repaint.
    ControlStyle = on ? ControlStyle | csParentBackground : ControlStyle & ~csParentBackground;
    Invalidate();
}

TSkinItem* TLxPageControl::Item()
{
    // Use this and not m_item when painting: after a skin change the cached pointer belongs to an
    // earlier generation and has to be fetched again.
    if (m_generation != SkinEngine()->Generation()) LoadSkin();
    return m_item;
}

// Part 0 is the tab part when it has the three tab looks and a second part
// exists; otherwise part 0 is the frame and part 1 the tabs.
bool TLxPageControl::TabsFirst() const
{
    // Reads m_item directly, so it relies on the caller having refreshed it. TabPart and FramePart
    // call Item() first, and LoadSkin has just set it.
    TSkinItemPart* first = m_item ? m_item->GetPartByIndex(0) : nullptr;
    return m_item && m_item->PartCount() > 1 && first && first->StateCount() > 2;
}

TSkinItemPart* TLxPageControl::TabPart()
{
    return Item() ? m_item->GetPartByIndex(TabsFirst() ? 0 : 1) : nullptr;
}

TSkinItemPart* TLxPageControl::FramePart()
{
    // With three states in part 0 and one in part 1, the tabs are part 0 and the frame is part 1.
    // With one state in part 0 and three in part 1, it is the other way round.
    return Item() ? m_item->GetPartByIndex(TabsFirst() && m_frameIsPart1 ? 1 : 0) : nullptr;
}

void TLxPageControl::LoadSkin()
{
    m_item = SkinEngine()->GetItem(m_skinItemName);
    // Stored before the parts are used, so a call to Item() from further down does not load again.
    m_generation = SkinEngine()->Generation();
    m_frameIsPart1 = false;
    if (m_item) {
        TSkinItemPart* second = m_item->GetPartByIndex(1);
        // A second part with three or more states is taken as the frame only if it is named so;
        // otherwise FramePart falls back to part 0.
        m_frameIsPart1 = TabsFirst() && second && (second->StateCount() < 3 || IsFrameName(second->Name));
        if (TSkinItemPart* applied = m_item->GetPartByIndex(TabsFirst() ? 1 : 0)) applied->ApplyToControl(this);
    }
    // Custom painting is switched on only with a skin item, and off again when a new skin has
    // none.
    ControlState = m_item ? ControlState | csCustomPaint : ControlState & ~csCustomPaint;
    if (HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// A docked control's page erases with the skinned control's background as the others do.
TTabSheet* TLxPageControl::CreateDockPage()
{
    return new TLxTabSheet(this);
}

void TLxPageControl::Loaded()
{
    TPageControl::Loaded();
    LoadSkin();
}

// The area beside the pages where the tabs lie, taken from what the display rectangle leaves free.
// With a control of 300 by 200, pages of 292 by 170 and tabs on top, it is 25 high: 200 - 170 - 5.
RECT TLxPageControl::TabStripRect()
{
    const RECT display = DisplayRect();
    const int dw = display.right - display.left;
    const int dh = display.bottom - display.top;
    switch (TabPosition()) {
    case tpBottom: return RECT{0, dh - 5, Width(), Height()};
    case tpLeft: return RECT{0, 0, Width() - dw - 5, Height()};
    case tpRight: return RECT{dw - 5, 0, Width(), Height()};
    default: return RECT{0, 0, Width(), Height() - dh - 5};
    }
}

void TLxPageControl::SetHotTab(int index)
{
    // Mouse moves within one tab end here without a repaint. An index of -1 means no tab is hot.
    if (index == m_hotTab) return;
    m_hotTab = index;
    if (Item() && HandleAllocated()) {
        const RECT strip = TabStripRect();
        InvalidateRect(Handle(), &strip, FALSE);
    }
}

// ---------------------------------------------------------------- painting

void TLxPageControl::PaintWindow(HDC dc)
{
    Canvas()->Lock();
    // The shared canvas borrows dc for this one paint. It is locked first and gives the handle
    // back before it is unlocked.
    Canvas()->SetHandle(dc);
    Canvas()->SetFont(Font());
    PaintAll();
    Canvas()->SetHandle(nullptr);
    Canvas()->Unlock();
}

void TLxPageControl::DrawFrame()
{
    TSkinItemPart* frame = FramePart();
    TSkinItemState* state = frame ? frame->GetState(0) : nullptr;
    if (!state) return;
    RECT r = DisplayRect();
    // The frame surrounds the pages by 4 pixels, less one on the side of the tabs. With tabs on
    // top, a display rectangle from 24 to 196 gives a frame from 21 to 200.
    InflateRect(&r, 4, 4);
    switch (TabPosition()) {
    case tpBottom: --r.bottom; break;
    case tpLeft: ++r.left; break;
    case tpRight: --r.right; break;
    default: ++r.top; break;
    }
    if (r.bottom - r.top < 3) return;
    state->Draw(Canvas(), r);
}

void TLxPageControl::PaintAll()
{
    HDC dc = Canvas()->Handle();
    const int selected = TabIndex();
    {
        // The frame line does not cross the selected tab.
        const int saved = SaveDC(dc);
        if (selected >= 0) {
            const RECT t = TabRect(selected);
            ExcludeClipRect(dc, t.left - 2, t.top - 2, t.right - 2, t.bottom + 2);
        }
        DrawFrame();
        // The clipping has to go before the tabs are drawn, or the selected one would be cut out
        // as well.
        RestoreDC(dc, saved);
    }
    const int count = Tabs()->Count();
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
    if (MultiLine()) {
        // Rows away from the page first, so the row next to the page lies on top.
        const TTabPosition side = TabPosition();
        const auto distance = [&](int i) {
            const RECT r = TabRect(i);
            switch (side) {
            case tpBottom: return -r.top;
            case tpLeft: return r.left;
            case tpRight: return -r.left;
            default: return r.top;
            }
        };
        // Smaller distances are drawn first. With tabs on top, a row at 2 comes before a row at
        // 22, which touches the page. The stable sort keeps tabs of one row in index order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return distance(a) < distance(b); });
    }
    for (int i : order) {
        RECT r = TabRect(i);
        // Skinned tabs are drawn larger than the control reports them: a tab of {2, 2, 62, 22}
        // becomes {0, 0, 60, 24} in a single row and {0, 0, 62, 24} with several rows.
        r = RECT{r.left - 2, r.top - 2, MultiLine() ? r.right : r.right - 2, r.bottom + 2};
        DrawTab(i, r, i == selected);
    }
}

void TLxPageControl::DrawTab(int tabIndex, const RECT& rect, bool active)
{
    if (!Item()) {
        TPageControl::DrawTab(tabIndex, rect, active);
        return;
    }
    if (TSkinItemPart* tabs = TabPart())
        if (TSkinItemState* state = tabs->GetState(active ? 2 : tabIndex == m_hotTab ? 1 : 0))
            state->Draw(Canvas(), rect);
    if (OwnerDraw())
        TPageControl::DrawTab(tabIndex, rect, active);
    else
        DrawTabContent(tabIndex, rect, active);
}

void TLxPageControl::DrawTabContent(int tabIndex, const RECT& tabRect, bool active)
{
    TCanvas* c = Canvas();
    c->SetFont(Font());
    // Text must not fill its background, or it would cover the skin drawn just before.
    c->Brush()->SetStyle(bsClear);
    RECT r = tabRect;
    int escapement = 0;
    switch (TabPosition()) {
    case tpBottom: r.bottom -= 2; break;
    case tpLeft:
        r.left += 2;
        escapement = 900;
        break;
    case tpRight:
        r.right -= 2;
        escapement = 2700;
        break;
    default: r.top += 2; break;
    }
    const String text = Tabs()->Get(tabIndex);
    const SIZE extent = c->TextExtent(text);
    const int image = Images() ? GetImageIndex(tabIndex) : -1;
    // Space for an image is kept whenever there is an image list, even if this tab has no image,
    // so text is placed by the same rule on all tabs.
    const int imageWidth = Images() ? Images()->Width() : 0;
    const int imageHeight = Images() ? Images()->Height() : 0;
    const int gap = Images() ? 4 : 0;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    POINT textAt{};
    POINT imageAt{};
    if (escapement == 0) {
        // Image, gap and text are centred as one block. In a width of 100 with text of 40, an
        // image of 16 and a gap of 4, the image starts at 20 and the text at 40.
        const int x = r.left + (w - extent.cx - imageWidth - gap) / 2;
        imageAt = POINT{x, r.top + (h - imageHeight) / 2};
        textAt = POINT{x + gap + imageWidth, r.top + (h - extent.cy) / 2};
    } else {
        // The same block turned upright. At a height of 100 with the sizes above, rising text runs
        // from 60 up to 20 with the image at 64; falling text starts at 40 below an image at 20.
        const int centre = (h - extent.cx - imageHeight - gap) / 2;
        if (escapement == 900) {
            // Rising text starts at its bottom end.
            textAt = POINT{r.left + (w - extent.cy) / 2, r.top + extent.cx + centre};
            imageAt = POINT{r.left + (w - imageWidth) / 2, r.top + extent.cx + centre + gap};
        } else {
            imageAt = POINT{r.left + (w - imageWidth) / 2, r.top + centre};
            // Falling text extends to the left of its starting point, hence the added text height.
            textAt = POINT{r.left + extent.cy + (w - extent.cy) / 2, r.top + centre + imageHeight + gap};
        }
    }
    if (image >= 0 && Images()) Images()->Draw(c, imageAt.x, imageAt.y, image);
    if (escapement == 0) {
        c->TextRect(r, textAt.x, textAt.y, text);
    } else {
        TRotatedFont turned(c->Handle(), c->Font()->Handle(), escapement);
        // The text is drawn past the canvas with a font it does not know of, so background mode
        // and colour are set on the device context directly.
        SetBkMode(c->Handle(), TRANSPARENT);
        SetTextColor(c->Handle(), ColorToRGB(c->Font()->Color()));
        ExtTextOutW(c->Handle(), textAt.x, textAt.y, ETO_CLIPPED, &r, text.c_str(), static_cast<UINT>(text.size()),
                    nullptr);
    }
    if (active && Focused() && IsFocusRectVisible(Handle())) {
        // The margins are swapped for upright tabs, so the wider one stays at the ends of the
        // text.
        RECT focus = r;
        if (escapement == 0)
            InflateRect(&focus, -3, -1);
        else
            InflateRect(&focus, -1, -3);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        DrawFocusRectOnCanvas(c, focus);
    }
}

// ---------------------------------------------------------------- messages

void TLxPageControl::EraseBackground(TMessage& m)
{
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    const RECT display = DisplayRect();
    const int saved = SaveDC(dc);
    // The pages are left out of the erasing and have to paint that area themselves.
    ExcludeClipRect(dc, display.left, display.top, display.right, display.bottom);
    if (Transparent()) {
        // With double buffering the parent's background is drawn only when both parameters carry
        // the same value; other erase messages are just reported as done.
        if (!DoubleBuffered() || m.WParam == static_cast<WPARAM>(m.LParam)) DrawParentBackground(this, dc);
        m.Result = 1;
    } else {
        TPageControl::WndProc(m);
    }
    RestoreDC(dc, saved);
}

void TLxPageControl::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_ERASEBKGND:
        // The page area is the pages' to paint; erasing it would flicker.
        if (Item() && (Transparent() || Tabs()->Count() > 0)) {
            EraseBackground(m);
            return;
        }
        break;
    case WM_MOUSEMOVE:
        TPageControl::WndProc(m);
        // The base class runs first, so the window is checked again before the tab under the mouse
        // is looked up.
        if (HandleAllocated()) SetHotTab(IndexOfTabAt(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)));
        return;
    case CM_MOUSELEAVE:
        TPageControl::WndProc(m);
        SetHotTab(-1);
        return;
    case WM_HSCROLL:
    case WM_VSCROLL:
        TPageControl::WndProc(m);
        if (Item() && HandleAllocated()) {
            // Scrolling moves the tabs, so the strip is repainted, this time with its background
            // erased.
            const RECT strip = TabStripRect();
            InvalidateRect(Handle(), &strip, TRUE);
        }
        return;
    case TCM_SETIMAGELIST:
        TPageControl::WndProc(m);
        // Images change the size of the tabs and with it the page area, so the pages are repainted
        // too.
        if (HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return;
    case CM_SKINCHANGED:
        TPageControl::WndProc(m);
        LoadSkin();
        return;
    default: break;
    }
    TPageControl::WndProc(m);
}

// ---------------------------------------------------------------- TLxTabSheet

TClass& TLxTabSheet::Class()
{
    static TClass cls(u"TLxTabSheet", &TTabSheet::Class(), [](TComponent* o) { return new TLxTabSheet(o); });
    return cls;
}

TLxTabSheet::TLxTabSheet(TComponent* owner) : TTabSheet(owner) {}

void TLxTabSheet::WndProc(TMessage& m)
{
    // Gives null if the sheet has no page control or one of another class; erasing is then left to
    // the base class.
    auto* control = dynamic_cast<TLxPageControl*>(PageControl());
    if (m.Msg == WM_ERASEBKGND && control && control->Item()) {
        // The same double buffering rule as in the page control. The message counts as handled
        // even if nothing was drawn.
        if (!DoubleBuffered() || m.WParam == static_cast<WPARAM>(m.LParam))
            DrawParentBackground(this, reinterpret_cast<HDC>(m.WParam));
        m.Result = 1;
        return;
    }
    TTabSheet::WndProc(m);
}

} // namespace lx
