/*
 * Puts the engine behind COM: it creates and destroys the two streams, sends play requests to them
 * and makes menu page thumbnails. A video stream must exist before PlayMenuPage or PlayMediaSrc,
 * and an audio stream before PlayFileSrc; otherwise they return E_ABORT. Creating a video stream
 * also stores its size and frame rate, which GetMenuPageThumbnail uses for a decoder of its own.
 * The object's methods take no lock; only the streams guard their own switches and pulls.
 */
#include <cstring>
#include <memory>
#include <vector>

#include "Processes.h"
#include "Reelforge.h"
#include "Scrivel.h"
#include "com/Server.h"
#include "shared/ColorConvert.h"
#include "shared/ThumbnailMaker.h"
#include "shared/YuvPicture.h"

namespace {

// The menu page decoder draws with GDI+, and so do other modules of the
// process that rely on this start; it lasts until the process ends.
const bool kDrawingStarted = [] {
    ULONG_PTR token = 0;
    GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
    return GdiplusStartup(&token, &input, nullptr) == Ok;
}();

// Null both for a null object and for one without the interface, so callers need a single check.
template <typename T>
com::ComPtr<T> Ask(IUnknown* object, REFIID iid)
{
    com::ComPtr<T> result;
    if (object) object->QueryInterface(iid, result.OutVoid());
    return result;
}

// Row i exchanged with row height - 1 - i, through one row of the picture's
// own width.
void FlipRows(BYTE* bits, int height, size_t stride)
{
    std::vector<BYTE> row(stride);
    // Stops at the middle: with 5 rows it swaps 0 with 4 and 1 with 3, and row 2 stays. A height
    // of 0 or less changes nothing.
    for (int i = 0; i < height / 2; ++i) {
        BYTE* top = bits + static_cast<size_t>(i) * stride;
        BYTE* bottom = bits + static_cast<size_t>(height - 1 - i) * stride;
        std::memcpy(row.data(), top, stride);
        std::memcpy(top, bottom, stride);
        std::memcpy(bottom, row.data(), stride);
    }
}

class CReelforgeObj final : public com::Object<IReelforge, IDVDInteract> {
public:
    HRESULT CreateVideoDecoder(INT width, INT height, DOUBLE frameRate, IMediaStream** decoder) override
    {
        KvLog(u"[Reelforge]:CreateVideoDecoder");
        return MakeVideoStream(width, height, frameRate, DVDVST_NONE, decoder);
    }
    HRESULT CreateVideoDecoderEx(INT width, INT height, DOUBLE frameRate, DVDVideoStandardType standard,
                                 IMediaStream** decoder) override
    {
        KvLog(u"[Reelforge]:CreateVideoDecoderEx");
        return MakeVideoStream(width, height, frameRate, standard, decoder);
    }
    HRESULT DestroyVideoDecoder() override
    {
        KvLog(u"[Reelforge]:DestroyVideoDecoder");
        // Drops only the engine's reference. A consumer that took its own keeps the stream alive;
        // without one, the pointer it was given is no longer valid.
        m_video.Reset();
        return S_OK;
    }
    // The pointer is handed out with no reference added for the caller, who must call AddRef to
    // keep the stream beyond DestroyAudioDecoder or the next creation.
    HRESULT CreateAudioDecoder(INT sampleRate, INT channels, IMediaStream** decoder) override
    {
        if (!decoder) return E_INVALIDARG;
        *decoder = nullptr;
        if (sampleRate <= 0 || channels <= 0) return E_INVALIDARG;
        // A stream made before is released: the engine holds one at a time.
        m_audio = com::ComPtr<CAudioProcess>(new CAudioProcess(sampleRate, channels));
        *decoder = m_audio.Get(); // the engine's one reference
        return S_OK;
    }
    HRESULT DestroyAudioDecoder() override
    {
        m_audio.Reset();
        return S_OK;
    }
    HRESULT PlayMenuPage(IUnknown* page, MenuStateType state, IUnknown* destinationPage, IUnknown* destinationSource,
                         LONGLONG startTime) override
    {
        if (!page) return E_INVALIDARG;
        auto menuPage = Ask<IMenuPage>(page, IID_IMenuPage);
        auto destination = Ask<IMenuPage>(destinationPage, IID_IMenuPage);
        auto source = Ask<IMediaSrc>(destinationSource, IID_IMediaSrc);
        // The page is the only object that must offer its interface; a destination that lacks it
        // is treated as absent.
        if (!menuPage) return E_INVALIDARG;
        if (!m_video) return E_ABORT;
        // Refused before either stream is touched, so a bad state leaves the current playback
        // running.
        if (state < MST_ENTER || state > MST_EXIT) return E_INVALIDARG;
        const int switched = m_video->PlayMenuPage(menuPage.Get(), state, destination.Get(), source.Get(), startTime);
        // Audio is optional and its result is ignored; the video switch alone decides what is
        // returned.
        if (m_audio) m_audio->PlayMenuPage(menuPage.Get(), destination.Get(), state);
        return switched ? S_OK : E_UNEXPECTED;
    }
    HRESULT PlayMediaSrc(IUnknown* source) override
    {
        auto mediaSource = Ask<IMediaSrc>(source, IID_IMediaSrc);
        if (!mediaSource) return E_INVALIDARG;
        if (!m_video) return E_ABORT;
        // Audio is switched first, so it has already moved to the new source if the video switch
        // below fails.
        if (m_audio) m_audio->PlayMediaSrc(mediaSource.Get());
        return m_video->PlayMediaSrc(mediaSource.Get()) ? S_OK : E_UNEXPECTED;
    }
    HRESULT PlayFileSrc(BSTR path) override
    {
        if (!m_audio) return E_ABORT;
        if (!path) return E_INVALIDARG;
        return m_audio->PlayFileSrc(path) ? S_OK : E_INVALIDARG;
    }
    HRESULT SetFadeInOut(LONGLONG fadeIn, LONGLONG fadeOut, LONGLONG fadeInStart, LONGLONG fadeOutEnd) override
    {
        // Without an audio stream the values are dropped, not stored for a stream made later, and
        // the call still succeeds.
        if (m_audio) m_audio->SetFadeInOut(fadeIn, fadeOut, fadeInStart, fadeOutEnd);
        return S_OK;
    }
    HRESULT SetVolumLevel(INT volume) override
    {
        if (m_audio) m_audio->SetVolumLevel(volume);
        return S_OK;
    }
    HRESULT GetMenuPageThumbnail(IUnknown* page, INT width, INT height, BitmapInfoHeader** header,
                                 BYTE** bits) override;

    HRESULT OnHighlightCommand(INT, HighlightCmdID) override { return E_NOTIMPL; }

protected:
    void* FindInterface(REFIID iid) override
    {
        // Each interface is a separate base with its own address, so the cast has to name the one
        // asked for before the pointer becomes a void*.
        if (iid == IID_IReelforge) return static_cast<IReelforge*>(this);
        if (iid == IID_IDVDInteract) return static_cast<IDVDInteract*>(this);
        return nullptr;
    }

private:
    HRESULT MakeVideoStream(INT width, INT height, DOUBLE frameRate, DVDVideoStandardType standard,
                            IMediaStream** decoder)
    {
        if (!decoder) return E_INVALIDARG;
        *decoder = nullptr;
        int outWidth = 0, outHeight = 0;
        // The negated comparison refuses a NaN rate as well. The output size is worked out only
        // for the check; the decoders compute it again.
        if (!(frameRate > 0.0) || !CMenuSrcVDecoder::OutputSizeFor(width, height, standard, &outWidth, &outHeight))
            return E_INVALIDARG;
        // A stream made before is released: the engine holds one at a time.
        m_video = com::ComPtr<CVideoProcess>(new CVideoProcess(width, height, frameRate, standard));
        // These outlive DestroyVideoDecoder, so thumbnails still work after the stream is gone.
        m_width = width;
        m_height = height;
        m_frameRate = frameRate;
        *decoder = m_video.Get(); // the engine's one reference
        return S_OK;
    }

    com::ComPtr<CAudioProcess> m_audio;
    com::ComPtr<CVideoProcess> m_video;
    std::unique_ptr<ThumbnailMaker> m_thumbnail;
    int m_width = 0;
    int m_height = 0;
    double m_frameRate = 0.0;
};

HRESULT CReelforgeObj::GetMenuPageThumbnail(IUnknown* page, INT width, INT height, BitmapInfoHeader** header,
                                            BYTE** bits)
{
    auto menuPage = Ask<IMenuPage>(page, IID_IMenuPage);
    if (!menuPage || !header || !bits) return E_FAIL;
    if (width <= 0 || height <= 0 || width > REELFORGE_MAX_THUMBNAIL_SIDE || height > REELFORGE_MAX_THUMBNAIL_SIDE)
        return E_FAIL;
    // Frees the previous thumbnail before the new one is allocated. The header and bits handed out
    // below are neither copied nor freed here, so callers should be done with them before they ask
    // again.
    m_thumbnail.reset();
    m_thumbnail = std::make_unique<ThumbnailMaker>(width, height);
    // Still 0 until a video stream has been created once, as there is no page size to render at.
    if (m_width <= 0 || m_height <= 0) return E_FAIL;
    // A decoder of its own leaves the position of the running video stream alone. DVDVST_NONE
    // renders at the requested size, not at a DVD frame size.
    com::ComPtr<CMenuSrcVDecoder> decoder(new CMenuSrcVDecoder(m_width, m_height, m_frameRate, DVDVST_NONE));
    decoder->PlayMenuPage(menuPage.Get(), MST_PLAY, nullptr, nullptr, 0);
    decoder->MoveNext();
    // This is frame 1, not 0: PlayMenuPage has painted frame 0 already and no Seek follows. A play
    // phase of fewer than two frames therefore gives no thumbnail.
    MediaSample* sample = decoder->ReadSample();
    if (!sample || !m_thumbnail->FromFrame(FrameOf(*sample), false)) return E_FAIL;
    BitmapInfoHeader* picture = nullptr;
    BYTE* pixels = nullptr;
    if (!m_thumbnail->GetImage(&picture, &pixels) || !picture || !pixels) return E_FAIL;
    // Reverses the row order in place. The stride comes from the finished picture's header,
    // because DIB rows are padded to four bytes.
    FlipRows(pixels, picture->biHeight, static_cast<size_t>(DibStride(picture->biWidth, picture->biBitCount)));
    *header = picture;
    *bits = pixels;
    return S_OK;
}

// DllGetClassObject looks classes up here, so another class in this module needs its own entry.
const com::ClassEntry kClasses[] = {{CLSID_ReelforgeObj, &com::CreateInstanceOf<CReelforgeObj>}};

} // namespace

extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return com::GetClassObject(kClasses, clsid, iid, ppv);
}

extern "C" DW_EXPORT HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}
