/*
 * Turns styled text and picture files into BGRA layers and offers them as COM objects. The
 * settings object checks each value and stores it in a TextStyle under a lock; making a text layer
 * copies that style, so drawing runs on a fixed set of values. DrawTextLayer measures the lines,
 * turns them into one path, and paints the shadow first and the text over it. Painting, blurring
 * and scaling work on premultiplied pixels, while finished layers hold straight alpha, and LayerOf
 * is the step between the two. Text needs a running QGuiApplication.
 */
#include "TextArt.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "MediaReaders.h"
#include "base/WString.h"

namespace corvanta {

namespace {

// Red sits in the lowest byte: 0x0000FF is pure red and 0xFF8000 gives red 0, green 128, blue 255.
// A value with something in its top byte, such as -1, becomes white.
QColor ColourOf(INT colour)
{
    if (colour & 0xFF000000) return QColor(255, 255, 255);
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

QFont FontOf(const TextStyle& s)
{
    QFont font(s.face.empty() ? QStringLiteral("Arial") : QString::fromUtf16(s.face.data(), qsizetype(s.face.size())));
    // Qt accepts only pixel sizes above zero, so tiny sizes are raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(s.pixelSize))));
    font.setBold(s.style & TEXT_STYLE_BOLD);
    font.setItalic(s.style & TEXT_STYLE_ITALIC);
    font.setUnderline(s.style & TEXT_STYLE_UNDERLINE);
    font.setStrikeOut(s.style & TEXT_STYLE_STRIKEOUT);
    return font;
}

// Dropping carriage returns first lets both line-ending styles split on the line feed alone. Empty
// lines are kept and take up height: "a", a blank line and "b" come out as three entries.
QStringList LinesOf(const std::u16string& text)
{
    QString t = QString::fromUtf16(text.data(), qsizetype(text.size()));
    t.remove(QLatin1Char('\r'));
    return t.split(QLatin1Char('\n'));
}

// One pass of a box blur along rows (or columns) of premultiplied pixels.
void BoxBlurPass(QImage& image, int radius, bool vertical)
{
    const int w = image.width(), h = image.height();
    const int lines = vertical ? w : h, length = vertical ? h : w;
    // The averages are taken from this copy, since the pixels are overwritten as the loop goes and
    // would otherwise feed blurred values into their neighbours.
    std::vector<uint32_t> line(static_cast<size_t>(length));
    auto pixel = [&](int l, int i) -> uint32_t& {
        int x = vertical ? l : i, y = vertical ? i : l;
        return reinterpret_cast<uint32_t*>(image.scanLine(y))[x];
    };
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i) line[size_t(i)] = pixel(l, i);
        for (int i = 0; i < length; ++i) {
            uint32_t sum[4] = {0, 0, 0, 0};
            int n = 0;
            // The window is cut off at the image edge and n counts only the pixels inside it. With
            // radius 2 the first pixel averages three values, not five, so borders are not
            // darkened. Dividing all four channels by the same n also keeps each colour no larger
            // than its alpha, as premultiplied pixels require.
            for (int k = std::max(0, i - radius); k <= std::min(length - 1, i + radius); ++k, ++n)
                for (int c = 0; c < 4; ++c) sum[c] += (line[size_t(k)] >> (8 * c)) & 0xFF;
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c) out |= (sum[c] / uint32_t(n)) << (8 * c);
            pixel(l, i) = out;
        }
    }
}

// Converts to straight alpha, the form Layer promises, and copies row by row so that the result
// owns its pixels and does not depend on the image's row stride.
LayerPtr LayerOf(const QImage& image, int ascent)
{
    QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    auto layer = std::make_shared<Layer>();
    layer->width = straight.width();
    layer->height = straight.height();
    layer->ascent = ascent;
    layer->bgra.resize(size_t(layer->width) * layer->height * 4);
    for (int y = 0; y < layer->height; ++y)
        std::memcpy(&layer->bgra[size_t(y) * layer->width * 4], straight.constScanLine(y), size_t(layer->width) * 4);
    return layer;
}

} // namespace

// The cast gives null both when there is no application object and when it is a plain
// QCoreApplication, which has no font support.
bool CanDrawText()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

LayerPtr DrawTextLayer(const TextStyle& s)
{
    if (s.text.empty() || !CanDrawText()) return nullptr;
    const QFont font = FontOf(s);
    const QFontMetricsF metrics(font);
    const QStringList lines = LinesOf(s.text);
    // Starts at 1 so that text without visible width still gets a valid image. The right edge of
    // the bounding box counts as well as the advance, because slanted glyphs can reach past it.
    qreal textWidth = 1;
    for (const QString& line : lines)
        textWidth = std::max({textWidth, metrics.horizontalAdvance(line), metrics.boundingRect(line).right()});
    // The first line takes the full font height and each further one adds a line spacing, so three
    // lines need the height plus two spacings.
    const qreal textHeight = metrics.height() + (lines.size() - 1) * metrics.lineSpacing();

    const bool shadow = s.shadowOpacity > 0;
    // Room on every side for what spreads beyond the glyphs: the outline, plus the blur when a
    // shadow is drawn.
    const int pad = std::max(0, s.outlineWidth) + (shadow ? std::max(0, s.shadowBlur) : 0);
    const int dx = shadow ? s.shadowDx : 0, dy = shadow ? s.shadowDy : 0;
    const int marginX = std::max(0, s.marginX), marginY = std::max(0, s.marginY);
    // The shadow offset widens the image once, on the side the shadow falls. With margin 4,
    // outline 2, blur 3 and dx 5 the text width grows by 2 * 9 + 5 = 23, and the text starts at 9;
    // with dx -5 it starts at 14, leaving the space on the left.
    const int width = int(std::ceil(textWidth)) + 2 * (marginX + pad) + std::abs(dx);
    const int height = int(std::ceil(textHeight)) + 2 * (marginY + pad) + std::abs(dy);
    const qreal left = marginX + pad + std::max(0, -dx), top = marginY + pad + std::max(0, -dy);

    QPainterPath path;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Space left over beside this line compared with the widest one. For 30 spare pixels,
        // alignment 1 shifts the line by 15, alignment 2 by 30, and others leave it at the left.
        qreal room = textWidth - metrics.horizontalAdvance(lines[i]);
        qreal x = left + (s.alignment == 1 ? room / 2 : s.alignment == 2 ? room : 0);
        path.addText(x, top + metrics.ascent() + i * metrics.lineSpacing(), font, lines[i]);
    }
    // Zero, the default in TextStyle, means fully opaque here, not invisible.
    const qreal opacity = s.opacity > 0 ? std::min(s.opacity, 100) / 100.0 : 1.0;
    auto paintText = [&](QPainter& p, const QColor& fill, const QColor& outline) {
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the glyph edge, so it is twice the wanted width. The fill has to
        // come second: it covers the inner half and leaves outlineWidth pixels showing outside.
        if (s.outlineWidth > 0)
            p.strokePath(path, QPen(outline, 2.0 * s.outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.fillPath(path, fill);
    };

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (shadow) {
        // The shadow gets an image of its own, so the blur leaves the text sharp and the opacity
        // applies once to the finished shadow, not separately to its outline and fill.
        QImage cast(width, height, QImage::Format_ARGB32_Premultiplied);
        cast.fill(Qt::transparent);
        {
            // This painter must end with its block, before the blur writes to the same image's
            // pixels directly.
            QPainter p(&cast);
            p.translate(dx, dy);
            paintText(p, ColourOf(s.shadowColour), ColourOf(s.shadowColour));
        }
        if (s.shadowBlur > 0) {
            BoxBlurPass(cast, s.shadowBlur, false);
            BoxBlurPass(cast, s.shadowBlur, true);
        }
        QPainter p(&image);
        // The shadow fades along with the whole layer: opacity 50 and shadow opacity 40 draw it at
        // 0.2.
        p.setOpacity(opacity * std::min(s.shadowOpacity, 100) / 100.0);
        p.drawImage(0, 0, cast);
    }
    {
        QPainter p(&image);
        p.setOpacity(opacity);
        paintText(p, ColourOf(s.colour), ColourOf(s.outlineColour));
    }
    return LayerOf(image, int(std::lround(top + metrics.ascent())));
}

LayerPtr LoadPictureLayer(const std::string& pathUtf8)
{
    auto layer = std::make_shared<Layer>();
    if (!DecodePictureBgra(pathUtf8, layer->width, layer->height, layer->bgra)) return nullptr;
    return layer;
}

Layer ScaleLayer(const Layer& layer, int width, int height)
{
    width = std::max(1, width);
    height = std::max(1, height);
    if (layer.width == width && layer.height == height) return layer;
    // Wraps the layer's pixels without copying them; the conversion below makes the copy, so the
    // source need only live through this call.
    QImage source(layer.bgra.data(), layer.width, layer.height, layer.width * 4, QImage::Format_ARGB32);
    // Smooth scaling over premultiplied pixels keeps transparent colours out of the edges.
    QImage scaled = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return *LayerOf(scaled, layer.ascent);
}

// ---------------------------------------------------------------- the COM object

namespace {

inline constexpr IID IID_ITextStyleAccess = MakeGuid("{587DEFBC-46A0-4B6D-B603-17107D4D0D28}");

// Answered by this library's settings objects, so the text-art object reads
// them without trusting foreign ones.
struct ITextStyleAccess : IUnknown {
    virtual TextStyle Style() = 0;

protected:
    // Not public, so nobody can delete a settings object through this interface; its life is ended
    // by Release alone.
    ~ITextStyleAccess() = default;
};

class TextArtLayer final : public com::Object<IKvTextArtLayer> {
public:
    explicit TextArtLayer(LayerPtr layer) : m_layer(std::move(layer)) {}
    INT GetWidth() override { return m_layer->width; }
    INT GetHeight() override { return m_layer->height; }
    // The pointer leads into the layer held by this object, so it is good only as long as the
    // caller keeps a reference to the object.
    HRESULT GetBits(const BYTE** bits) override
    {
        if (!bits) return E_POINTER;
        *bits = m_layer->bgra.data();
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IKvTextArtLayer ? static_cast<IKvTextArtLayer*>(this) : nullptr;
    }

private:
    LayerPtr m_layer;
};

// Turns a failed drawing or decoding into E_FAIL, which also guarantees that TextArtLayer is never
// built around a null layer.
HRESULT OutLayer(LayerPtr layer, IKvTextArtLayer** out)
{
    if (!layer) return E_FAIL;
    return com::CreateObject<TextArtLayer>(IID_IKvTextArtLayer, reinterpret_cast<void**>(out), std::move(layer));
}

// The setters check their arguments before touching the style, so a refused call leaves the former
// values in place.
class TextSettings final : public com::Object<IKvTextSettings, ITextStyleAccess> {
public:
    HRESULT SetText(BSTR text) override { return SetString(text, kMaxLayerText, m_style.text); }
    HRESULT SetFontName(BSTR face) override { return SetString(face, kMaxFaceName, m_style.face); }
    HRESULT SetColor(INT colour) override
    {
        return Set([&] { m_style.colour = colour; });
    }
    HRESULT SetSize(INT points) override
    {
        if (points < 1 || points > 1000) return E_INVALIDARG;
        return Set([&] { m_style.pixelSize = PointsToPixels(points); });
    }
    HRESULT SetStyle(INT style) override
    {
        // Bits above the lowest four are dropped silently; they do not make the call fail.
        return Set([&] { m_style.style = style & 15; });
    }
    HRESULT SetAlignment(INT alignment) override
    {
        if (alignment < 0 || alignment > 2) return E_INVALIDARG;
        return Set([&] { m_style.alignment = alignment; });
    }
    HRESULT SetShadow(INT dx, INT dy, INT colour, INT opacity, INT blur) override
    {
        if (opacity < 0 || opacity > 100 || blur < 0 || blur > 64 || std::abs(dx) > 256 || std::abs(dy) > 256)
            return E_INVALIDARG;
        // The five values change under one lock, so a copy taken by Style on another thread never
        // mixes an old and a new shadow. An opacity of 0 turns the shadow off.
        return Set([&] {
            m_style.shadowDx = dx;
            m_style.shadowDy = dy;
            m_style.shadowColour = colour;
            m_style.shadowOpacity = opacity;
            m_style.shadowBlur = blur;
        });
    }
    HRESULT SetOutline(INT width, INT colour) override
    {
        if (width < 0 || width > 64) return E_INVALIDARG;
        return Set([&] {
            m_style.outlineWidth = width;
            m_style.outlineColour = colour;
        });
    }
    HRESULT SetOpacity(INT opacity) override
    {
        if (opacity < 0 || opacity > 100) return E_INVALIDARG;
        return Set([&] { m_style.opacity = opacity; });
    }
    HRESULT SetMargins(INT x, INT y) override
    {
        if (x < 0 || y < 0 || x > 1024 || y > 1024) return E_INVALIDARG;
        return Set([&] {
            m_style.marginX = x;
            m_style.marginY = y;
        });
    }
    TextStyle Style() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_style;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        if (iid == IID_IKvTextSettings) return static_cast<IKvTextSettings*>(this);
        if (iid == IID_ITextStyleAccess) return static_cast<ITextStyleAccess*>(this);
        return nullptr;
    }

private:
    // Runs the change with the lock held. The mutex is not recursive, so the change must not call
    // Style or another setter.
    template <typename F>
    HRESULT Set(F change)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        change();
        return S_OK;
    }
    HRESULT SetString(BSTR value, size_t limit, std::u16string& field)
    {
        std::u16string_view v = base::View(value);
        if (v.size() > limit) return E_INVALIDARG;
        return Set([&] { field.assign(v); });
    }

    std::mutex m_lock;
    TextStyle m_style;
};

// Each object owns a single settings object, and GetTextSettings hands out that same one each
// time, so its callers see each other's changes.
class TextArt final : public com::Object<IKvTextArt> {
public:
    HRESULT CreateImageLayer(BSTR path, IKvTextArtLayer** layer) override
    {
        if (!layer) return E_POINTER;
        *layer = nullptr;
        if (!path) return E_INVALIDARG;
        return OutLayer(LoadPictureLayer(base::Utf16ToUtf8(base::View(path))), layer);
    }
    HRESULT GetTextSettings(IKvTextSettings** settings) override
    {
        if (!settings) return E_POINTER;
        *settings = static_cast<IKvTextSettings*>(m_settings.CopyOut());
        return S_OK;
    }
    HRESULT CreateTextLayer(IKvTextSettings* settings, INT* width, INT* height, INT* ascent,
                            IKvTextArtLayer** layer) override
    {
        if (!layer) return E_POINTER;
        *layer = nullptr;
        // Only settings objects that answer the private interface are accepted; another
        // implementation of IKvTextSettings gets E_INVALIDARG.
        com::ComPtr<ITextStyleAccess> access;
        if (!settings || FAILED(settings->QueryInterface(IID_ITextStyleAccess, reinterpret_cast<void**>(access.Out()))))
            return E_INVALIDARG;
        TextStyle style = access->Style();
        if (style.text.empty()) return E_INVALIDARG;
        // Tested here as well as in DrawTextLayer, which returns null for every failure, so that a
        // missing Qt application can be told apart as E_UNEXPECTED.
        if (!CanDrawText()) return E_UNEXPECTED;
        LayerPtr drawn = DrawTextLayer(style);
        if (!drawn) return E_FAIL;
        // The sizes are read before the layer is moved into its COM object on the last line.
        if (width) *width = drawn->width;
        if (height) *height = drawn->height;
        if (ascent) *ascent = drawn->ascent;
        return OutLayer(std::move(drawn), layer);
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IKvTextArt ? static_cast<IKvTextArt*>(this) : nullptr;
    }

private:
    com::ComPtr<TextSettings> m_settings = com::MakeObject<TextSettings>();
};

} // namespace

HRESULT CreateTextArt(IUnknown* outer, REFIID iid, void** ppv)
{
    return com::CreateInstanceOf<TextArt>(outer, iid, ppv);
}

} // namespace corvanta
