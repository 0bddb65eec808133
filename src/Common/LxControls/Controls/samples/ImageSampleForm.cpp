// The sample form "skinimages": picture views as the program places them: a
// photo fitted into the view, the same photo zoomed in so it can be panned,
// one turned a quarter, and the caption editor with its text over the photo.
// The picture views' tests drive it, and scripts/screenshot shows it.
#include "LxControls/LxButtons.h"
#include "LxControls/LxImage.h"
#include "LxControls/LxImageEx.h"
#include "SampleForms.h"
#include "SamplePictures.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;

namespace {

const TColor kBackground = 0x00F6F4F3; // the frame colour of the default skin

template <typename T>
T* Place(TCustomForm* form, const String& name, int left, int top, int width, int height)
{
    auto* control = new T(form);
    control->SetName(name);
    control->SetBounds(left, top, width, height);
    control->SetParent(form);
    return control;
}

void ShowPhoto(TLxImage* view, const QImage& photo)
{
    TBitmap bitmap;
    bitmap.SetImage(photo);
    view->Picture()->SetGraphic(&bitmap);
}

// The zoom at which a w x h picture fits the view, as the editors compute it.
float FitZoom(TLxImage* view, int w, int h)
{
    return std::min(view->ClientWidth() * 100.0f / w, view->ClientHeight() * 100.0f / h);
}

TCustomForm* MakeImageForm()
{
    RegisterControlClasses();
    auto* form = new TForm(Application(), 0);
    form->SetName(u"ImageSample");
    form->SetCaption(u"Picture views");
    form->SetBounds(20, 2, 640, 500);
    form->SetColor(kBackground);
    form->Font()->SetName(u"DejaVu Sans");
    form->Font()->SetSize(9);
    const QImage photo = lxsample::Landscape(640, 400);

    auto* fitted = Place<TLxImage>(form, u"FittedImage", 16, 16, 296, 220);
    fitted->SetColor(clBlack);
    fitted->SetCenter(true);
    ShowPhoto(fitted, photo);
    fitted->SetZoom(FitZoom(fitted, photo.width(), photo.height()));

    auto* zoomed = Place<TLxImage>(form, u"ZoomedImage", 328, 16, 296, 220);
    zoomed->SetColor(clBlack);
    zoomed->SetCenter(true);
    ShowPhoto(zoomed, photo);
    zoomed->SetZoom(150);
    // Panned to the sun, as a person would look at it.
    zoomed->ScrollBy(960 * 7 / 10 - 148 - zoomed->ScrollX(), 600 * 32 / 100 - 110 - zoomed->ScrollY());

    auto* turned = Place<TLxImage>(form, u"TurnedImage", 16, 252, 296, 220);
    turned->SetColor(clBlack);
    turned->SetCenter(true);
    ShowPhoto(turned, photo);
    turned->SetZoom(FitZoom(turned, photo.height(), photo.width()));
    turned->SetRotation(90);

    auto* caption = Place<TLxImageEx>(form, u"CaptionImage", 328, 252, 296, 220);
    caption->SetColor(clBlack);
    caption->SetCenter(true);
    ShowPhoto(caption, photo);
    caption->SetZoom(FitZoom(caption, photo.width(), photo.height()));
    caption->SetTextFontName(u"DejaVu Sans");
    caption->SetTextSize(14);
    caption->SetTextStyle(1u << fsBold);
    caption->SetTextColor(clYellow);
    caption->SetText(u"Summer 2026\rLake Ardon");
    caption->SetTextLeft(24);
    caption->SetTextTop(60);
    return form;
}

const bool kRegistered = testsupport::RegisterSampleForm("skinimages", &MakeImageForm);

} // namespace
