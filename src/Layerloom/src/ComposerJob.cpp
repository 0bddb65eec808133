/*
 * Keeps a page's elements sorted by output level and paints them with GDI+ into a byte buffer that
 * callers read directly. SetRGBImageInfo has to make that buffer before GetRGBImageData can
 * succeed; the latter then walks the sorted list and has DrawItem place each element. The GDI+
 * bitmap lies over the buffer, so drawing changes the bytes without a copy back.
 */
#include "ComposerJob.h"

#include <new>

namespace {

// Level 0 counts when the element leaves the value unset.
INT LevelOf(ILayerloomItem* item)
{
    INT level = 0;
    item->GetOutputLevel(&level);
    return level;
}

} // namespace

CComposerJob::~CComposerJob()
{
    // This runs before the members are destroyed, so the bitmap goes while the pixels under it
    // still exist.
    if (m_canvas) GdipDisposeImage(reinterpret_cast<GpImage*>(m_canvas));
}

void* CComposerJob::FindInterface(REFIID iid)
{
    return iid == IID_IComposerJob ? static_cast<IComposerJob*>(this) : nullptr;
}

HRESULT CComposerJob::SetAspectType(DVDVideoAspectType type)
{
    m_aspect = type;
    return S_OK;
}

HRESULT CComposerJob::AddComposerItem(ILayerloomItem* item)
{
    if (!item) return E_INVALIDARG;
    const INT level = LevelOf(item);
    // Only strictly lower levels are passed, so an item of an equal level lands in front of the
    // one already there and is painted beneath it. Adding levels 5, 1, 5, 3 gives 1, 3, second 5,
    // first 5. The list is not sorted again if an element changes its level later.
    auto at = m_items.begin();
    while (at != m_items.end() && LevelOf(at->Get()) < level) ++at;
    m_items.insert(at, com::ComPtr<ILayerloomItem>(item));
    return S_OK;
}

HRESULT CComposerJob::SetRGBImageInfo(INT width, INT height)
{
    // The bitmap points into m_pixels, so it has to go before the buffer is cleared or
    // reallocated.
    if (m_canvas) {
        GdipDisposeImage(reinterpret_cast<GpImage*>(m_canvas));
        m_canvas = nullptr;
    }
    m_pixels.clear();
    if (width <= 0 || height <= 0) return S_OK; // no canvas: nothing is composed
    try {
        m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        m_pixels.clear();
        return E_UNEXPECTED;
    }
    // A canvas GDI+ cannot draw on still hands out its (untouched) pixels.
    if (GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB, m_pixels.data(), &m_canvas) != Ok)
        m_canvas = nullptr;
    return S_OK;
}

HRESULT CComposerJob::CleanAllComposerItem()
{
    m_items.clear();
    return S_OK;
}

HRESULT CComposerJob::SetFrameRate(DOUBLE framesPerSecond)
{
    for (auto& item : m_items) item->SetFrameRate(framesPerSecond);
    return S_OK;
}

void CComposerJob::DrawItem(GpGraphics* graphics, ILayerloomItem* item, MenuStateType state, INT frameIndex)
{
    INT start = 0;
    item->GetStartShowFrameIndex(state, &start);
    // With a start of 30, frame 29 paints nothing and frame 30 is the element's own frame 0.
    if (frameIndex < start) return;
    const INT local = frameIndex - start;
    INT x = 0, y = 0, w = 0, h = 0;
    ElementBitmap* picture = nullptr;
    item->SetComposerMode(1);
    item->GetOutputPos(state, local, &x, &y);
    item->GetOutputSize(state, local, &w, &h);
    item->GetOutputImageEx(state, local, &picture);
    // Mode 0 is restored before the picture is checked, so an element without a picture is not
    // left in mode 1.
    item->SetComposerMode(0);
    if (!picture || !picture->nativeImage) return;
    GpImage* image = picture->NativeImage();
    UINT pw = 0, ph = 0;
    GdipGetImageWidth(image, &pw);
    GdipGetImageHeight(image, &ph);
    // The element may paint 10 pixels to the left and above its rectangle.
    GdipSetClipRectI(graphics, x - 10, y - 10, w + 10, h + 10, CombineModeReplace);
    // The whole picture, pw x ph, is stretched to w x h.
    GdipDrawImageRectRect(graphics, image, static_cast<FLOAT>(x), static_cast<FLOAT>(y), static_cast<FLOAT>(w),
                          static_cast<FLOAT>(h), 0.0f, 0.0f, static_cast<FLOAT>(pw), static_cast<FLOAT>(ph), UnitPixel,
                          nullptr, nullptr, nullptr);
    GdipResetClip(graphics);
}

HRESULT CComposerJob::GetRGBImageData(MenuStateType state, INT frameIndex, BYTE** pixels)
{
    if (!pixels) return E_INVALIDARG;
    if (m_pixels.empty()) return E_FAIL;
    if (m_canvas) {
        GpGraphics* graphics = nullptr;
        if (GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(m_canvas), &graphics) == Ok) {
            // A copy of the list: an element may not change it, but holds
            // its own reference while it is drawn.
            const std::vector<com::ComPtr<ILayerloomItem>> items = m_items;
            for (const auto& item : items) DrawItem(graphics, item.Get(), state, frameIndex);
            GdipDeleteGraphics(graphics);
        }
    }
    *pixels = m_pixels.data();
    return S_OK;
}
