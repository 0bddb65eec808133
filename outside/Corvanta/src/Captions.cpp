// Photo clips' rotation and caption (IClipText), and drawing photos with
// them into the frames of a program.
#include <algorithm>
#include <cmath>

#include "Timeline.h"
#include "base/WString.h"

namespace corvanta {

namespace {

// Caption sizes are points of a frame this large.
constexpr double kCaptionFrameWidth = 720.0;
constexpr double kCaptionFrameHeight = 480.0;

} // namespace

// ---------------------------------------------------------------- drawing

bool PhotoRenderer::Render(const std::shared_ptr<const YuvFrame>& picture, const CaptionSettingsPtr& caption, int width,
                           int height, YuvFrame& out)
{
    // The last drawings are matched by pointer, not by content. That works because ChangeCaption
    // puts a new settings object in place for each change, and the shared pointers kept in the
    // slot stop an address from being reused while it is a key.
    if (!picture || !caption) return false;
    for (const Drawn& d : m_drawn) {
        if (d.picture == picture && d.caption == caption && d.width == width && d.height == height) {
            out = d.frame;
            return true;
        }
    }
    Drawn& slot = m_drawn[m_next];
    // Draw can fail only before it writes its output, so after a failure the slot's old keys still
    // match its old frame. The new keys are written after success for the same reason.
    if (!Draw(*picture, *caption, width, height, slot.frame)) return false;
    slot.picture = picture;
    slot.caption = caption;
    slot.width = width;
    slot.height = height;
    // Two slots take turns, so the older drawing is the one replaced. A hit does not change the
    // turn.
    m_next = 1 - m_next;
    out = slot.frame;
    return true;
}

bool PhotoRenderer::Draw(const YuvFrame& picture, const CaptionSettings& caption, int width, int height, YuvFrame& out)
{
    // The turn comes before the fitting because a quarter turn swaps the sides that FitRect has to
    // fit.
    const YuvFrame turned = TurnClockwise(picture, caption.rotation);
    const PixelRect area = FitRect(turned.width, turned.height, width, height);
    YuvFrame scaled;
    if (!m_converter.Scale(turned, area.width, area.height, false, kFilterBicubic, scaled)) return false;
    out = YuvFrame::Black(width, height);
    PasteFrame(scaled, out, area.x, area.y);
    if (caption.text.empty()) return true;
    TextStyle style;
    style.text = caption.text;
    style.face = caption.font;
    style.colour = caption.colour;
    style.style = caption.style;
    // The smaller of the two ratios keeps the caption in proportion at any frame size: 1920 x 1080
    // gives min(2.67, 2.25), so the text is drawn 2.25 times as large as at 720 x 480.
    style.pixelSize = PointsToPixels(caption.size) * std::min(width / kCaptionFrameWidth, height / kCaptionFrameHeight);
    LayerPtr text = DrawTextLayer(style);
    // A caption that yields no layer does not fail the drawing; the photo is shown without it.
    if (!text) return true;
    // The text stays inside the picture where it fits.
    double left = area.x + caption.x * area.width, top = area.y + caption.y * area.height;
    // The outer max wins when the text is wider than the picture: 800 pixels of text in a 720
    // pixel area at 0 gives min(left, -80), then 0, so the beginning of the text stays visible.
    left = std::max<double>(area.x, std::min(left, double(area.x + area.width - text->width)));
    top = std::max<double>(area.y, std::min(top, double(area.y + area.height - text->height)));
    BlendPicture(AlphaPictureFromBgra(text->bgra.data(), text->width, text->height), out, int(std::lround(left)),
                 int(std::lround(top)), 100);
    return true;
}

// ---------------------------------------------------------------- settings

HRESULT Clip::ChangeCaption(const std::function<HRESULT(CaptionSettings&)>& change)
{
    // The change is made on a copy that replaces the settings only on success, so a holder of the
    // old pointer keeps a consistent set. The callback runs with m_lock held and must not call
    // another setter, as std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_lock);
    auto copy = std::make_shared<CaptionSettings>(*m_caption);
    HRESULT hr = change(*copy);
    if (SUCCEEDED(hr)) m_caption = std::move(copy);
    return hr;
}

HRESULT Clip::CaptionField(INT CaptionSettings::*field, INT* value)
{
    if (!value) return E_POINTER;
    return ReadSettings(m_caption, [&](const CaptionSettings& s) {
        *value = s.*field;
        return S_OK;
    });
}

HRESULT Clip::ResetSettings()
{
    // The rotation lives in the same settings as the text, so it returns to its default too.
    return ChangeCaption([](CaptionSettings& s) {
        s = CaptionSettings{};
        return S_OK;
    });
}

HRESULT Clip::HasCaption(INT* has)
{
    if (!has) return E_POINTER;
    // Only text counts: a clip that is merely rotated answers 0.
    return ReadSettings(m_caption, [&](const CaptionSettings& s) {
        *has = s.text.empty() ? 0 : 1;
        return S_OK;
    });
}

HRESULT Clip::GetRotation(INT* degrees)
{
    return CaptionField(&CaptionSettings::rotation, degrees);
}
HRESULT Clip::GetColor(INT* colour)
{
    return CaptionField(&CaptionSettings::colour, colour);
}
HRESULT Clip::GetFontSize(INT* size)
{
    return CaptionField(&CaptionSettings::size, size);
}
HRESULT Clip::GetFontStyle(INT* style)
{
    return CaptionField(&CaptionSettings::style, style);
}

HRESULT Clip::SetRotation(INT degrees)
{
    // Angles are not normalised, so -90 and 360 are refused.
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) return E_INVALIDARG;
    return ChangeCaption([&](CaptionSettings& s) {
        s.rotation = degrees;
        return S_OK;
    });
}

HRESULT Clip::SetCaptionPos(DOUBLE x, DOUBLE y)
{
    // The position is a fraction of the fitted picture, not of the frame. Finite values outside 0
    // to 1 are stored as given and pulled inside by Draw.
    if (!std::isfinite(x) || !std::isfinite(y)) return E_INVALIDARG;
    return ChangeCaption([&](CaptionSettings& s) {
        s.x = x;
        s.y = y;
        return S_OK;
    });
}

HRESULT Clip::GetCaptionPos(DOUBLE* x, DOUBLE* y)
{
    if (!x || !y) return E_POINTER;
    return ReadSettings(m_caption, [&](const CaptionSettings& s) {
        *x = s.x;
        *y = s.y;
        return S_OK;
    });
}

HRESULT Clip::SetText(BSTR text)
{
    std::u16string_view t = base::View(text);
    if (t.size() > kMaxLayerText) return E_INVALIDARG;
    return ChangeCaption([&](CaptionSettings& s) {
        s.text.assign(t);
        return S_OK;
    });
}

HRESULT Clip::GetText(BSTR* text)
{
    if (!text) return E_POINTER;
    return ReadSettings(m_caption, [&](const CaptionSettings& s) { return OutText(text, s.text); });
}

HRESULT Clip::SetFontName(BSTR name)
{
    std::u16string_view n = base::View(name);
    if (n.size() > kMaxFaceName) return E_INVALIDARG;
    return ChangeCaption([&](CaptionSettings& s) {
        s.font.assign(n);
        return S_OK;
    });
}

HRESULT Clip::GetFontName(BSTR* name)
{
    if (!name) return E_POINTER;
    return ReadSettings(m_caption, [&](const CaptionSettings& s) { return OutText(name, s.font); });
}

HRESULT Clip::SetColor(INT colour)
{
    return ChangeCaption([&](CaptionSettings& s) {
        s.colour = colour;
        return S_OK;
    });
}

HRESULT Clip::SetFontSize(INT size)
{
    if (size < 1 || size > 1000) return E_INVALIDARG;
    return ChangeCaption([&](CaptionSettings& s) {
        s.size = size;
        return S_OK;
    });
}

HRESULT Clip::SetFontStyle(INT style)
{
    return ChangeCaption([&](CaptionSettings& s) {
        // Only the four low bits are kept, so 17 is stored as 1 instead of being refused.
        s.style = style & 15;
        return S_OK;
    });
}

} // namespace corvanta
