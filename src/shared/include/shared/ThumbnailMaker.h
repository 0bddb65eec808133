// Turns a decoded frame or a picture into a picture of a fixed thumbnail size
// with the picture fitted in the middle and black bars on the free sides.
#pragma once

#include <memory>

#include "shared/DibImage.h"
#include "shared/YuvPicture.h"

class ThumbnailMaker {
public:
    // Each maker starts the image library and stops it when it goes.
    ThumbnailMaker(); // 160 x 120
    ThumbnailMaker(int width, int height);
    ThumbnailMaker(const ThumbnailMaker&) = delete;
    ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;
    ~ThumbnailMaker();

    // Full size: the frame at its own size as a 32-bit picture. Otherwise the
    // frame fitted into the thumbnail size (the result of FitInto).
    bool FromFrame(const DecodedFrame& frame, bool fullSize);
    // A picture from a header with its colour table and its pixels (null: the
    // pixels follow the colour table), copied when it has the thumbnail size,
    // else fitted into it.
    bool FromDib(const BitmapInfoHeader* header, const void* bits);
    // The image library's picture, turned by its transform code (see
    // Pixelry.h), fitted into the thumbnail size at the picture's bit count.
    bool FromLibraryPicture(int transform);
    // A new size refits a held picture into it.
    void SetSize(int width, int height);
    bool GetSize(int* width, int* height) const;
    // Pointers into the held picture, valid until the next picture operation.
    bool GetImage(BitmapInfoHeader** header, BYTE** bits) const;
    bool IsEmpty() const;
    bool Save(const WCHAR* path) const;

    // The frame scaled bilinearly over the whole of a caller's 32-bit picture
    // (no aspect fitting), frame row 0 in its first memory row. The scaler's
    // result; 0 for a missing argument or a picture that is not 32-bit.
    static int FrameToDib(const DecodedFrame& frame, const BitmapInfoHeader* header, BYTE* bits);
    // The whole source scaled into the centred rectangle of `target` (taken
    // as width x height) that keeps the source's aspect; the rest of the
    // target is left as it is. 24-bit sources scale nearest, 32-bit ones
    // bilinear; the target must have the source's bit count and at least the
    // given size.
    static bool FitInto(const DibImage* source, int width, int height, DibImage* target);

private:
    std::unique_ptr<DibImage> m_image;
    int m_width;
    int m_height;
};
