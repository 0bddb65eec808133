/*
 * Turns a decoded YUV frame or a DIB into a thumbnail image held by the object, which can then be
 * read, resized or saved. The sources are brought to a DibImage first, and FitInto then scales
 * that into the configured size, keeping its proportions and centring it. A full-size request
 * skips the fitting and keeps the frame's own dimensions. FrameToDib stands apart: it writes to
 * the caller's buffer and leaves the held image alone.
 */
#include "shared/ThumbnailMaker.h"

#include "Pixelry.h"
#include "shared/ColorConvert.h"
#include "shared/Resample.h"

namespace {

constexpr int kDefaultWidth = 160;
constexpr int kDefaultHeight = 120;

bool IsUsable(const DecodedFrame& f)
{
    return f.y && f.u && f.v && f.width > 0 && f.height > 0;
}

ImageRect WholeOf(const DibImage& dib)
{
    return {dib.GetBits(),  dib.GetWidth(), dib.GetHeight(), dib.GetStride(), dib.GetBitCount(), 0, 0,
            dib.GetWidth(), dib.GetHeight()};
}

} // namespace

ThumbnailMaker::ThumbnailMaker() : ThumbnailMaker(kDefaultWidth, kDefaultHeight) {}

ThumbnailMaker::ThumbnailMaker(int width, int height) : m_width(width), m_height(height)
{
    // Paired with the shutdown in the destructor, so the library stays started for as long as the
    // maker lives.
    PixelryStartup();
}

ThumbnailMaker::~ThumbnailMaker()
{
    // Members are destroyed after the destructor body, so without this reset the image would
    // outlive the library shutdown.
    m_image.reset();
    PixelryShutdown();
}

bool ThumbnailMaker::FromFrame(const DecodedFrame& frame, bool fullSize)
{
    if (!IsUsable(frame)) return false;
    if (fullSize) {
        if (!m_image) m_image = std::make_unique<DibImage>();
        m_image->Clear();
        if (!m_image->Create(frame.width, frame.height, 32)) return false;
        Yuv420ToRgb32(m_image->GetBits(), frame.width, frame.height, frame.Planes());
        return true;
    }
    DibImage whole;
    if (!whole.Create(frame.width, frame.height, 32)) return false;
    Yuv420ToRgb32(whole.GetBits(), frame.width, frame.height, frame.Planes());
    if (!m_image) m_image = std::make_unique<DibImage>();
    // A failure before this point keeps the previous thumbnail; from here on it is gone.
    m_image->Clear();
    if (!m_image->Create(m_width, m_height, 32)) return false;
    return FitInto(&whole, m_width, m_height, m_image.get());
}

bool ThumbnailMaker::FromDib(const BitmapInfoHeader* header, const void* bits)
{
    if (!header) return false;
    const DibImage picture(header, bits);
    if (picture.IsEmpty()) return false;
    if (!m_image) m_image = std::make_unique<DibImage>();
    m_image->Clear();
    if (!m_image->Create(m_width, m_height, picture.GetBitCount())) return false;
    // A picture that already fits is copied without scaling, so the limit of FitInto to 24 and 32
    // bits does not apply to it.
    if (picture.GetWidth() == m_width && picture.GetHeight() == m_height) {
        m_image->CopyFrom(picture);
        return !m_image->IsEmpty();
    }
    return FitInto(&picture, m_width, m_height, m_image.get());
}

void ThumbnailMaker::SetSize(int width, int height)
{
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    if (!m_image) return;
    // The new image is scaled from the held one, not from the original picture. Shrinking and then
    // growing therefore loses detail, and borders from an earlier fit are treated as picture
    // content.
    DibImage refitted;
    refitted.Create(width, height, m_image->GetBitCount());
    FitInto(m_image.get(), width, height, &refitted);
    m_image->CopyFrom(refitted);
}

bool ThumbnailMaker::GetSize(int* width, int* height) const
{
    if (!width || !height) return false;
    *width = m_width;
    *height = m_height;
    return true;
}

bool ThumbnailMaker::GetImage(BitmapInfoHeader** header, BYTE** bits) const
{
    // The pointers handed out still belong to m_image: the caller must not free them, and they go
    // stale when the image is replaced.
    if (!header || !bits || IsEmpty()) return false;
    *header = m_image->GetHeader();
    *bits = m_image->GetBits();
    return true;
}

bool ThumbnailMaker::IsEmpty() const
{
    return !m_image || m_image->IsEmpty();
}

bool ThumbnailMaker::Save(const WCHAR* path) const
{
    if (!path || IsEmpty()) return false;
    return m_image->Save(path);
}

int ThumbnailMaker::FrameToDib(const DecodedFrame& frame, const BitmapInfoHeader* header, BYTE* bits)
{
    if (!IsUsable(frame) || !header || !bits || header->biBitCount != 32) return 0;
    DibImage rows;
    if (!rows.Create(frame.width, frame.height, 32)) return 0;
    Yuv420ToRgb32TopDown(rows.GetBits(), frame.width, frame.height, frame.Planes());
    // The target covers the whole destination, so the frame is stretched to it and its proportions
    // are not kept, unlike in FitInto.
    const ImageRect target{bits, header->biWidth, header->biHeight, DibStride(header->biWidth, 32), 32, 0,
                           0,    header->biWidth, header->biHeight};
    return ScaleRgb32(WholeOf(rows), target, SCALE_BILINEAR2);
}

bool ThumbnailMaker::FitInto(const DibImage* source, int width, int height, DibImage* target)
{
    if (!source || !target || source->IsEmpty() || width <= 0 || height <= 0) return false;
    // The target may be larger than the requested area but not smaller. The bit counts must match
    // because one scaler, chosen by the source's depth, serves both sides.
    if (target->IsEmpty() || target->GetWidth() < width || target->GetHeight() < height ||
        target->GetBitCount() != source->GetBitCount()) {
        return false;
    }
    // Height over width. A 1920x1080 source has 0.5625; a 160x120 area has 0.75, so the full width
    // is used, the height becomes 90 and top becomes 15.
    const double aspect = static_cast<double>(source->GetHeight()) / source->GetWidth();
    ImageRect rect{target->GetBits(), width, height, target->GetStride(), target->GetBitCount(), 0, 0, width, height};
    if (static_cast<double>(height) / width < aspect) {
        // The source is taller in shape than the area. 1080x1920 into 160x120 gives width 67, cut
        // down from 67.5, and left 46. Pixels beside the rectangle are not written here.
        rect.rectWidth = static_cast<int>(height / aspect);
        rect.left = (width - rect.rectWidth) / 2;
    } else {
        rect.rectHeight = static_cast<int>(width * aspect);
        rect.top = (height - rect.rectHeight) / 2;
    }
    switch (source->GetBitCount()) {
    case 24: return ScaleRgb24Nearest(WholeOf(*source), rect) != 0;
    case 32: return ScaleRgb32(WholeOf(*source), rect, SCALE_BILINEAR2) != 0;
    default: return false;
    }
}
