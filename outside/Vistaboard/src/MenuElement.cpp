/*
 * Holds the values of one menu element, serves them through COM interfaces and paints them into an
 * ARGB image for the composer. Setters write to the record m_data, and those that change the
 * content call Changed, which drops the cached output and thumbnail. The next Render then goes
 * through Paint, which picks the picture, frame or text painter, turns the result and lays the
 * highlight over it. Decoded files and the open video outlive such changes and are kept until
 * ReleaseMedia or a new video source. Pixels and bitmaps handed to the composer belong to the
 * element and stay valid only until it repaints or releases them.
 */
#include "MenuElement.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>

#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "shared/ColorConvert.h"
#include "MenuText.h"

namespace vistaboard {
namespace {

struct GpGraphicsDeleter {
    void operator()(GpGraphics* g) const { GdipDeleteGraphics(g); }
};

// Output levels: the element's level, then its place on the page.
constexpr INT kLevelSteps = 4096;

std::u16string Text(BSTR s)
{
    // The length comes from the BSTR itself, so embedded zero characters survive; a null BSTR
    // counts as an empty string.
    return s ? std::u16string(s, SysStringLen(s)) : std::u16string();
}

HRESULT OutText(std::u16string_view text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = base::AllocBstr(text);
    // A null BSTR is a valid empty string, so a null result means out of memory only when there
    // was text to copy.
    return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
}

HRESULT OutPath(const std::string& path, BSTR* out)
{
    return OutText(base::Utf8ToUtf16(path), out);
}

QString ToQString(std::u16string_view s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

QImage ToArgb(QImage image)
{
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// A picture recoloured in one colour, its coverage kept.
QImage Tinted(const QImage& shape, ARGB color)
{
    // The conversion guarantees four bytes per pixel for the cast below. scanLine detaches the
    // copy, so a shape that shares its pixels with a cached picture is not recoloured along with
    // it.
    QImage out = ToArgb(shape);
    const uint alpha = (color >> 24) & 0xFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<uint*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Multiplies the two alphas and rounds to the nearest step: coverage 200 under a
            // colour of alpha 128 gives (25600 + 127) / 255 = 100. An opaque colour leaves the
            // coverage as it was.
            uint a = ((row[x] >> 24) * alpha + 127) / 255;
            row[x] = (a << 24) | (color & 0x00FFFFFF);
        }
    }
    return out;
}

QRect Scaled(const std::array<INT, 15>& l, int at, double sx, double sy)
{
    return QRect(int(l[at] * sx + 0.5), int(l[at + 1] * sy + 0.5), int(l[at + 2] * sx + 0.5),
                 int(l[at + 3] * sy + 0.5));
}

// Text needs Qt's font database, which lives in a GUI application object. A
// process that has none (the DVD output, tests) gets one on first use; without
// a display it draws off screen.
bool EnsureFonts()
{
    // Serialises the check and the creation, so two threads painting text at once cannot both
    // construct an application object.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    // A process that already runs a plain QCoreApplication cannot be given a GUI one beside it;
    // the answer is then false and PaintText leaves the text out.
    if (QCoreApplication::instance()) return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does;
    // hence the statics.
    static int argc = 1;
    static char name[] = "discwright";
    static char platformKey[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, nullptr, nullptr, nullptr};
    const bool headless = !qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY") &&
                          !qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (headless) {
        argc = 3;
        argv[1] = platformKey;
        argv[2] = offscreen;
    }
    // The object is not deleted here. It registers itself as the application instance, which sends
    // later calls through the early return above.
    new QGuiApplication(argc, argv);
    return true;
}

} // namespace

bool ArgbImageFits(const QImage& image)
{
    // The header built in GetOutputImage carries no stride, so whoever reads the bits has to
    // assume rows of exactly width * 4 bytes. A null image, such as that of a hidden element,
    // fails here as well.
    return !image.isNull() && image.format() == QImage::Format_ARGB32 && image.bytesPerLine() == image.width() * 4;
}

void MenuElement::GpBitmapDeleter::operator()(GpBitmap* b) const
{
    GdipDisposeImage(reinterpret_cast<GpImage*>(b));
}

MenuElement::MenuElement(ElementData data, std::shared_ptr<RenderContext> context)
    : m_data(std::move(data)), m_context(std::move(context))
{
}

void* MenuElement::FindInterface(REFIID iid)
{
    // The last three interfaces depend on the element's kind, although the class implements them
    // all. A frame therefore refuses IMenuImageElement; its custom thumbnail is offered as a
    // separate object by GetCustomThumb.
    const INT kind = m_data.kind;
    if (iid == IID_IMenuVisionElement) return static_cast<IMenuVisionElement*>(this);
    if (iid == IID_ILayerloomItem) return static_cast<ILayerloomItem*>(this);
    if (iid == IID_IMenuHighlight) return static_cast<IMenuHighlight*>(this);
    if (iid == IID_IMenuLinkElement && kind == MENU_ELEMENT_FRAME) return static_cast<IMenuLinkElement*>(this);
    if (iid == IID_IMenuImageElement && kind == MENU_ELEMENT_PICTURE) return static_cast<IMenuImageElement*>(this);
    if (iid == IID_IMenuTextElement && kind == MENU_ELEMENT_TEXT) return static_cast<IMenuTextElement*>(this);
    return nullptr;
}

void MenuElement::Changed()
{
    // Only flags are cleared: the old pixels stay in place until the next Render. Decoded files
    // are keyed by path and remain usable; a setter that replaces a video's path must also clear
    // m_video itself.
    m_valid = false;
    m_thumbnailDone = false;
}

// ---------------------------------------------------------------- geometry

HRESULT MenuElement::GetKind(INT* kind)
{
    if (!kind) return E_POINTER;
    *kind = m_data.kind;
    return S_OK;
}

HRESULT MenuElement::GetVisible(INT* visible)
{
    if (!visible) return E_POINTER;
    *visible = m_data.visible;
    return S_OK;
}

HRESULT MenuElement::GetLevel(INT* level)
{
    if (!level) return E_POINTER;
    *level = m_data.level;
    return S_OK;
}

HRESULT MenuElement::GetSize(INT* width, INT* height)
{
    if (!width || !height) return E_POINTER;
    *width = m_data.rect.w;
    *height = m_data.rect.h;
    return S_OK;
}

HRESULT MenuElement::GetGrouped(INT* grouped)
{
    if (!grouped) return E_POINTER;
    *grouped = m_grouped ? 1 : 0;
    return S_OK;
}

HRESULT MenuElement::GetPos(INT state, INT* x, INT* y)
{
    if (!x || !y) return E_POINTER;
    if (state < MST_ENTER || state > MST_EXIT) return E_INVALIDARG;
    *x = m_data.rect.x;
    *y = m_data.rect.y;
    return S_OK;
}

HRESULT MenuElement::SetLevel(INT level)
{
    // The upper bound keeps GetOutputLevel within an INT: (1 << 30) / 4096 is 262144, so the
    // highest level is 262143, and 262143 * 4096 + 4095 is still below 1 << 30. A background keeps
    // its level. Stacking does not alter the pixels, so nothing is repainted.
    if (m_data.background || level < 1 || level >= (1 << 30) / kLevelSteps) return E_INVALIDARG;
    m_data.level = level;
    return S_OK;
}

HRESULT MenuElement::SetSize(INT width, INT height)
{
    if (!ElementSizeUsable(width, height)) return E_INVALIDARG;
    m_data.rect.w = width;
    m_data.rect.h = height;
    Changed();
    return S_OK;
}

// An element has one position for every phase: the page's transitions move
// the whole picture.
HRESULT MenuElement::SetPos(INT state, INT x, INT y)
{
    if (state < MST_ENTER || state > MST_EXIT) return E_INVALIDARG;
    // The position is not part of the painted image, so the cached output stays valid and moving
    // an element costs no repaint.
    m_data.rect.x = x;
    m_data.rect.y = y;
    return S_OK;
}

HRESULT MenuElement::SetAltPos(INT state, INT x, INT y)
{
    return SetPos(state, x, y);
}

HRESULT MenuElement::SetAngle(DOUBLE degrees)
{
    m_data.angle = degrees;
    Changed();
    return S_OK;
}

HRESULT MenuElement::GetAngle(DOUBLE* degrees)
{
    if (!degrees) return E_POINTER;
    *degrees = m_data.angle;
    return S_OK;
}

HRESULT MenuElement::SetAngleAround(DOUBLE degrees, INT, INT, INT width, INT height)
{
    // The centre arguments are not used, because Paint turns the content about the middle of the
    // element; the size is only checked.
    if (width <= 0 || height <= 0) return E_INVALIDARG;
    return SetAngle(degrees);
}

HRESULT MenuElement::GetLayoutSize(INT* width, INT* height)
{
    return GetSize(width, height);
}
HRESULT MenuElement::GetLayoutPos(INT* x, INT* y)
{
    return GetPos(MST_PLAY, x, y);
}
HRESULT MenuElement::SetLayoutSize(INT width, INT height)
{
    return SetSize(width, height);
}
HRESULT MenuElement::SetLayoutPos(INT x, INT y)
{
    return SetPos(MST_PLAY, x, y);
}

// ---------------------------------------------------------------- composer

HRESULT MenuElement::GetOutputImage(MenuStateType state, INT frameIndex, LONG** lpbi, BYTE** bits)
{
    if (!lpbi || !bits) return E_POINTER;
    *lpbi = nullptr;
    *bits = nullptr;
    const QImage& image = Render(state, frameIndex);
    // S_FALSE with both pointers null tells the composer that there is nothing to draw, for
    // instance while the element is hidden.
    if (!ArgbImageFits(image)) return S_FALSE;
    // The ten LONGs have the layout of a BITMAPINFOHEADER: the negative height marks rows running
    // from top to bottom, and the fourth value packs one plane in the low word and 32 bits per
    // pixel in the high word. An image of 720 x 576 gets a size of 1658880 bytes.
    m_header = {40, image.width(), -image.height(), 1 | (32 << 16), 0, image.width() * image.height() * 4, 0, 0, 0, 0};
    *lpbi = m_header.data();
    *bits = m_output.bits();
    return S_OK;
}

HRESULT MenuElement::GetOutputImageEx(MenuStateType state, INT frameIndex, ElementBitmap** bitmap)
{
    if (!bitmap) return E_POINTER;
    *bitmap = nullptr;
    const QImage& image = Render(state, frameIndex);
    if (!ArgbImageFits(image)) return S_FALSE;
    GpBitmap* gp = nullptr;
    // GDI+ wraps the pixels of m_output without copying them, so the wrapper must be gone before
    // that image is replaced or freed. Render and ReleaseMedia keep this order, and so does
    // destruction, since m_gpBitmap is declared after m_output.
    if (GdipCreateBitmapFromScan0(image.width(), image.height(), image.bytesPerLine(), PixelFormat32bppARGB,
                                  m_output.bits(), &gp) != Ok)
        return E_FAIL;
    // Disposes the wrapper of the previous call, so a nativeImage obtained earlier is dead from
    // here on, even if the picture has not changed.
    m_gpBitmap.reset(gp);
    m_bitmap.nativeImage = gp;
    m_bitmap.lastResult = Ok;
    *bitmap = &m_bitmap;
    return S_OK;
}

// The composer puts a new item below the items of its own level: the page's
// order breaks the tie, so that elements of one level never swap places.
HRESULT MenuElement::GetOutputLevel(INT* level)
{
    // Level 2 at place 3 gives 2 * 4096 + 3 = 8195. Places beyond 4095 are clamped so that they
    // cannot spill into the next level; such elements share one value.
    if (!level) return E_POINTER;
    *level = m_data.level * kLevelSteps + std::min(m_sequence, kLevelSteps - 1);
    return S_OK;
}

HRESULT MenuElement::GetOutputSize(MenuStateType, INT, INT* width, INT* height)
{
    return GetSize(width, height);
}

HRESULT MenuElement::GetOutputPos(MenuStateType state, INT, INT* x, INT* y)
{
    return GetPos(state, x, y);
}

HRESULT MenuElement::SetFrameRate(DOUBLE framesPerSecond)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative rates;
    // PaintPicture divides by this value.
    if (!(framesPerSecond > 0)) return E_INVALIDARG;
    m_frameRate = framesPerSecond;
    return S_OK;
}

HRESULT MenuElement::GetStartShowFrameIndex(MenuStateType, INT* startFrame)
{
    if (!startFrame) return E_POINTER;
    *startFrame = 0;
    return S_OK;
}

// An element answers the same in and out of the composer's frame.
HRESULT MenuElement::SetComposerMode(LONG)
{
    return S_OK;
}

void MenuElement::ReleaseMedia()
{
    m_video = nullptr;
    m_pictures.clear();
    // The GDI+ wrapper points into m_output and has to go first. Pointers handed out by the output
    // methods are invalid after this call.
    m_gpBitmap.reset();
    m_bitmap.nativeImage = nullptr;
    m_output = QImage();
    Changed();
}

std::string PathOf(BSTR s)
{
    // A blank name means "no file" and is kept as it is given.
    const std::string name = base::Utf16ToUtf8(Text(s));
    // A null BSTR arrives here as an empty name and takes the same way out.
    if (name.find_first_not_of(' ') == std::string::npos) return name;
    return base::AbsolutePath(name);
}

// ---------------------------------------------------------------- highlight

HRESULT MenuElement::GetHighlightFile(BSTR* file)
{
    return OutPath(m_data.highlight, file);
}

HRESULT MenuElement::SetHighlightFile(BSTR file)
{
    m_data.highlight = PathOf(file);
    Changed();
    return S_OK;
}

// Run-time only: the state is no value of the project.
HRESULT MenuElement::SetHighlightState(INT state)
{
    // 0 shows no highlight, 1 tints it in the context's selected colour and 2 in the activated
    // one.
    if (state < 0 || state > 2) return E_INVALIDARG;
    // Only the composed output depends on the state, so the thumbnail is kept, and setting the
    // same state again causes no repaint.
    if (state != m_highlightState) m_valid = false;
    m_highlightState = state;
    return S_OK;
}

HRESULT MenuElement::SetHighlightMode(INT mode)
{
    // In mode 1 Paint yields nothing but the highlight shape in the selected colour; in mode 0 the
    // highlight lies over the content according to its state.
    if (mode != 0 && mode != 1) return E_INVALIDARG;
    if ((mode == 1) != m_highlightAlone) m_valid = false;
    m_highlightAlone = mode == 1;
    return S_OK;
}

// ---------------------------------------------------------------- frames

HRESULT MenuElement::GetFrameFile(INT, INT* kind, BSTR* file)
{
    if (kind) *kind = 0;
    return OutPath(m_data.file, file);
}

HRESULT MenuElement::GetSource(IMediaSrc** source)
{
    if (!source) return E_POINTER;
    *source = nullptr;
    // S_FALSE is a success code, so callers must test the returned pointer as well as the result.
    if (m_data.title < 0 || !m_context->sources) return S_FALSE;
    return m_context->sources->GetMediaSrc(m_data.title, source);
}

HRESULT MenuElement::GetThumbPortion(LONGLONG* start, LONGLONG* end, INT* value)
{
    return GetPortion(MST_PLAY, start, end, value);
}

HRESULT MenuElement::SetFrameFile(INT, INT, BSTR file)
{
    m_data.file = PathOf(file);
    Changed();
    return S_OK;
}

HRESULT MenuElement::SetThumbPortion(LONGLONG start, LONGLONG end, INT value)
{
    return SetPortion(MST_PLAY, start, end, value);
}

// A picture or video of the user's in place of the title's own picture; its
// portion is the frame's thumbnail portion.
HRESULT MenuElement::SetThumbSource(INT custom, INT kind, BSTR file)
{
    if (kind != 0 && kind != 1) return E_INVALIDARG;
    m_data.customThumb = custom ? 1 : 0;
    m_data.thumbKind = custom ? kind : 0;
    m_data.thumbFile = custom ? PathOf(file) : std::string();
    // VideoFrame looks at the path only while m_video is null; without this line the old video
    // would go on being shown. Switching the custom thumbnail off also clears its kind and file.
    m_video = nullptr;
    Changed();
    return S_OK;
}

namespace {

// The custom thumbnail of a frame seen as a picture element.
class ThumbImage final : public com::Object<IMenuImageElement> {
public:
    // Holds a reference to the frame, which keeps the frame alive as long as a caller has this
    // object. It stores no values of its own, so reads and writes go straight to the frame's
    // record.
    explicit ThumbImage(MenuElement* frame) : m_frame(frame) {}

    HRESULT GetSource(INT, INT* kind, BSTR* file) override
    {
        if (kind) *kind = m_frame->Data().thumbKind;
        return OutPath(m_frame->Data().thumbFile, file);
    }
    // Setting a source here switches the frame's custom thumbnail on, even if it was turned off
    // after this object was handed out.
    HRESULT SetSource(INT, INT kind, BSTR file) override { return m_frame->SetThumbSource(1, kind, file); }
    HRESULT GetPortion(INT, LONGLONG* start, LONGLONG* end, INT* value) override
    {
        return m_frame->GetThumbPortion(start, end, value);
    }
    HRESULT SetPortion(INT, LONGLONG start, LONGLONG end, INT value) override
    {
        return m_frame->SetThumbPortion(start, end, value);
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IMenuImageElement ? static_cast<IMenuImageElement*>(this) : nullptr;
    }

private:
    com::ComPtr<MenuElement> m_frame;
};

} // namespace

HRESULT MenuElement::GetCustomThumb(INT* custom, IUnknown** imageElement)
{
    if (!custom) return E_POINTER;
    *custom = m_data.customThumb;
    // The object is optional: a caller may ask for the flag alone. With no custom thumbnail the
    // call succeeds and leaves the pointer null.
    if (!imageElement) return S_OK;
    *imageElement = nullptr;
    if (!m_data.customThumb) return S_OK;
    auto image = com::MakeObject<ThumbImage>(this);
    return image ? image->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(imageElement)) : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------- pictures

HRESULT MenuElement::GetSource(INT, INT* kind, BSTR* file)
{
    if (kind) *kind = m_data.fileKind;
    return OutPath(m_data.file, file);
}

HRESULT MenuElement::SetSource(INT, INT kind, BSTR file)
{
    if (kind != 0 && kind != 1) return E_INVALIDARG;
    m_data.fileKind = kind;
    m_data.file = PathOf(file);
    // The open video belongs to the former file and would otherwise be reused for the new one.
    m_video = nullptr;
    Changed();
    return S_OK;
}

HRESULT MenuElement::GetPortion(INT, LONGLONG* start, LONGLONG* end, INT* value)
{
    if (!start || !end) return E_POINTER;
    *start = m_data.start;
    *end = m_data.end;
    if (value) *value = m_data.portionValue;
    return S_OK;
}

HRESULT MenuElement::SetPortion(INT, LONGLONG start, LONGLONG end, INT value)
{
    // An end of 0 means no end: 5000 to 0 is accepted, 5000 to 4000 is not. Equal values pass too,
    // and PaintPicture treats them as having no end.
    if (start < 0 || end < 0 || (end != 0 && end < start)) return E_INVALIDARG;
    m_data.start = start;
    m_data.end = end;
    m_data.portionValue = value;
    Changed();
    return S_OK;
}

// ---------------------------------------------------------------- text

HRESULT MenuElement::GetText(BSTR* text)
{
    return OutText(m_data.text, text);
}

namespace {

// A text's colour travels as its font's colour does, 0x00BBGGRR; the element
// keeps it as the pictures do, 0xAARRGGBB.
DWORD SwapRedAndBlue(DWORD colour)
{
    // Swaps the outer bytes and drops the top one: 0x00112233 becomes 0x00332211. Applying it
    // twice gives the colour back, so the getter and the setter share it.
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

} // namespace

HRESULT MenuElement::GetColor(DWORD* rgb)
{
    if (!rgb) return E_POINTER;
    *rgb = SwapRedAndBlue(m_data.argb & 0x00FFFFFF);
    return S_OK;
}

HRESULT MenuElement::GetFont(void* logFont)
{
    if (!logFont) return E_POINTER;
    // The caller's buffer must hold at least the 92 bytes of a FontRecord.
    std::memcpy(logFont, &m_data.font, sizeof(FontRecord));
    return S_OK;
}

HRESULT MenuElement::SetText(BSTR text)
{
    m_data.text = Text(text);
    Changed();
    return S_OK;
}

HRESULT MenuElement::SetColor(DWORD rgb)
{
    // The incoming top byte is ignored and the alpha forced to full, so text set this way is
    // opaque.
    m_data.argb = 0xFF000000 | SwapRedAndBlue(rgb & 0x00FFFFFF);
    Changed();
    return S_OK;
}

HRESULT MenuElement::SetFont(const void* logFont)
{
    if (!logFont) return E_POINTER;
    FontRecord font;
    // Works on a local copy so that a refused height leaves the current font untouched. The
    // incoming face may fill all 32 characters, so the last one is set to zero to end the string.
    std::memcpy(&font, logFont, sizeof(FontRecord));
    font.face[31] = 0;
    if (!FontHeightUsable(font.height)) return E_INVALIDARG;
    m_data.font = font;
    Changed();
    return S_OK;
}

// ---------------------------------------------------------------- painting

const QImage& MenuElement::Render(MenuStateType state, INT frame)
{
    // Only a video picture differs from frame to frame. Everything else uses the key -1, so one
    // painting serves all phases and frames until a setter clears m_valid. A custom video
    // thumbnail in a frame counts as still as well.
    const bool moving = m_data.kind == MENU_ELEMENT_PICTURE && m_data.fileKind == 1 && !m_highlightAlone;
    // Combines phase and frame into one number; for a phase value of 2, frame 15 gives 2000015.
    // Keys stay distinct as long as frame numbers are below one million.
    const INT key = moving ? INT(state) * 1000000 + frame : -1;
    if (!m_valid || key != m_outputKey) {
        // The wrapper refers to the pixels of m_output and must be released before the assignment
        // below replaces them.
        m_gpBitmap.reset();
        m_bitmap.nativeImage = nullptr;
        m_output = m_data.visible ? Paint(state, frame) : QImage();
        m_valid = true;
        m_outputKey = key;
    }
    return m_output;
}

QImage MenuElement::Paint(MenuStateType state, INT frame)
{
    QImage out(m_data.rect.w, m_data.rect.h, QImage::Format_ARGB32);
    if (out.isNull()) return out;
    // A new QImage has undefined pixels, and the painters below may leave parts of it, or all of
    // it, untouched.
    out.fill(Qt::transparent);
    if (m_highlightAlone) return TintedHighlight(1);
    switch (m_data.kind) {
    case MENU_ELEMENT_FRAME: PaintFrame(out); break;
    case MENU_ELEMENT_TEXT: PaintText(out); break;
    default: PaintPicture(out, state, frame); break;
    }
    if (m_data.angle != 0) {
        QImage turned(out.size(), QImage::Format_ARGB32);
        turned.fill(Qt::transparent);
        QPainter p(&turned);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moves the origin to the centre, turns, then draws the image back by half its size: for
        // 200 x 100 the origin goes to (100, 50) and the image is drawn at (-100, -50). The canvas
        // keeps its size, so corners that swing outside are cut off.
        p.translate(out.width() / 2.0, out.height() / 2.0);
        p.rotate(m_data.angle);
        p.drawImage(QPointF(-out.width() / 2.0, -out.height() / 2.0), out);
        p.end();
        out = turned;
    }
    // A selected frame still shows its title's picture under the highlight.
    if (m_highlightState != 0) {
        const QImage highlight = TintedHighlight(m_highlightState);
        // A frame without a highlight file, or a file that cannot be decoded, yields no shape; the
        // content then appears without any highlight.
        if (!highlight.isNull()) {
            QPainter p(&out);
            p.drawImage(0, 0, highlight);
        }
    }
    return out;
}

QImage MenuElement::TintedHighlight(INT state)
{
    const QImage shape = HighlightPicture();
    if (shape.isNull()) return QImage();
    return Tinted(shape, state == 1 ? m_context->selected : m_context->activated);
}

// The highlight shape: a frame's or button's highlight picture in its place,
// the text itself for a text, the whole rectangle for a picture.
QImage MenuElement::HighlightPicture()
{
    QImage shape(m_data.rect.w, m_data.rect.h, QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    QPainter p(&shape);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_data.kind == MENU_ELEMENT_TEXT) {
        // PaintText draws into the same pixels through GDI+, so the Qt painter has to finish
        // first. The text's own colour does not matter here, since Tinted keeps only the coverage.
        p.end();
        PaintText(shape);
        return shape;
    }
    if (m_data.highlight.empty()) {
        if (m_data.kind == MENU_ELEMENT_FRAME) return QImage();
        // White is arbitrary: only its full alpha counts once Tinted has replaced the colour.
        p.fillRect(shape.rect(), Qt::white);
        return shape;
    }
    const QImage& picture = FilePicture(m_data.highlight);
    if (picture.isNull()) return QImage();
    QRect target = shape.rect();
    if (m_data.hasLayout) {
        const auto& l = m_data.layout;
        // Entries 7 and 8 are the size the layout was drawn for, and entries 10 to 13 the
        // highlight's rectangle in it. With 400 in entry 7 and an element 200 wide, the factor is
        // 0.5 and a highlight at x 40 lands at 20.
        target = Scaled(l, 10, double(m_data.rect.w) / l[7], double(m_data.rect.h) / l[8]);
    }
    p.drawImage(target, picture);
    return shape;
}

void MenuElement::PaintPicture(QImage& out, MenuStateType state, INT frame)
{
    QImage picture;
    if (m_data.fileKind == 1) {
        LONGLONG span = m_data.end > m_data.start ? m_data.end - m_data.start : 0;
        // Turns the frame number into milliseconds, rounded: frame 10 at 25 frames per second is
        // 400 ms.
        LONGLONG ms = LONGLONG(frame * 1000.0 / m_frameRate + 0.5);
        // Each phase runs on from where the previous left the video.
        if (state == MST_EXIT) ms += 500;
        // A portion with an end repeats: from 2000 to 5000 the span is 3000, so frame 100 at 25
        // frames per second is 4000 ms, wraps to 1000 and shows the video at 3000 ms. Without an
        // end the time simply runs on.
        picture = VideoFrame(m_data.file, m_data.start + (span > 0 ? ms % span : ms));
    } else {
        picture = FilePicture(m_data.file);
    }
    if (picture.isNull()) return;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(out.rect(), picture);
}

// The linked title's or chapter's picture inside the mask, the frame picture
// over it, placed by the resource's layout scaled to the element.
void MenuElement::PaintFrame(QImage& out)
{
    QRect maskRect = out.rect(), imageRect = out.rect();
    if (m_data.hasLayout) {
        const auto& l = m_data.layout;
        double sx = double(out.width()) / l[7], sy = double(out.height()) / l[8];
        // Entries 0 to 3 place the thumbnail; without a positive width and height there it fills
        // the whole element. Entries 5 to 8 place the frame picture, whose size is also the
        // reference for the scale.
        if (l[2] > 0 && l[3] > 0) maskRect = Scaled(l, 0, sx, sy);
        imageRect = Scaled(l, 5, sx, sy);
    }
    QImage thumb = Thumbnail();
    QImage inner(maskRect.size(), QImage::Format_ARGB32);
    // A rectangle that rounds down to nothing gives a null image, which cannot be painted on; the
    // element then stays transparent.
    if (inner.isNull()) return;
    // This dark grey is what shows inside the frame when there is no thumbnail.
    inner.fill(QColor(16, 16, 16));
    QPainter ip(&inner);
    ip.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!thumb.isNull()) ip.drawImage(inner.rect(), thumb);
    if (!m_data.mask.empty()) {
        const QImage& mask = FilePicture(m_data.mask);
        if (!mask.isNull()) {
            // DestinationIn multiplies what is already painted by the mask's alpha, so the mask's
            // colours have no effect. If the mask cannot be decoded, the thumbnail keeps its full
            // rectangle.
            ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            ip.drawImage(inner.rect(), mask);
        }
    }
    ip.end();
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(maskRect.topLeft(), inner);
    if (!m_data.file.empty()) {
        const QImage& frame = FilePicture(m_data.file);
        if (!frame.isNull()) p.drawImage(imageRect, frame);
    }
}

void MenuElement::PaintText(QImage& out)
{
    if (!EnsureFonts()) return;
    const FontRecord& f = m_data.font;
    GpBitmap* bitmap = nullptr;
    // The GDI+ bitmap lies directly over the image's own pixels, so the text lands in `out`
    // without being copied back.
    if (GdipCreateBitmapFromScan0(out.width(), out.height(), static_cast<INT>(out.bytesPerLine()), PixelFormat32bppARGB,
                                  out.bits(), &bitmap) != Ok)
        return;
    std::unique_ptr<GpBitmap, GpBitmapDeleter> surface(bitmap);
    GpGraphics* graphics = nullptr;
    if (GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(surface.get()), &graphics) != Ok) return;
    // Declared after the surface, so the graphics object is deleted before the bitmap it draws on.
    std::unique_ptr<GpGraphics, GpGraphicsDeleter> painter(graphics);
    // Weights between the designer's two (normal and bold) show as the designer shows them.
    const INT style = (f.weight >= 700 ? FontStyleBold : 0) | (f.italic ? FontStyleItalic : 0) |
                      (f.underline ? FontStyleUnderline : 0) | (f.strikeOut ? FontStyleStrikeout : 0);
    // The sign of the height is dropped, so -32 gives a size of 32.
    const MenuTextFont font{base::View(f.face), static_cast<float>(std::max<int>(1, std::abs(f.height))), style};
    DrawMenuText(painter.get(), m_data.text, font,
                 GpRectF{0, 0, static_cast<REAL>(out.width()), static_cast<REAL>(out.height())}, m_data.argb);
}

// A picture file, decoded once; a file that does not decode to the size its
// header names gives no picture.
const QImage& MenuElement::FilePicture(const std::string& path)
{
    // Failures are stored too, as null images, so a missing file is not read again at each paint.
    // A file that changes on disk is picked up only after ReleaseMedia. References into a std::map
    // survive later insertions, so callers may hold one while loading another picture.
    auto it = m_pictures.find(path);
    if (it != m_pictures.end()) return it->second;
    // Read through the shared file reader, which takes regular files only: a
    // folder or a named pipe named as a picture must not stall the menu.
    std::vector<std::uint8_t> bytes;
    QImage image;
    if (base::ReadFileBytes(path, bytes)) {
        // fromRawData does not copy: `bytes` has to outlive the buffer and the reader, as its
        // earlier declaration ensures.
        QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        QImageReader reader(&buffer);
        // The size is taken before decoding so that it can be compared with the result. Where the
        // format announces none, the size is invalid and the comparison is skipped.
        QSize announced = reader.size();
        image = reader.read();
        if (image.isNull() || (announced.isValid() && announced != image.size())) image = QImage();
    }
    return m_pictures.emplace(path, ToArgb(image)).first->second;
}

QImage MenuElement::Thumbnail()
{
    if (m_thumbnailDone) return m_thumbnail;
    // Set before the attempt, so a thumbnail that cannot be made is not tried again until Changed
    // clears the flag.
    m_thumbnailDone = true;
    m_thumbnail = QImage();
    if (m_data.customThumb) {
        m_thumbnail = m_data.thumbKind == 1 ? VideoFrame(m_data.thumbFile, m_data.start)
                                            : FilePicture(m_data.thumbFile);
        return m_thumbnail;
    }
    com::ComPtr<IMediaSrc> source;
    // GetSource reports an unlinked frame with S_FALSE, which FAILED does not catch; hence the
    // extra test of the pointer.
    if (FAILED(GetSource(source.Out())) || !source) return m_thumbnail;
    LONGLONG at = m_data.start;
    if (m_data.chapter >= 0) {
        BSTR label = nullptr, thumb = nullptr;
        // Also replaces `at` with the chapter's own time, which the decoding below uses if the
        // chapter brings no usable picture.
        if (SUCCEEDED(source->GetChapterInfo(m_data.chapter, &at, &label, &thumb)) && thumb)
            m_thumbnail = FilePicture(PathOf(thumb));
        SysFreeString(label);
        // The strings belong to this method, whether or not the call succeeded; SysFreeString
        // accepts null.
        SysFreeString(thumb);
    } else if (m_data.start == 0) {
        // The title's ready-made thumbnail is used only when no start time is set; any other start
        // needs the picture at that moment and goes to the decoder.
        com::ComPtr<IThumbnail> thumbs;
        BSTR thumb = nullptr;
        if (SUCCEEDED(source->QueryInterface(IID_IThumbnail, thumbs.OutVoid())) &&
            SUCCEEDED(thumbs->GetThumbnail(&thumb)) && thumb)
            m_thumbnail = FilePicture(PathOf(thumb));
        SysFreeString(thumb);
    }
    if (m_thumbnail.isNull()) {
        m_thumbnail = FrameOf(source.Get(), at);
    }
    return m_thumbnail;
}

QImage MenuElement::VideoFrame(const std::string& path, LONGLONG ms)
{
    // The path matters only for the first opening; after that the same video serves every time,
    // and only the seek position differs.
    if (!m_video) {
        if (!m_context->sources) return QImage();
        com::ComPtr<IMediaSrc> video;
        com::ComPtr<IFileSrc> file;
        if (FAILED(m_context->sources->CreateMediaSrcObj(MST_FILE, video.Out())) || !video ||
            FAILED(video->QueryInterface(IID_IFileSrc, file.OutVoid())))
            return QImage();
        base::Bstr name(base::Utf8ToUtf16(path));
        if (FAILED(file->LoadFile(name.Get()))) return QImage();
        // Stored only once the file has loaded, so a failed attempt leaves m_video null and the
        // next call tries again.
        m_video = video;
    }
    return FrameOf(m_video.Get(), ms);
}

QImage FrameOf(IMediaSrc* source, LONGLONG ms)
{
    com::ComPtr<IMediaStream> decoder;
    if (!source || FAILED(source->GetVDecoder(decoder.Out())) || !decoder) return QImage();
    // Seek takes seconds: 1500 ms becomes 1.5. The decoder is held until SampleToImage has
    // converted the sample into an image with its own pixels.
    decoder->Seek(static_cast<double>(ms) / 1000.0, 0);
    return SampleToImage(decoder->ReadSample());
}

// A decoded YUV 4:2:0 frame as a picture; a frame whose strides do not hold
// its width gives none.
QImage SampleToImage(const MediaSample* sample)
{
    if (!sample || sample->kind != MEDIA_SAMPLE_VIDEO || !sample->y || !sample->u || !sample->v) return QImage();
    const int w = sample->width, h = sample->height;
    // Chroma planes have half the width, rounded up: a frame 721 wide needs 361 bytes per chroma
    // row. Smaller strides would make the conversion read across row ends.
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || sample->yStride < w || sample->uStride < (w + 1) / 2 ||
        sample->vStride < (w + 1) / 2)
        return QImage();
    QImage image(w, h, QImage::Format_ARGB32);
    // The converter is given no stride for its destination, so the rows must follow one another
    // without padding.
    if (image.isNull() || image.bytesPerLine() != w * 4) return QImage();
    Yuv420Planes planes{sample->y, sample->u, sample->v, sample->yStride, sample->uStride, sample->vStride};
    Yuv420ToRgb32TopDown(image.bits(), w, h, planes);
    return image;
}

} // namespace vistaboard
