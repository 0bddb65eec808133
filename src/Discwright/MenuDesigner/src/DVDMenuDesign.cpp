/*
 * Provides a menu page built on a diagram panel and the items that sit on it: pictures, frames
 * that darken under the mouse, and text labels. The page keeps a picture plus a bitmap copy of it;
 * a change in the picture rebuilds the copy, and painting reads only the copy. Changes to a
 * label's text, font, minimum box or auto size meet in AdjustSize, which measures the text and
 * sets new bounds. Labels measure and draw through the same RenderText call, told apart by a flag.
 */
#include "MenuDesigner/DVDMenuDesign.h"

#include <algorithm>

#include "base/File.h"
#include "base/WString.h"
#include "win32/WinGdi.h"

using namespace vcl;

namespace menudesign {

// ---------------------------------------------------------------- elements

TClass& TDVDMenuItem::Class()
{
    // Built on the first call, which also makes the parent's class object exist first, whatever
    // order the static objects start in.
    static TClass cls(u"TDVDMenuItem", &TDiagramItem::Class());
    return cls;
}

TDVDMenuPage* TDVDMenuItem::OwnerPage() const
{
    return dynamic_cast<TDVDMenuPage*>(Panel());
}

TClass& TDVDMenuImage::Class()
{
    static TClass cls(u"TDVDMenuImage", &TDVDMenuItem::Class());
    return cls;
}

TDVDMenuImage::TDVDMenuImage()
{
    SetOption(ioTabStop, false);
}

TClass& TDVDMenuFrame::Class()
{
    static TClass cls(u"TDVDMenuFrame", &TDVDMenuImage::Class());
    return cls;
}

TDVDMenuFrame::TDVDMenuFrame()
{
    SetOption(ioTabStop, true);
    SetOption(ioHandCursor, true);
    SetOption(ioKeepAspect, true);
}

void TDVDMenuFrame::PaintContent(lx::TGPGraphics* graphics)
{
    if (DesignMode() || !(HasState(isHot) || HasState(isPressed))) return;
    // The top byte is alpha: 0x50 is 80 of 255, so the black veil covers about 31 percent and the
    // content below stays visible.
    lx::TGPSolidBrush veil(0x50000000u);
    lx::TGPPen outline(0x78000000u, 1.0f);
    graphics->FillRectangle(&veil, 0, 0, Width() - 1, Height() - 1);
    // One less each way keeps the outline inside the item: a frame 100 wide is outlined from 0 to
    // 99.
    graphics->DrawRectangle(&outline, 0, 0, Width() - 1, Height() - 1);
}

// ---------------------------------------------------------------- label

TClass& TDVDMenuLabel::Class()
{
    // The lambda fills in the message handlers before the class object can be seen by a caller.
    static TClass cls = [] {
        TClass c(u"TDVDMenuLabel", &TDVDMenuItem::Class());
        OnMessage(c, CM_FONTCHANGED, &TDVDMenuLabel::CMFontChanged);
        OnMessage(c, CM_TEXTCHANGED, &TDVDMenuLabel::CMTextChanged);
        return c;
    }();
    return cls;
}

TDVDMenuLabel::TDVDMenuLabel()
{
    SetOption(ioTabStop, false);
    SetOption(ioMayOverlap, true);
}

void TDVDMenuLabel::SetAutoSize(bool on)
{
    if (on == m_autoSize) return;
    m_autoSize = on;
    AdjustSize();
}

void TDVDMenuLabel::SetAlignment(int alignment)
{
    if (alignment == m_alignment) return;
    m_alignment = alignment;
    Invalidate();
}

void TDVDMenuLabel::SetMinimumBox(float width, float height)
{
    m_minimumWidth = std::max(width, 0.0f);
    m_minimumHeight = std::max(height, 0.0f);
    AdjustSize();
}

void TDVDMenuLabel::SetKeepsBoxWidth(bool on)
{
    m_keepsBoxWidth = on;
    AdjustSize();
}

void TDVDMenuLabel::AdjustSize()
{
    // During loading the properties arrive one by one, so a size measured then could rest on half
    // of them and replace the stored bounds.
    if (!m_autoSize || HasState(isLoading) || (ComponentState() & csReading)) return;
    RectF measured;
    // A memory DC measures as the screen does, without copying the screen
    // in and out for every label a page builds.
    HDC dc = CreateCompatibleDC(nullptr);
    {
        lx::TGPGraphics graphics(dc);
        graphics.SetPageUnit(UnitPixel);
        RenderText(&graphics, measured, kMeasureText);
        const float room = Panel() ? Panel()->PageWidth() - Left() : 0;
        // Text may run to the page's right edge, but never has to wrap narrower than the minimum
        // box. With a page 720 wide, Left 600 and a minimum of 200, room is 120 and the wrap width
        // 200.
        const float wrapWidth = m_keepsBoxWidth ? m_minimumWidth : std::max(room, m_minimumWidth);
        if (wrapWidth > 0 && measured.width > wrapWidth) {
            // The height depends on where lines break, so text that is too wide is measured again
            // within the wrap width.
            measured = {0, 0, wrapWidth, 0};
            RenderText(&graphics, measured, kMeasureText);
        }
    }
    // The graphics object lives in the inner block so that it is gone before its DC is deleted.
    DeleteDC(dc);
    SetBounds(Left(), Top(), std::max(measured.width, m_minimumWidth), std::max(measured.height, m_minimumHeight));
}

void TDVDMenuLabel::CMFontChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    AdjustSize();
}

void TDVDMenuLabel::CMTextChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    Invalidate();
    AdjustSize();
}

void TDVDMenuLabel::PaintContent(lx::TGPGraphics* graphics)
{
    RectF layout{0, 0, Width(), Height()};
    RenderText(graphics, layout, 0);
}

// ---------------------------------------------------------------- page

TClass& TDVDMenuPage::Class()
{
    static TClass cls(u"TDVDMenuPage", &TDiagramPanel::Class());
    return cls;
}

TDVDMenuPage::TDVDMenuPage(TComponent* owner) : TDiagramPanel(owner), m_background(std::make_unique<TPicture>())
{
    // LoadBackground relies on this handler to refresh the bitmap copy; it does not do so itself.
    m_background->OnChange = [this](TObject*) { BackgroundChanged(); };
}

TDVDMenuPage::~TDVDMenuPage()
{
    // The handler captures this page, so it is detached before the members are torn down.
    m_background->OnChange = nullptr;
}

void TDVDMenuPage::CreateParams(TCreateParams& params)
{
    TDiagramPanel::CreateParams(params);
    // The background is stretched to the page, so a new size changes all of it and not just the
    // uncovered strip.
    params.WindowClass.style |= CS_HREDRAW | CS_VREDRAW;
}

std::unique_ptr<TDiagramItemList> TDVDMenuPage::CreateItemList()
{
    return std::make_unique<TDVDMenuItemList>(this);
}

bool TDVDMenuPage::LoadBackground(const String& fileName)
{
    if (!base::FileExists(base::Utf16ToUtf8(fileName))) return false;
    try {
        // An existing file can still fail to load; m_backgroundFile then keeps its earlier name,
        // since it is set only after success.
        m_background->LoadFromFile(fileName);
    } catch (const std::exception&) {
        return false;
    }
    m_backgroundFile = fileName;
    return true;
}

void TDVDMenuPage::BackgroundChanged()
{
    // Dropped first, so an empty picture or a failed conversion leaves no copy and the page paints
    // without a background.
    m_backgroundImage.reset();
    TGraphic* graphic = m_background->Graphic();
    if (graphic && !graphic->Empty()) {
        // Drawn into a bitmap of our own: asking the picture for its bitmap
        // would change the picture (and notify again) for other formats.
        TBitmap copy;
        copy.SetSize(graphic->Width(), graphic->Height());
        copy.Canvas()->Draw(0, 0, graphic);
        try {
            m_backgroundImage = lx::TGPBitmap::CreateFromHBITMAP(copy.Handle());
        } catch (const lx::GDIPlusException&) {
            m_backgroundImage.reset();
        }
    }
    Invalidate();
}

void TDVDMenuPage::PaintBackground(lx::TGPGraphics* graphics)
{
    if (m_backgroundImage)
        graphics->DrawImageRectI(m_backgroundImage.get(), 0, 0, static_cast<INT>(std::lround(PageWidth())),
                                 static_cast<INT>(std::lround(PageHeight())));
}

} // namespace menudesign
