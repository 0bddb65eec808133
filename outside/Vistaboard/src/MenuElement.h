// One element of a menu page: background, picture, frame, button or text.
// It keeps its values in an ElementData record (copied for undo snapshots and
// written to the project) and paints its picture for the composer.
#pragma once

#include <array>
#include <memory>
#include <map>
#include <string>

#include <QImage>

#include "TemplateData.h"
#include "Vistaboard.h"
#include "shared/MediaSource.h"
#include "com/Server.h"

namespace vistaboard {

// The bytes of a LOGFONTW: five LONGs, eight BYTEs, a 32-character face.
struct FontRecord {
    LONG height = -32, width = 0, escapement = 0, orientation = 0, weight = 400;
    BYTE italic = 0, underline = 0, strikeOut = 0, charSet = 1;
    BYTE outPrecision = 0, clipPrecision = 0, quality = 4, pitchAndFamily = 0;
    WCHAR face[32] = {};
};
static_assert(sizeof(FontRecord) == 92);

// The font heights an element takes (negative: character height), through
// SetFont and from a project file alike; the sign can always be dropped.
inline bool FontHeightUsable(LONG height)
{
    return height != 0 && height >= -1000 && height <= 1000;
}

// The sizes an element takes, through SetSize and from a project file alike.
inline bool ElementSizeUsable(INT width, INT height)
{
    return width > 0 && height > 0 && width <= 4096 && height <= 4096;
}

// A file handed in through the interfaces, made absolute against the current
// folder: the project names it the same wherever it is opened from.
std::string PathOf(BSTR path);

struct ElementData {
    INT kind = MENU_ELEMENT_PICTURE;
    INT visible = 1;
    INT level = 0;
    Rect rect;
    DOUBLE angle = 0;
    bool background = false;
    // Picture: its file (kind 0 picture, 1 video) and the portion of a video.
    // Frame: the frame picture. Button: the button picture.
    std::string file;
    INT fileKind = 0;
    LONGLONG start = 0, end = 0;
    INT portionValue = 0;
    std::string mask, highlight;
    std::array<INT, 15> layout{};
    bool hasLayout = false;
    // Frame: the title and chapter it shows (-1 none), a picture of the
    // user's in place of the thumbnail.
    INT title = -1, chapter = -1;
    INT customThumb = 0;
    INT thumbKind = 0; // 0 picture, 1 video
    std::string thumbFile;
    // Text.
    std::u16string text;
    DWORD argb = 0xFFFFFFFF;
    FontRecord font;
};

// What every element of a page reads while it paints.
struct RenderContext {
    com::ComPtr<IWellspring> sources;
    ARGB selected = 0xFFFFFFFF, activated = 0xFFFFFFFF;
};

class MenuElement final : public com::Object<IMenuVisionElement, ILayerloomItem, IMenuHighlight, IMenuLinkElement,
                                             IMenuImageElement, IMenuTextElement> {
public:
    MenuElement(ElementData data, std::shared_ptr<RenderContext> context);

    const ElementData& Data() const { return m_data; }
    // The picture for a phase and frame as it would be composed (tests and
    // page thumbnails read it too).
    const QImage& Render(MenuStateType state, INT frame);

    // IMenuVisionElement
    HRESULT GetKind(INT* kind) override;
    HRESULT GetVisible(INT* visible) override;
    HRESULT GetLevel(INT* level) override;
    HRESULT GetSize(INT* width, INT* height) override;
    HRESULT GetGrouped(INT* grouped) override;
    HRESULT GetPos(INT state, INT* x, INT* y) override;
    HRESULT SetLevel(INT level) override;
    HRESULT SetSize(INT width, INT height) override;
    HRESULT SetPos(INT state, INT x, INT y) override;
    HRESULT SetAltPos(INT state, INT x, INT y) override;
    HRESULT SetAngle(DOUBLE degrees) override;
    HRESULT GetAngle(DOUBLE* degrees) override;
    HRESULT SetAngleAround(DOUBLE degrees, INT dx, INT dy, INT width, INT height) override;
    HRESULT GetLayoutSize(INT* width, INT* height) override;
    HRESULT GetLayoutPos(INT* x, INT* y) override;
    HRESULT SetLayoutSize(INT width, INT height) override;
    HRESULT SetLayoutPos(INT x, INT y) override;

    // ILayerloomItem
    HRESULT GetOutputImage(MenuStateType state, INT frameIndex, LONG** lpbi, BYTE** bits) override;
    HRESULT GetOutputImageEx(MenuStateType state, INT frameIndex, ElementBitmap** bitmap) override;
    HRESULT GetOutputLevel(INT* level) override;
    HRESULT GetOutputSize(MenuStateType state, INT frameIndex, INT* width, INT* height) override;
    HRESULT GetOutputPos(MenuStateType state, INT frameIndex, INT* x, INT* y) override;
    HRESULT SetFrameRate(DOUBLE framesPerSecond) override;
    HRESULT GetStartShowFrameIndex(MenuStateType state, INT* startFrame) override;
    HRESULT SetComposerMode(LONG mode) override;

    // IMenuHighlight
    HRESULT GetHighlightFile(BSTR* file) override;
    HRESULT SetHighlightFile(BSTR file) override;
    HRESULT SetHighlightState(INT state) override;
    HRESULT SetHighlightMode(INT mode) override;

    // IMenuLinkElement
    HRESULT GetFrameFile(INT state, INT* kind, BSTR* file) override;
    HRESULT GetSource(IMediaSrc** source) override;
    HRESULT GetThumbPortion(LONGLONG* start, LONGLONG* end, INT* value) override;
    HRESULT SetFrameFile(INT state, INT kind, BSTR file) override;
    HRESULT SetThumbPortion(LONGLONG start, LONGLONG end, INT value) override;
    HRESULT SetThumbSource(INT custom, INT kind, BSTR file) override;
    HRESULT GetCustomThumb(INT* custom, IUnknown** imageElement) override;

    // IMenuImageElement
    HRESULT GetSource(INT state, INT* kind, BSTR* file) override;
    HRESULT SetSource(INT state, INT kind, BSTR file) override;
    HRESULT GetPortion(INT state, LONGLONG* start, LONGLONG* end, INT* value) override;
    HRESULT SetPortion(INT state, LONGLONG start, LONGLONG end, INT value) override;

    // IMenuTextElement
    HRESULT GetText(BSTR* text) override;
    HRESULT GetColor(DWORD* rgb) override;
    HRESULT GetFont(void* logFont) override;
    HRESULT SetText(BSTR text) override;
    HRESULT SetColor(DWORD rgb) override;
    HRESULT SetFont(const void* logFont) override;

    void SetGrouped(bool grouped) { m_grouped = grouped; }
    // Drops decoded pictures and the video decoder until the next paint.
    void ReleaseMedia();
    // The element's place on its page; elements of one level stack in this
    // order.
    void SetSequence(INT sequence) { m_sequence = sequence; }
    void SetShown(bool shown)
    {
        m_data.visible = shown ? 1 : 0;
        m_valid = false;
    }

protected:
    void* FindInterface(REFIID iid) override;

private:
    struct GpBitmapDeleter {
        void operator()(GpBitmap* b) const;
    };

    void Changed();
    QImage Paint(MenuStateType state, INT frame);
    void PaintPicture(QImage& out, MenuStateType state, INT frame);
    void PaintFrame(QImage& out);
    void PaintText(QImage& out);
    QImage HighlightPicture();
    QImage TintedHighlight(INT state);
    QImage Thumbnail();
    QImage VideoFrame(const std::string& path, LONGLONG ms);
    const QImage& FilePicture(const std::string& path);

    ElementData m_data;
    std::shared_ptr<RenderContext> m_context;
    bool m_grouped = false;
    INT m_sequence = 0;
    INT m_highlightState = 0;
    bool m_highlightAlone = false;
    DOUBLE m_frameRate = 25.0;
    // What was painted last and for which moment; a change drops it.
    QImage m_output;
    bool m_valid = false;
    INT m_outputKey = -1;
    std::unique_ptr<GpBitmap, GpBitmapDeleter> m_gpBitmap;
    ElementBitmap m_bitmap;
    std::array<LONG, 10> m_header{};
    // Decoded pictures by path, and the thumbnail of the linked title.
    std::map<std::string, QImage> m_pictures;
    QImage m_thumbnail;
    bool m_thumbnailDone = false;
    // The decoder of the video file this element shows (its own file or a
    // frame's custom thumbnail; an element shows one of them).
    com::ComPtr<IMediaSrc> m_video;
};

bool ArgbImageFits(const QImage& image);
QImage SampleToImage(const MediaSample* sample);
// The picture of a source at a time, read from its video decoder.
QImage FrameOf(IMediaSrc* source, LONGLONG ms);

} // namespace vistaboard
