// Image lists: equal-size images kept as 32-bit pictures with alpha, so a
// masked or colour-keyed image becomes transparent once, when it is added.
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "comctl/CommCtrl.h"
#include "win32/Surface.h"

// Cuts bitmaps into equal tiles, works out each tile's transparency once, and draws tiles by index
// with alpha blending. Adding and replacing both go through Cut, which reads the size and flags
// fixed at creation, so drawing needs no mask. Callers hold a raw pointer to this struct from
// ImageList_Create until ImageList_Destroy. An image's index is its position in the vector, so
// removing one moves the later ones down. Overlays are stored as such indexes and are checked when
// an image is drawn, not when they are set.
struct IMAGELIST {
    int cx = 0, cy = 0;
    UINT flags = 0;
    std::vector<QImage> images;
    std::array<int, 5> overlays{-1, -1, -1, -1, -1}; // overlay 1..4 -> image index
};

namespace {

// A null list, a negative index and an index past the end all fail here, so an overlay slot still
// at -1 counts as having no image.
bool Valid(HIMAGELIST list, int index)
{
    return list && index >= 0 && index < static_cast<int>(list->images.size());
}

// The images a strip holds, cut at the list's width; the mask's set (white)
// pixels, or the key colour, become transparent.
std::vector<QImage> Cut(HIMAGELIST list, HBITMAP image, const QImage* mask, const QRgb* key)
{
    std::vector<QImage> out;
    const QImage* strip = win32::BitmapImage(image);
    if (!strip || strip->isNull() || list->cx <= 0 || list->cy <= 0) return out;
    QImage src = strip->convertToFormat(QImage::Format_ARGB32);
    // The mask or key counts in lists created with ILC_MASK; other lists ignore it and treat the
    // tile as unmasked.
    bool masked = (list->flags & ILC_MASK) && (mask || key);
    // Whole tiles are taken and a narrower rest is dropped: a strip 50 wide cut at 16 gives tiles
    // at 0, 16 and 32, since 48 + 16 exceeds 50.
    for (int left = 0; left + list->cx <= src.width(); left += list->cx) {
        QImage one = src.copy(left, 0, list->cx, list->cy).convertToFormat(QImage::Format_ARGB32);
        if (masked) {
            for (int y = 0; y < one.height(); ++y)
                for (int x = 0; x < one.width(); ++x) {
                    QRgb p = one.pixel(x, y);
                    // The mask covers the whole strip, hence x + left. A pixel beyond the mask's
                    // edges counts as opaque, and both comparisons leave out the alpha byte.
                    bool clear = mask ? (x + left < mask->width() && y < mask->height() &&
                                         (mask->pixel(x + left, y) & 0xFFFFFF) != 0)
                                      : (p & 0xFFFFFF) == *key;
                    one.setPixel(x, y, clear ? 0u : (p | 0xFF000000u));
                }
        } else if (!(list->flags & ILC_COLOR32) || !src.hasAlphaChannel()) {
            // Without a mask or an alpha channel of its own, every pixel shows.
            for (int y = 0; y < one.height(); ++y)
                for (int x = 0; x < one.width(); ++x) one.setPixel(x, y, one.pixel(x, y) | 0xFF000000u);
        }
        out.push_back(std::move(one));
    }
    return out;
}

int Append(HIMAGELIST list, std::vector<QImage> images)
{
    // A strip that gave no tile leaves the list alone. Three tiles added to a list of five return
    // 5 and become images 5, 6 and 7.
    if (images.empty()) return -1;
    int first = static_cast<int>(list->images.size());
    for (QImage& i : images) list->images.push_back(std::move(i));
    return first;
}

void Blend(HDC dc, int x, int y, const QImage& image)
{
    HBITMAP bitmap = win32::BitmapFromImage(image);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    AlphaBlend(dc, x, y, image.width(), image.height(), mem, 0, 0, image.width(), image.height(), blend);
    // A bitmap cannot be deleted while a DC holds it, so the old one is selected back first.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bitmap);
}

// The selected look: the image half covered by the highlight colour, where it is opaque.
QImage Highlighted(const QImage& image)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            QRgb p = out.pixel(x, y);
            // Averages each channel with the highlight: red 200 against 0 gives 100. Alpha is
            // kept, so transparent pixels stay transparent.
            out.setPixel(x, y,
                         qRgba((qRed(p) + GetRValue(hl)) / 2, (qGreen(p) + GetGValue(hl)) / 2,
                               (qBlue(p) + GetBValue(hl)) / 2, qAlpha(p)));
        }
    return out;
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int)
{
    if (cx <= 0 || cy <= 0) return nullptr;
    auto list = std::make_unique<IMAGELIST>();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    list->images.reserve(static_cast<size_t>(std::max(0, initial)));
    // Ownership passes to the caller and comes back through ImageList_Destroy.
    return list.release();
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
    std::unique_ptr<IMAGELIST> owned(list);
    return list != nullptr;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count)
{
    if (!list) return FALSE;
    QImage blank(list->cx, list->cy, QImage::Format_ARGB32);
    blank.fill(0);
    // Growing appends fully transparent images, which ImageList_Replace can fill later; shrinking
    // drops images from the end.
    list->images.resize(count, blank);
    return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy)
{
    if (!list || !cx || !cy) return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask)
{
    if (!list) return -1;
    const QImage* m = mask ? win32::BitmapImage(mask) : nullptr;
    return Append(list, Cut(list, image, m, nullptr));
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask)
{
    if (!list) return -1;
    // COLORREF keeps red in its low byte, QRgb keeps blue there, so 0x0000FF (red) has to become
    // 0xFF0000 before Cut can compare it.
    QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask)) & 0xFFFFFF;
    return Append(list, Cut(list, image, nullptr, &key));
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask)
{
    if (!Valid(list, index)) return FALSE;
    std::vector<QImage> cut = Cut(list, image, mask ? win32::BitmapImage(mask) : nullptr, nullptr);
    if (cut.empty()) return FALSE;
    // The first tile is used and the rest of a wider bitmap is dropped. A bitmap too narrow for
    // one tile has failed above, with the old image still in place.
    list->images[static_cast<size_t>(index)] = std::move(cut.front());
    return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int index)
{
    if (!list) return FALSE;
    if (index == -1) {
        list->images.clear();
        return TRUE;
    }
    if (!Valid(list, index)) return FALSE;
    list->images.erase(list->images.begin() + index);
    return TRUE;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay)
{
    if (!list || overlay < 1 || overlay > 4) return FALSE;
    list->overlays[static_cast<size_t>(overlay)] = image;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style)
{
    if (!Valid(list, index) || !dc) return FALSE;
    const QImage& image = list->images[static_cast<size_t>(index)];
    Blend(dc, x, y, (style & ILD_SELECTED) ? Highlighted(image) : image);
    // The overlay number sits in bits 8 to 11 of the style, so 0x0200 gives 2; 0 means no overlay.
    int overlay = static_cast<int>((style & ILD_OVERLAYMASK) >> 8);
    if (overlay >= 1 && overlay <= 4 && Valid(list, list->overlays[static_cast<size_t>(overlay)]))
        Blend(dc, x, y, list->images[static_cast<size_t>(list->overlays[static_cast<size_t>(overlay)])]);
    return TRUE;
}
