/*
 * Builds a form with one design-mode menu page and registers its maker under the name "menupage"
 * during static initialisation. MakeMenuPageForm() sets the page up first and then fills it
 * through Add() and AddLabel(), so the items join a page that already has its options and
 * background. The pictures are computed pixel by pixel through a function pointer and handed over
 * as a header and raw rows.
 */
#include "MenuPageSample.h"

#include "SampleForms.h"

using namespace vcl;

namespace menudesign::sample {

namespace {

// The item is named and in the page's list before it gets its bounds, so SetBoundsRect() runs on
// an item that already belongs to a page.
template <typename T>
T* Add(TDVDMenuPageEx* page, const String& name, RectF bounds)
{
    auto* item = new T();
    item->SetName(name);
    page->Items()->Add(item);
    item->SetBoundsRect(bounds);
    return item;
}

TDVDMenuLabelEx* AddLabel(TDVDMenuPageEx* page, const String& name, PointF at, const String& text, int size)
{
    // Callers choose just the corner; each label starts as a 10 x 10 box before its font and text
    // are set.
    auto* label = Add<TDVDMenuLabelEx>(page, name, {at.x, at.y, 10, 10});
    label->Font()->SetName(u"DejaVu Sans");
    label->Font()->SetColor(clWhite);
    label->Font()->SetStyle(1u << fsBold);
    label->SetFontSizeEx(static_cast<float>(size));
    label->SetText(text);
    return label;
}

} // namespace

SamplePicture MakeSamplePicture(int width, int height, ARGB (*pixel)(int, int, int, int))
{
    SamplePicture p;
    p.header.biWidth = width;
    // A negative height marks the rows as top-down, which matches the loop below: row 0 of the
    // buffer is the top row.
    p.header.biHeight = -height;
    p.header.biSizeImage = static_cast<DWORD>(width * height * 4);
    p.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels[static_cast<size_t>(y) * width + x] = pixel(x, y, width, height);
    return p;
}

ARGB GradientPixel(int, int y, int, int height)
{
    // Row 0 gives blue 160 and green 40. In a picture of 576 rows the last one gives 160 - 139 =
    // 21 and green 5, so the bottom is nearly black.
    const ARGB blue = static_cast<ARGB>(160 - 140 * y / height);
    return 0xFF000000u | (static_cast<ARGB>(blue / 4) << 8) | blue;
}

ARGB CheckedPixel(int x, int y, int, int)
{
    // Cells are 20 pixels wide and high. Pixel (0, 0) has the even sum 0 and gets the dark colour;
    // pixel (20, 0) has the sum 1 and gets the light one.
    return ((x / 20 + y / 20) % 2) ? 0xFFE0A030u : 0xFF8C3C14u;
}

TCustomForm* MakeMenuPageForm()
{
    auto* form = new TForm(Application(), 0);
    form->SetName(u"MenuPageSample");
    form->SetCaption(u"Menu page");
    form->SetBounds(20, 2, 560, 480);
    form->SetColor(0x00F6F4F3);
    auto* page = New<TSampleMenuPage>(form);
    page->SetName(u"MenuPage");
    page->SetBounds(10, 10, 540, 432);
    page->SetColor(0x00585050);
    page->SetOption(doDesignMode, true);
    page->SetOption(doCentrePage, true);
    page->SetOption(doFitPage, true);
    page->SetParent(form);
    page->SetPlaceholderText(u"Click to add text");
    const SamplePicture background = MakeSamplePicture(720, 576, &GradientPixel);
    page->SetBackgroundImage(&background.header, background.Bits());

    auto* frame = Add<TDVDMenuFrameEx>(page, u"Frame", {80, 120, 240, 180});
    const SamplePicture checked = MakeSamplePicture(240, 180, &CheckedPixel);
    frame->SetOutputImage(&checked.header, checked.Bits());
    auto* picture = Add<TDVDMenuImageEx>(page, u"Picture", {440, 140, 160, 120});
    const SamplePicture small = MakeSamplePicture(160, 120, &CheckedPixel);
    picture->SetOutputImage(&small.header, small.Bits());
    AddLabel(page, u"Title", {80, 40}, u"Holiday 2026", 40);
    AddLabel(page, u"Caption", {440, 320}, u"Play all", 24);
    page->SelectItem(frame);
    // With the page at (10, 10) and 540 x 432 in size, the client area becomes 560 x 452, which
    // leaves a margin of 10 on each side.
    form->SetClientWidth(page->Width() + 20);
    form->SetClientHeight(page->Height() + 20);
    return form;
}

namespace {
const bool kRegistered = testsupport::RegisterSampleForm("menupage", &MakeMenuPageForm);
} // namespace

} // namespace menudesign::sample
