/*
 * Plays one phase of a menu page as a run of numbered frames. PlayMenuPage takes over the page and
 * its destination, works out the frame count, loads the composer with the page's elements and, for
 * a phase other than play, prepares the target picture. ReadSample then goes through
 * GenerateFrame: composer picture, optional transition, scaling to the canvas, conversion into the
 * one sample. Seek sets both counters, while MoveNext moves only m_position and reading moves only
 * m_readIndex. The class has no lock of its own, so its caller must keep calls from overlapping.
 */
#include "MenuSrcVDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "Crossway.h"
#include "Latchkit.h"
#include "Scrivel.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "shared/ColorConvert.h"
#include "shared/SampleAllocator.h"

namespace {

constexpr int kNtscWidth = 720, kNtscHeight = 480, kPalWidth = 720, kPalHeight = 576;

HRESULT MakeComposer(const std::u16string& path, IComposerJob** job)
{
    return LkLoadComObjByPath(path.c_str(), CLSID_ComposerJobObj, IID_IComposerJob, reinterpret_cast<void**>(job));
}

// The composer beside the program, by full path.
std::u16string ComposerPath()
{
    return base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "Layerloom.dll"));
}

// An element that is null or lacks ILayerloomItem is still added, as a null item, so the composer
// gets one call for each element in the list.
void AddElement(IComposerJob* job, IUnknown* element)
{
    com::ComPtr<ILayerloomItem> item;
    if (element) element->QueryInterface(IID_ILayerloomItem, item.OutVoid());
    job->AddComposerItem(item.Get());
}

// The decimal number at the start of the text (white space and a sign
// allowed); none when the text does not start with one.
std::optional<int> TransitionIdOf(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // Text without a digit here, such as a lone sign, has no number; "-12ab" passes and gives -12.
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return std::nullopt;
    long long value = 0;
    // The bound on value ends the loop long before a long long could overflow. For "99999999999"
    // it stops at 9999999999, which the next step cuts to 2147483647.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < 0x7FFFFFFF; ++i)
        value = value * 10 + (text[i] - u'0');
    value = std::min<long long>(value, 0x7FFFFFFF);
    return static_cast<int>(negative ? -value : value);
}

} // namespace

// ---------------------------------------------------------------- bitmaps

CanvasBitmap::CanvasBitmap(int width, int height)
    : m_pixels(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 4, 0), m_width(width), m_height(height)
{
    // GDI+ draws straight into m_pixels and does not copy it, so the vector must never be resized
    // while the bitmap lives. A size that is not positive leaves the vector empty and m_bitmap
    // null.
    if (!m_pixels.empty())
        GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB, m_pixels.data(), &m_bitmap);
}

CanvasBitmap::~CanvasBitmap()
{
    // The bitmap goes here, before the member vector whose memory it uses is destroyed.
    if (m_bitmap) GdipDisposeImage(Image());
}

void CanvasBitmap::DrawScaled(GpImage* image, int imageWidth, int imageHeight)
{
    GpGraphics* graphics = nullptr;
    // Without a bitmap, an image or a graphics context nothing is drawn, and the old pixels stay.
    if (!m_bitmap || !image || GdipGetImageGraphicsContext(Image(), &graphics) != Ok) return;
    GdipDrawImageRectRect(graphics, image, 0.0f, 0.0f, static_cast<FLOAT>(m_width), static_cast<FLOAT>(m_height), 0.0f,
                          0.0f, static_cast<FLOAT>(imageWidth), static_cast<FLOAT>(imageHeight), UnitPixel, nullptr,
                          nullptr, nullptr);
    GdipDeleteGraphics(graphics);
}

// ---------------------------------------------------------------- decoder

bool CMenuSrcVDecoder::OutputSizeFor(int width, int height, DVDVideoStandardType standard, int* outWidth,
                                     int* outHeight)
{
    // The outputs are set before the limits are checked, so they can hold a size even when the
    // result is false; an unknown standard leaves them untouched.
    switch (standard) {
    case DVDVST_NONE:
        *outWidth = width;
        *outHeight = height;
        break;
    case DVDVST_NTSC:
        *outWidth = kNtscWidth;
        *outHeight = kNtscHeight;
        break;
    case DVDVST_PAL:
        *outWidth = kPalWidth;
        *outHeight = kPalHeight;
        break;
    default: return false;
    }
    // Both sizes are checked because picture buffers exist at both, the page's and the output's.
    // The products are taken as long long so that large sides cannot overflow an int.
    return width > 0 && height > 0 && *outWidth > 0 && *outHeight > 0 &&
           static_cast<long long>(*outWidth) * *outHeight <= REELFORGE_MAX_OUTPUT_PIXELS &&
           static_cast<long long>(width) * height <= REELFORGE_MAX_OUTPUT_PIXELS;
}

namespace {
// A refused size becomes 0, which leaves m_canvas empty; the constructor takes that as the sign
// not to set up rendering.
int OutWidth(int width, int height, DVDVideoStandardType standard)
{
    int w = 0, h = 0;
    return CMenuSrcVDecoder::OutputSizeFor(width, height, standard, &w, &h) ? w : 0;
}
int OutHeight(int width, int height, DVDVideoStandardType standard)
{
    int w = 0, h = 0;
    return CMenuSrcVDecoder::OutputSizeFor(width, height, standard, &w, &h) ? h : 0;
}
} // namespace

CMenuSrcVDecoder::CMenuSrcVDecoder(int width, int height, double frameRate, DVDVideoStandardType standard)
    : m_width(width), m_height(height), m_frameRate(frameRate), m_composerFrame(width, height), m_target(width, height),
      m_transitionOut(width, height), m_canvas(OutWidth(width, height, standard), OutHeight(width, height, standard))
{
    m_format.width = m_canvas.Width();
    m_format.height = m_canvas.Height();
    m_format.frameRate = frameRate;
    m_format.bitCount = 32;
    // Remembered so that the destructor calls DeInitCrossway only when this call returned 1.
    m_crosswayHeld = InitCrossway(nullptr) == 1;
    // Also keeps the division below from a zero rate. When this is skipped, m_sample and
    // m_composer stay null and GenerateFrame hands out nothing.
    if (m_canvas.Bytes() > 0 && frameRate > 0.0) {
        // One sample serves every frame; its last argument is the length of a frame in media time
        // units.
        m_sample = SampleAllocator::Instance().NewVideoSample(
            m_canvas.Width(), m_canvas.Height(), static_cast<std::int32_t>(MEDIA_TIME_UNITS_PER_SECOND / frameRate));
        MakeComposer(ComposerPath(), m_composer.Out());
    }
}

CMenuSrcVDecoder::~CMenuSrcVDecoder()
{
    // Ends what PlayMenuPage began on the pages and the source it still holds.
    if (m_page) m_page->EndPlayback();
    if (m_destinationPage) m_destinationPage->EndPlayback();
    if (m_destinationSource) m_destinationSource->ReleaseVADecoder();
    m_composer.Reset();
    SampleAllocator::Instance().FreeVideoSample(m_sample);
    if (m_crosswayHeld) DeInitCrossway();
}

// Starts from an empty job and adds the plain layers, then the groups, then the stacks. The counts
// and sizes start at 0, so a list call that fails without setting them adds nothing.
void CMenuSrcVDecoder::FillComposerJob(IComposerJob* job, IMenuPage* page, bool logged)
{
    job->SetRGBImageInfo(m_width, m_height);
    job->CleanAllComposerItem();
    com::ComPtr<IMenuLayerList> list;
    if (SUCCEEDED(page->GetLayerList(list.Out())) && list) {
        INT layers = 0;
        list->GetLayerCount(&layers);
        for (INT i = 0; i < layers; ++i) {
            com::ComPtr<IUnknown> element;
            list->GetLayer(i, element.Out());
            AddElement(job, element.Get());
        }
        INT groups = 0;
        list->GetGroupCount(&groups);
        for (INT g = 0; g < groups; ++g) {
            INT kind = 4, size = 0;
            list->GetGroupInfo(g, &kind, &size);
            for (INT i = 0; i < size; ++i) {
                com::ComPtr<IUnknown> element;
                list->GetGroupLayer(g, i, element.Out());
                AddElement(job, element.Get());
            }
        }
        INT stacks = 0;
        list->GetStackCount(&stacks);
        for (INT s = 0; s < stacks; ++s) {
            INT size = 0;
            list->GetStackSize(s, &size);
            for (INT i = 0; i < size; ++i) {
                com::ComPtr<IUnknown> element;
                list->GetStackLayer(s, i, element.Out());
                AddElement(job, element.Get());
            }
        }
    }
    // The job for a destination page stops here: it supplies a single still and gets no frame
    // rate.
    if (!logged) return;
    job->SetFrameRate(m_frameRate);
    KvLog(u"[Reelforge]-FillComposerJob Call Success Return!");
}

void CMenuSrcVDecoder::TargetFromComposer(IComposerJob* job, MenuStateType state)
{
    BYTE* pixels = nullptr;
    // The copy takes m_target's full size, so the job must have been given m_width by m_height
    // through FillComposerJob first. On failure the target keeps its earlier picture.
    if (SUCCEEDED(job->GetRGBImageData(state, 1, &pixels)) && pixels)
        std::memcpy(m_target.Pixels(), pixels, m_target.Bytes());
}

void CMenuSrcVDecoder::PrepareTransition()
{
    base::Bstr text;
    INT count = 0;
    m_page->GetTransition(text.Out(), &count, nullptr);
    const std::optional<int> id = TransitionIdOf(text.Str());
    // -1 stands for no transition, and GenerateFrame then shows the composer's picture as it is.
    // Text that reads "-1" ends up the same way.
    m_transitionId = id.value_or(-1);
    if (!id || !m_composer) return;
    // The target is always a defined picture: the page's own play look,
    // replaced by the destination page's first entering look when there is one.
    TargetFromComposer(m_composer.Get(), MST_PLAY);
    if (m_state == MST_EXIT && m_destinationPage) {
        // A second job paints the destination page because m_composer must keep the current page's
        // elements for the frames still to come.
        com::ComPtr<IComposerJob> second;
        if (SUCCEEDED(MakeComposer(u"Layerloom.dll", second.Out())) && second) {
            FillComposerJob(second.Get(), m_destinationPage.Get(), false);
            TargetFromComposer(second.Get(), MST_ENTER);
        }
    } else if (m_state == MST_EXIT && m_destinationSource) {
        TargetFromSource();
    }
}

void CMenuSrcVDecoder::TargetFromSource()
{
    // A title set answers E_FAIL while it hands the frame out: the frame counts.
    MediaSample* frame = nullptr;
    m_destinationSource->GetVideoFrame(m_startTime, &frame);
    // An unusable frame leaves the play look already in m_target.
    if (!frame || frame->kind != MEDIA_SAMPLE_VIDEO || frame->width <= 0 || frame->height <= 0) return;
    CanvasBitmap picture(frame->width, frame->height);
    // The conversion runs at the frame's own size; scaling to the menu's size follows on the RGB
    // picture.
    Yuv420ToRgb32TopDown(picture.Pixels(), frame->width, frame->height,
                         {frame->y, frame->u, frame->v, frame->yStride, frame->uStride, frame->vStride});
    m_target.DrawScaled(picture.Image(), picture.Width(), picture.Height());
}

int CMenuSrcVDecoder::PlayMenuPage(IMenuPage* page, MenuStateType state, IMenuPage* destinationPage,
                                   IMediaSrc* destinationSource, LONGLONG startTime)
{
    if (!page) return 0;
    // The same page again keeps its running playback. A new one begins only after the old one has
    // ended, and the two blocks below follow the same order for the destination.
    if (m_page.Get() != page) {
        if (m_page) m_page->EndPlayback();
        page->BeginPlayback();
        m_page = com::ComPtr<IMenuPage>(page);
    }
    if (m_destinationPage.Get() != destinationPage) {
        if (m_destinationPage) m_destinationPage->EndPlayback();
        if (destinationPage) destinationPage->BeginPlayback();
        m_destinationPage = com::ComPtr<IMenuPage>(destinationPage);
    }
    if (m_destinationSource.Get() != destinationSource) {
        if (m_destinationSource) m_destinationSource->ReleaseVADecoder();
        if (destinationSource) destinationSource->ReCreateVADecoder();
        m_destinationSource = com::ComPtr<IMediaSrc>(destinationSource);
    }
    m_startTime = startTime;
    m_position = m_readIndex = 0;
    m_state = state;
    LONGLONG length = 0;
    // A page that cannot tell its duration gets 0 frames, and every read then returns null.
    if (FAILED(page->GetStateDuration(state, &length))) length = 0;
    m_phaseLength = static_cast<double>(length) / 1000.0;
    // Rounds to the nearest frame: 1000 ms at 29.97 frames per second is 29.97, plus 0.5 is 30.47,
    // so 30 frames.
    m_format.frameCount = static_cast<int>(m_phaseLength * m_frameRate + 0.5);
    // Must come before the branch below, since both PrepareTransition and GenerateFrame ask this
    // job for pictures.
    if (m_composer) FillComposerJob(m_composer.Get(), page, true);
    m_transitionId = -1;
    // The play phase paints frame 0 at once, which moves m_readIndex to 1 when it works. A caller
    // that wants to read from the first frame has to Seek to 0 afterwards.
    if (state != MST_PLAY)
        PrepareTransition();
    else
        GenerateFrame(0);
    INT type = 0, index = -1;
    page->GetPageType(&type);
    page->GetPageIndex(&index);
    KvLogF(u"[Reelforge]:PlayMenuPage eState=%d, Type=%d, Index=%d", static_cast<int>(state), type, index);
    KvLogF(u"\tMenuPageState=%d", static_cast<int>(m_state));
    KvLogF(u"\tFrameRate=%f", m_frameRate);
    KvLogF(u"\tMenuPageTotalFrame=%d", m_format.frameCount);
    return 1;
}

// Returns m_sample itself, so the next frame overwrites the one handed out before. Null means that
// n lies outside the phase, rendering was not set up or the composer gave no picture.
MediaSample* CMenuSrcVDecoder::GenerateFrame(int n)
{
    if (n < 0 || n >= m_format.frameCount) {
        KvLogF(u"[Reelforge]-GenerateFrame Return! GetFrame %d Return NULL!", n);
        return nullptr;
    }
    if (!m_sample || !m_composer) return nullptr;
    BYTE* pixels = nullptr;
    if (FAILED(m_composer->GetRGBImageData(m_state, n, &pixels)) || !pixels) return nullptr;
    std::memcpy(m_composerFrame.Pixels(), pixels, m_composerFrame.Bytes());
    CanvasBitmap* shown = &m_composerFrame;
    // The enter and exit phases both run from the composer's picture to m_target, with n out of
    // the frame count as the progress. The three pictures share the page's size, and only the
    // result is scaled.
    if (m_state != MST_PLAY && m_transitionId != -1) {
        m_frames.from = m_composerFrame.Frame();
        m_frames.to = m_target.Frame();
        m_frames.out = m_transitionOut.Frame();
        m_param = {m_transitionId, 0, 1};
        CalcTransitionEffect(&m_frames, &m_param, static_cast<unsigned>(n), static_cast<unsigned>(m_format.frameCount));
        shown = &m_transitionOut;
    }
    // Fills the whole canvas without keeping the shape: a 1024x576 page is squeezed to 720x576
    // under PAL.
    m_canvas.DrawScaled(shown->Image(), shown->Width(), shown->Height());
    const Yuv420Planes planes{m_sample->y,       m_sample->u,       m_sample->v,
                              m_sample->yStride, m_sample->uStride, m_sample->vStride};
    Rgb32TopDownToYuv420(planes, m_canvas.Width(), m_canvas.Height(), m_canvas.Pixels());
    // The time comes from the frame number, not from a running sum, so rounding does not build up;
    // frame 50 at 25 frames per second lies at 2 seconds.
    m_sample->timestamp = m_sample->timestamp2 = static_cast<std::int64_t>(n / m_frameRate *
                                                                           MEDIA_TIME_UNITS_PER_SECOND);
    // Reached only on success, so a failed read leaves the index and the next read tries the same
    // frame again.
    ++m_readIndex;
    return m_sample;
}

HRESULT CMenuSrcVDecoder::GetStreamInfo(IStreamInfo** info)
{
    if (!info) return E_FAIL;
    // One info object is reused, so a later call also changes the record seen through a pointer
    // handed out earlier.
    if (!m_info) m_info = com::ComPtr<CStreamInfo>(new CStreamInfo());
    StreamInfoRecord record{};
    record.streamType = STREAM_TYPE_VIDEO;
    record.fourCC = FOURCC_MP2V;
    record.duration = m_phaseLength;
    record.videoFormat = m_format;
    if (FAILED(m_info->SetRecord(&record))) return E_FAIL;
    return m_info->QueryInterface(IID_IStreamInfo, reinterpret_cast<void**>(info));
}

HRESULT CMenuSrcVDecoder::Request(LONG)
{
    return E_FAIL;
}

double CMenuSrcVDecoder::Seek(double seconds, int)
{
    // Written as a negation so that a NaN rate is turned away too.
    if (!(m_frameRate > 0.0)) return 0.0;
    // Goes to the nearest frame and returns that frame's time: 1.03 s at 25 frames per second is
    // 25.75, plus 0.5 is 26.25, so frame 26 and 1.04 s.
    int frame = static_cast<int>(std::trunc(m_frameRate * seconds + 0.5));
    // The upper limit is the frame count itself, one past the last frame; a read after a seek to
    // the end gives null.
    frame = std::clamp(frame, 0, m_format.frameCount);
    m_position = m_readIndex = frame;
    return frame / m_frameRate;
}

MediaSample* CMenuSrcVDecoder::ReadSample()
{
    return GenerateFrame(m_readIndex);
}

int CMenuSrcVDecoder::MoveNext()
{
    // Does not touch m_readIndex, so ReadSample advances with or without this call.
    if (m_position > m_format.frameCount) return 0;
    ++m_position;
    return 1;
}

double CMenuSrcVDecoder::GetPosition()
{
    // A frame number, although Seek takes and returns seconds.
    return m_position;
}
