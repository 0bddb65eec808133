// The image list: images of one size kept side by side in one bitmap (the
// strip), drawn by index with their alpha. Tab controls draw their tab images
// from one; the class library's TImageList keeps its images in one.
#include <QPainter>

#include <algorithm>

#include "Engine.h"
#include "win32/Surface.h"

struct _IMAGELIST {
    int cx = 16, cy = 16;
    UINT flags = 0;
    int count = 0;
    HBITMAP strip = nullptr;   // count * cx by cy, premultiplied ARGB
    HBITMAP mask = nullptr;    // same size: black where an image shows, white where it is clear

    _IMAGELIST(int w, int h, UINT f) : cx(w), cy(h), flags(f)
    {
        strip = win32::BitmapFromImage(QImage(1, cy, QImage::Format_ARGB32_Premultiplied));
        mask = win32::BitmapFromImage(QImage(1, cy, QImage::Format_ARGB32_Premultiplied));
    }
    ~_IMAGELIST()
    {
        DeleteObject(strip);
        DeleteObject(mask);
    }
    _IMAGELIST(const _IMAGELIST&) = delete;
    _IMAGELIST& operator=(const _IMAGELIST&) = delete;

    QImage& Strip() const { return *win32::BitmapImage(strip); }
    QImage& Mask() const { return *win32::BitmapImage(mask); }
    bool Valid(int index) const { return index >= 0 && index < count; }

    // Rebuilds the strip and the mask from the cells (the mask follows the alpha).
    void Store(const std::vector<QImage>& cells)
    {
        QImage s(std::max(1, static_cast<int>(cells.size()) * cx), cy, QImage::Format_ARGB32_Premultiplied);
        s.fill(0);
        QPainter p(&s);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (size_t i = 0; i < cells.size(); ++i)
            p.drawImage(static_cast<int>(i) * cx, 0, cells[i]);
        p.end();
        QImage m(s.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                m.setPixel(x, y, qAlpha(s.pixel(x, y)) ? 0xFF000000 : 0xFFFFFFFF);
        Strip() = s;
        Mask() = m;
        count = static_cast<int>(cells.size());
    }
    std::vector<QImage> Cells() const
    {
        std::vector<QImage> cells;
        for (int i = 0; i < count; ++i)
            cells.push_back(Strip().copy(i * cx, 0, cx, cy));
        return cells;
    }
};

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int)
{
    if (cx <= 0 || cy <= 0)
        return nullptr;
    return new _IMAGELIST(cx, cy, flags);
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
    delete list;
    return list != nullptr;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    return list ? list->count : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy)
{
    if (!list || !cx || !cy)
        return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

// The bitmap is cut into cx-wide images (a narrower one gives one image). With
// a mask, white mask pixels are clear; without one, a list made with
// ILC_MASK takes the bitmap as opaque and a 32-bit list keeps its alpha.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask)
{
    const QImage* source = win32::BitmapImage(image);
    if (!list || !source || source->isNull())
        return -1;
    QImage img = source->convertToFormat(QImage::Format_ARGB32);
    const QImage* maskImage = win32::BitmapImage(mask);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QRgb px = img.pixel(x, y);
            if (maskImage && maskImage->rect().contains(x, y))
                px = (maskImage->pixel(x, y) & 0x00FFFFFF) ? 0 : (px | 0xFF000000);
            else if (!(list->flags & ILC_COLOR32) || (list->flags & ILC_MASK))
                px |= 0xFF000000;
            img.setPixel(x, y, px);
        }
    img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int first = list->count;
    std::vector<QImage> cells = list->Cells();
    for (int x = 0; x == 0 || x + list->cx <= img.width(); x += list->cx) {
        QImage cell(list->cx, list->cy, QImage::Format_ARGB32_Premultiplied);
        cell.fill(0);
        QPainter p(&cell);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, img, x, 0, list->cx, list->cy);
        p.end();
        cells.push_back(cell);
    }
    list->Store(cells);
    return first;
}

BOOL ImageList_Remove(HIMAGELIST list, int index)
{
    if (!list || (index != -1 && !list->Valid(index)))
        return FALSE;
    std::vector<QImage> cells = list->Cells();
    if (index == -1)
        cells.clear();
    else
        cells.erase(cells.begin() + index);
    list->Store(cells);
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style)
{
    if (!list || !list->Valid(index))
        return FALSE;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, (style & ILD_MASK) ? list->mask : list->strip);
    BOOL done;
    if (style & ILD_MASK) {
        done = BitBlt(dc, x, y, list->cx, list->cy, source, index * list->cx, 0, SRCCOPY);
    } else {
        BLENDFUNCTION blend;
        blend.AlphaFormat = AC_SRC_ALPHA;
        if (style & ILD_BLEND50)
            blend.SourceConstantAlpha = 128;
        done = AlphaBlend(dc, x, y, list->cx, list->cy, source, index * list->cx, 0, list->cx, list->cy, blend);
    }
    SelectObject(source, old);
    DeleteDC(source);
    return done;
}

BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info)
{
    if (!list || !list->Valid(index) || !info)
        return FALSE;
    info->hbmImage = list->strip;
    info->hbmMask = list->mask;
    info->rcImage = RECT{index * list->cx, 0, (index + 1) * list->cx, list->cy};
    return TRUE;
}
