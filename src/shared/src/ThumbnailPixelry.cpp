// The thumbnail of a picture that the image library hands out.
#include <cstring>
#include <memory>

#include "Pixelry.h"
#include "shared/ThumbnailMaker.h"

bool ThumbnailMaker::FromLibraryPicture(int transform)
{
    std::unique_ptr<PixelryPicture> picture(PixelryLoadPicture());
    if (!picture) return false;
    PixelryTransform(picture.get(), transform);
    if (picture->IsEmpty()) return false;
    DibImage whole;
    if (!whole.Create(picture->GetWidth(), picture->GetHeight(), picture->GetBitCount())) return false;
    // Both hold bottom-up rows of whole 32-bit pixels: the rows are alike.
    for (int row = 0; row < picture->GetHeight(); ++row) {
        std::memcpy(whole.GetBits() + static_cast<size_t>(row) * whole.GetStride(),
                    picture->GetBits() + static_cast<size_t>(row) * picture->GetStride(),
                    static_cast<size_t>(picture->GetStride()));
    }
    if (!m_image) m_image = std::make_unique<DibImage>();
    m_image->Clear();
    if (!m_image->Create(m_width, m_height, whole.GetBitCount())) return false;
    return FitInto(&whole, m_width, m_height, m_image.get());
}
