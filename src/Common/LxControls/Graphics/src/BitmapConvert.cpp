/*
 * Converts and copies pixels between class library bitmaps, GDI bitmap handles, GDI+ bitmaps and
 * icons, makes grey versions, and loads image files as graphics. The bitmap routines reach rows
 * through ScanLine and step four bytes per pixel whatever PixelFormat says, so 24-bit and 1-bit
 * bitmaps are walked like 32-bit ones. Rectangles are clipped before a row is touched, and the
 * copying itself ends in MovePixels. Both icon builders derive a mask with MaskOf and hand it with
 * the colour bitmap to IconOf. Two of the file loaders turn a library exception into a null
 * result, while LoadBitmapFile lets it through.
 */
#include "LxControls/BitmapConvert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "win32/WinGdi.h"
#include "win32/WinUser.h"

namespace lx {

namespace {

// One guard for null, wrong format and empty, so callers may use the rows straight after it.
bool Is32(vcl::TBitmap* b)
{
    return b && b->PixelFormat == vcl::pf32bit && !b->Empty();
}

// No range check here: callers clip y to 0..Height()-1 first.
BYTE* Row(vcl::TBitmap* b, int y)
{
    return static_cast<BYTE*>(b->ScanLine(y));
}

// A bitmap of the size and format whose pixels are all zero (a new bitmap
// of the class library starts white).
std::unique_ptr<vcl::TBitmap> ZeroBitmap(int width, int height, vcl::TPixelFormat format)
{
    auto b = std::make_unique<vcl::TBitmap>();
    b->PixelFormat = format;
    b->SetSize(width, height);
    // Clears the alpha byte as well, so a 32-bit result starts fully transparent and whatever is
    // not copied over later stays so.
    for (int y = 0; y < height; ++y) std::memset(Row(b.get(), y), 0, static_cast<size_t>(width) * 4);
    return b;
}

// A memory device context for the length of a call.
struct MemoryDc {
    HDC dc = CreateCompatibleDC(nullptr);
    ~MemoryDc() { DeleteDC(dc); }
};

} // namespace

void StretchDrawOnDC(vcl::TGraphic* graphic, HDC dc, const RECT& rect)
{
    vcl::TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.StretchDraw(rect, graphic);
    // The device context belongs to the caller; detaching it keeps the local canvas from still
    // holding it when it is destroyed.
    canvas.SetHandle(nullptr);
}

void SetBitmapRectAlpha(vcl::TBitmap* bitmap, const RECT& rect, BYTE alpha)
{
    if (!Is32(bitmap)) return;
    // Clipped to the bitmap: a rect from -5 to 8 on a bitmap 6 high gives rows 0 to 5. An inverted
    // or outside rect gives an empty range and changes nothing.
    const int top = std::max<int>(0, rect.top), bottom = std::min(bitmap->Height(), static_cast<int>(rect.bottom));
    const int left = std::max<int>(0, rect.left), right = std::min(bitmap->Width(), static_cast<int>(rect.right));
    for (int y = top; y < bottom; ++y) {
        BYTE* row = Row(bitmap, y);
        // Byte 3 of a pixel is its alpha. The colour bytes are not rescaled to the new alpha, so
        // premultiplied colours would no longer match it.
        for (int x = left; x < right; ++x) row[x * 4 + 3] = alpha;
    }
}

void SetBitmapAlpha(vcl::TBitmap* bitmap, BYTE alpha)
{
    if (bitmap) SetBitmapRectAlpha(bitmap, RECT{0, 0, bitmap->Width(), bitmap->Height()}, alpha);
}

// Counts are in pixels of four bytes. memmove allows the two runs to overlap, as they may when
// both lie in one row. The count comes back unchanged even when nothing was moved.
int MovePixels(const void* source, void* target, int count)
{
    if (source != target && count > 0) std::memmove(target, source, static_cast<size_t>(count) * 4);
    return count;
}

// Both bitmaps must be 32-bit, otherwise nothing happens. Target pixels that receive no source
// pixel keep their old value.
void CopyBitmapRectTo(vcl::TBitmap* source, vcl::TBitmap* target, const RECT& rect, int targetX, int targetY)
{
    if (!Is32(source) || !Is32(target)) return;
    for (int i = 0; i < rect.bottom - rect.top; ++i) {
        const int from = rect.top + i, to = targetY + i;
        if (from < 0 || from >= source->Height() || to < 0 || to >= target->Height()) continue;
        // First source column that exists in both bitmaps. With rect.left 10 and targetX -3 it is
        // 13, which lands on target column -3 + 13 - 10 = 0.
        const int left = std::max({0, static_cast<int>(rect.left), static_cast<int>(rect.left) - targetX});
        // End column, exclusive, held back by the target's width too. With rect.left 10, targetX
        // 15 and a target 20 wide it is at most 20 - 15 + 10 = 15, which maps to target column 20,
        // just past the edge.
        const int right = std::min(
            {source->Width(), static_cast<int>(rect.right), target->Width() - targetX + static_cast<int>(rect.left)});
        if (right <= left) continue;
        MovePixels(Row(source, from) + left * 4, Row(target, to) + (targetX + left - rect.left) * 4, right - left);
    }
}

// The target comes first here, unlike in CopyBitmapRectTo. Nothing is scaled or converted: unless
// size and format agree and the format is 24 or 32 bits, the target is left as it was.
void CopyBitmapPixels(vcl::TBitmap* target, vcl::TBitmap* source)
{
    if (!target || !source || target->Width() != source->Width() || target->Height() != source->Height() ||
        target->PixelFormat != source->PixelFormat ||
        (source->PixelFormat != vcl::pf24bit && source->PixelFormat != vcl::pf32bit))
        return;
    for (int y = 0; y < source->Height(); ++y) MovePixels(Row(source, y), Row(target, y), source->Width());
}

// Gives the target the source's format and the size of the rect, then copies the part that lies
// inside the source. Rows and columns outside the source keep what SetSize left there. Neither
// pointer may be null.
bool CopyBitmapRect(vcl::TBitmap* source, const RECT& rect, vcl::TBitmap* target)
{
    if (source->PixelFormat == vcl::pfDevice || source->PixelFormat == vcl::pfCustom) return false;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    target->PixelFormat = source->PixelFormat;
    target->SetSize(width, height);
    for (int i = 0; i < height; ++i) {
        const int from = rect.top + i;
        const int left = std::max<int>(0, rect.left), right = std::min(source->Width(), static_cast<int>(rect.right));
        if (from < 0 || from >= source->Height() || right <= left) continue;
        // A rect starting at -4 has left 0, so the first source pixel lands in target column 4 and
        // keeps its place within the rect.
        MovePixels(Row(source, from) + left * 4, Row(target, i) + (left - rect.left) * 4, right - left);
    }
    return true;
}

// Accepts 32-bit bitmaps only. On a false return the caller's bitmap is untouched, since it is
// replaced as the last step.
bool HBitmapToGPBitmap(HBITMAP hbitmap, std::unique_ptr<TGPBitmap>& bitmap)
{
    MemoryDc memory;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With no buffer and a zero bit count GetDIBits merely fills in the header, which supplies the
    // size, depth and row direction used below.
    if (!GetDIBits(memory.dc, hbitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS) || info.bmiHeader.biBitCount != 32)
        return false;
    const int width = info.bmiHeader.biWidth;
    const int height = std::abs(info.bmiHeader.biHeight);
    const bool bottomUp = info.bmiHeader.biHeight > 0;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<BYTE> pixels(rowBytes * static_cast<size_t>(height));
    if (GetDIBits(memory.dc, hbitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) != height)
        return false;
    auto made = TGPBitmap::CreateWithFormat(width, height, PixelFormat32bppARGB);
    BitmapData data{};
    made->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, data);
    for (int i = 0; i < height; ++i) {
        // A positive header height means the last row is stored first. For height 3, output row 0
        // then reads stored row 2.
        const int from = bottomUp ? height - 1 - i : i;
        std::memcpy(GetScanLineAddress(data, i), pixels.data() + rowBytes * static_cast<size_t>(from), rowBytes);
    }
    made->UnlockBits(data);
    bitmap = std::move(made);
    return true;
}

namespace {
// A pf1bit mask of the bitmap's size: white where `transparent` says so.
template <typename Transparent>
std::unique_ptr<vcl::TBitmap> MaskOf(vcl::TBitmap* bitmap, Transparent transparent)
{
    auto mask = std::make_unique<vcl::TBitmap>();
    mask->PixelFormat = vcl::pf1bit;
    mask->SetSize(bitmap->Width(), bitmap->Height());
    for (int y = 0; y < bitmap->Height(); ++y) {
        const auto* from = static_cast<const DWORD*>(bitmap->ScanLine(y));
        auto* to = static_cast<DWORD*>(mask->ScanLine(y));
        for (int x = 0; x < bitmap->Width(); ++x) to[x] = transparent(from[x]) ? 0xFFFFFFFFu : 0xFF000000u;
    }
    return mask;
}

TIconHandle IconOf(vcl::TBitmap* colour, vcl::TBitmap* mask)
{
    ICONINFO info;
    info.fIcon = TRUE;
    // CreateIconIndirect copies both bitmaps, so the caller may free the mask as soon as this
    // returns. The hotspot fields may stay unset, as they are ignored for icons.
    info.hbmMask = mask->Handle();
    info.hbmColor = colour->Handle();
    return TIconHandle(CreateIconIndirect(&info));
}
} // namespace

void TIconDestroyer::operator()(HICON icon) const
{
    DestroyIcon(icon);
}

std::unique_ptr<vcl::TBitmap> CreateAlphaMaskBitmap(vcl::TBitmap* bitmap)
{
    if (!Is32(bitmap)) return nullptr;
    // Only alpha 0 counts as transparent; a pixel with alpha 1 is already part of the icon.
    return MaskOf(bitmap, [](DWORD pixel) { return (pixel >> 24) == 0; });
}

TIconHandle BitmapToAlphaIcon(vcl::TBitmap* bitmap)
{
    if (!bitmap || bitmap->Empty()) return nullptr;
    // The mask is taken from a 32-bit copy because CreateAlphaMaskBitmap returns null for other
    // formats. The icon's colours still come from the original bitmap.
    std::unique_ptr<vcl::TBitmap> copy = ZeroBitmap(bitmap->Width(), bitmap->Height(), vcl::pf32bit);
    for (int y = 0; y < bitmap->Height(); ++y) MovePixels(Row(bitmap, y), Row(copy.get(), y), bitmap->Width());
    std::unique_ptr<vcl::TBitmap> mask = CreateAlphaMaskBitmap(copy.get());
    return IconOf(bitmap, mask.get());
}

TIconHandle BitmapToIcon(vcl::TBitmap* bitmap)
{
    if (!bitmap || bitmap->Empty()) return nullptr;
    vcl::TColor key = bitmap->TransparentColor;
    // Without an explicit colour, the bottom left pixel decides what is transparent.
    if (key == vcl::clDefault) key = bitmap->Canvas()->Pixel(0, bitmap->Height() - 1);
    const COLORREF rgb = vcl::ColorToRGB(key);
    // COLORREF keeps red in the low byte while a pixel keeps blue there, so the ends are swapped:
    // 0x00FF8000 becomes 0x000080FF. The comparison below masks alpha out.
    const DWORD keyPixel = DWORD(GetRValue(rgb)) << 16 | DWORD(GetGValue(rgb)) << 8 | GetBValue(rgb);
    std::unique_ptr<vcl::TBitmap> mask = MaskOf(bitmap, [&](DWORD pixel) { return (pixel & 0xFFFFFF) == keyPixel; });
    return IconOf(bitmap, mask.get());
}

// Greys the bitmap in place and leaves alpha alone. Pixels equal to transparentColour keep their
// colour so that they still match as the key; clNone means no pixel is spared.
void MakeBitmapGray(vcl::TBitmap* bitmap, vcl::TColor transparentColour)
{
    if (!bitmap || bitmap->Empty()) return;
    if (bitmap->PixelFormat != vcl::pf24bit && bitmap->PixelFormat != vcl::pf32bit) bitmap->PixelFormat = vcl::pf24bit;
    const bool everyPixel = transparentColour == vcl::clNone;
    const COLORREF rgb = everyPixel ? 0 : vcl::ColorToRGB(transparentColour);
    for (int y = 0; y < bitmap->Height(); ++y) {
        BYTE* row = Row(bitmap, y);
        for (int x = 0; x < bitmap->Width(); ++x) {
            BYTE* px = row + x * 4; // B, G, R, A
            if (!everyPixel && px[2] == GetRValue(rgb) && px[1] == GetGValue(rgb) && px[0] == GetBValue(rgb)) continue;
            // The weights add up to 256, so the shift divides by their sum and 128 rounds. Pure
            // red gives (77 * 255 + 128) >> 8 = 77, and white stays 255.
            const BYTE grey = static_cast<BYTE>((77 * px[2] + 150 * px[1] + 29 * px[0] + 128) >> 8);
            px[0] = px[1] = px[2] = grey;
        }
    }
}

// Mode 2 keeps alpha and greys each pixel, and needs a 32-bit source for CopyBitmapRectTo to copy
// anything. Other modes give a 24-bit result that keeps pixels of its bottom left colour ungreyed
// as the transparent key.
std::unique_ptr<vcl::TBitmap> CreateGrayBitmap(vcl::TBitmap* bitmap, const RECT& rect, int mode)
{
    if (!bitmap) return nullptr;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (mode == 2) {
        std::unique_ptr<vcl::TBitmap> grey = ZeroBitmap(width, height, vcl::pf32bit);
        CopyBitmapRectTo(bitmap, grey.get(), rect, 0, 0);
        MakeBitmapGray(grey.get(), vcl::clNone);
        return grey;
    }
    auto grey = std::make_unique<vcl::TBitmap>();
    grey->PixelFormat = vcl::pf24bit;
    grey->SetSize(width, height);
    grey->Canvas()->CopyRect(RECT{0, 0, width, height}, bitmap->Canvas(), rect);
    MakeBitmapGray(grey.get(), grey->Canvas()->Pixel(0, height - 1));
    return grey;
}

void DrawGraphicGrayscale(vcl::TCanvas* canvas, vcl::TGraphic* graphic, const RECT& rect)
{
    auto* gp = dynamic_cast<TGPGraphic*>(graphic);
    if (!gp) {
        vcl::TBitmap bitmap;
        try {
            bitmap.Assign(graphic);
            bitmap.PixelFormat = vcl::pf24bit;
        } catch (const vcl::Exception&) {
            // A graphic that is no bitmap is drawn as it is.
        }
        canvas->StretchDraw(rect, &bitmap);
        return;
    }
    TGPImage* image = gp->GetImage();
    if (!image) return;
    auto* gpCanvas = dynamic_cast<TGPCanvas*>(canvas);
    std::unique_ptr<TGPGraphics> own;
    // GDI+ refuses calls on a graphics object whose device context is still handed out, so the
    // canvas has to give it back before Graphics() is used.
    if (gpCanvas)
        gpCanvas->ReleaseGraphicsDC();
    else
        own = std::make_unique<TGPGraphics>(canvas->Handle());
    TGPGraphics* graphics = gpCanvas ? gpCanvas->Graphics() : own.get();
    TGPImageAttributes attributes;
    // Rows are the input channels and columns the outputs, so red, green and blue each receive
    // 0.299 R + 0.587 G + 0.114 B, and alpha passes unchanged.
    const ColorMatrix grey{{{0.299f, 0.299f, 0.299f, 0, 0},
                            {0.587f, 0.587f, 0.587f, 0, 0},
                            {0.114f, 0.114f, 0.114f, 0, 0},
                            {0, 0, 0, 1, 0},
                            {0, 0, 0, 0, 1}}};
    attributes.CheckStatus(GdipSetImageAttributesColorMatrix(attributes.Native(), ColorAdjustTypeBitmap, TRUE, &grey,
                                                             nullptr, ColorMatrixFlagsDefault));
    const SIZE size = image->GetSize();
    graphics->DrawImageRectRectI(image, RectToGPRect(rect), 0, 0, size.cx, size.cy, UnitPixel, &attributes);
}

std::unique_ptr<TGPGraphic> LoadGPGraphicFile(const vcl::String& fileName)
{
    try {
        auto graphic = std::make_unique<TGPGraphic>();
        // Must come before the load: it makes LoadFromFile create a TGPBitmap, and switching it on
        // later would swap the picture for a blank one.
        graphic->SetBitmapMode(true);
        graphic->LoadFromFile(fileName);
        return graphic;
    } catch (const vcl::Exception&) {
        return nullptr;
    }
}

std::unique_ptr<vcl::TGraphic> LoadImageFileAsGraphic(const vcl::String& fileName)
{
    try {
        auto png = std::make_unique<TPNGImage>();
        png->LoadFromFile(fileName);
        TGPImage* image = png->GetImage();
        // An image with more than one frame dimension is returned as the GDI+ graphic, because a
        // plain bitmap would hold a single frame.
        if (image->GetFrameDimensionsCount() > 1) return png;
        auto bitmap = std::make_unique<vcl::TBitmap>();
        bitmap->Assign(png.get());
        bitmap->PixelFormat = (image->GetFlags() & ImageFlagsHasAlpha) ? vcl::pf32bit : vcl::pf24bit;
        return bitmap;
    } catch (const vcl::Exception&) {
        return nullptr;
    }
}

// Opening and reading errors reach the caller as exceptions; the result is never null.
std::unique_ptr<vcl::TBitmap> LoadBitmapFile(const vcl::String& fileName)
{
    auto bitmap = std::make_unique<vcl::TBitmap>();
    vcl::TFileStream file(fileName, vcl::fmOpenRead);
    bitmap->LoadFromStream(&file);
    bitmap->PixelFormat = vcl::pf24bit;
    return bitmap;
}

} // namespace lx
