/*
 * Forwards a pull-style video stream to its upstream and, when a snapshot has been requested,
 * converts the next sample read into a 32-bit picture on its way through. CPeekframe is both the
 * control object and the stream it hands out, so SetInput, RequestSnapshot and the reads share one
 * lock and one state. CBitMap is made once per grabber, is refilled for each request and can
 * outlive the grabber, so it has a lock of its own.
 */
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Peekframe.h"
#include "com/Server.h"
#include "shared/ColorConvert.h"

namespace {

using RecursiveLock = std::lock_guard<std::recursive_mutex>;

// The snapshot picture.
class CBitMap final : public com::Object<IDibImage> {
public:
    LONG GetWidth() override { return Field(&BitmapInfoHeader::biWidth); }
    LONG GetHeight() override { return Field(&BitmapInfoHeader::biHeight); }
    LONG GetBitCount() override { return Field(&BitmapInfoHeader::biBitCount); }
    LONG GetImageSize() override { return Field(&BitmapInfoHeader::biSizeImage); }
    LONG GetStride() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The stride comes from the width and bit count and is not stored; 160 pixels of 32 bits
        // give 640 bytes.
        return m_header ? DibStride(m_header->biWidth, m_header->biBitCount) : -1;
    }
    BitmapInfoHeader* GetHeader() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The lock covers only the fetching of the pointer. Load replaces the header, so a caller
        // must not use the pointer across a later snapshot.
        return m_header.get();
    }
    BYTE* GetBits() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_header ? m_bits.data() : nullptr;
    }
    LONG GetHeaderSize() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_header) return -1;
        // Above 8 bits there is no colour table, which is the case for the 32-bit pictures made by
        // Load. With 8 bits and biClrUsed 0 the result would be 40 + 4 * 256 = 1064.
        if (m_header->biBitCount > 8) return 40;
        const LONG colours = m_header->biClrUsed ? LONG(m_header->biClrUsed) : LONG(1) << m_header->biBitCount;
        return 40 + 4 * colours;
    }

    // The sample as a 32-bit bottom-up picture; E_FAIL (the picture empty)
    // for a missing or unusable sample.
    HRESULT Load(const MediaSample* sample)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The old picture is dropped before the sample is checked, so a failed load leaves the
        // getters answering -1 or null and not an outdated frame.
        m_header.reset();
        m_bits.clear();
        if (!sample || sample->kind != MEDIA_SAMPLE_VIDEO || sample->width <= 0 || sample->height <= 0 || !sample->y ||
            !sample->u || !sample->v)
            return E_FAIL;
        auto header = std::make_unique<BitmapInfoHeader>();
        std::memset(header.get(), 0, sizeof(BitmapInfoHeader));
        header->biSize = 40;
        header->biWidth = sample->width;
        // A positive height marks the rows as bottom-up, the order Yuv420ToRgb32 is relied on to
        // write.
        header->biHeight = sample->height;
        header->biPlanes = 1;
        header->biBitCount = 32;
        header->biCompression = BITMAP_UNCOMPRESSED;
        // Four bytes per pixel leave no row padding: 160 x 120 gives 76800.
        header->biSizeImage = static_cast<DWORD>(4LL * sample->width * sample->height);
        m_bits.assign(header->biSizeImage + 1024, 0);
        Yuv420ToRgb32(m_bits.data(), sample->width, sample->height,
                      {sample->y, sample->u, sample->v, sample->yStride, sample->uStride, sample->vStride});
        // Set last, since the getters take a non-null header as the sign that a picture is held.
        m_header = std::move(header);
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override { return iid == IID_IDibImage ? static_cast<IDibImage*>(this) : nullptr; }

private:
    // Reads one header field of whatever type under the lock, or answers -1 while there is no
    // picture.
    template <typename T>
    LONG Field(T BitmapInfoHeader::*field)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_header ? static_cast<LONG>(m_header.get()->*field) : -1;
    }

    std::mutex m_lock;
    std::unique_ptr<BitmapInfoHeader> m_header;
    std::vector<BYTE> m_bits;
};

// The grabber: its IMediaStream is handed out by GetOutputStream only.
class CPeekframe final : public com::Object<IPeekframe, IVideoInput, IVideoOutput, IMediaStream> {
public:
    CPeekframe() : m_snapshot(com::MakeObject<CBitMap>()) {}

    HRESULT RequestSnapshot(IDibImage** image) override
    {
        if (!image) return E_POINTER;
        RecursiveLock lock(m_lock);
        // Only arms the copy. Until the next read the picture keeps its former content, and
        // repeated requests before that read still yield one copy.
        m_pending = true;
        *image = m_snapshot.CopyOut();
        return S_OK;
    }
    HRESULT SetInput(IMediaStream* upstream) override
    {
        RecursiveLock lock(m_lock);
        m_upstream = com::ComPtr<IMediaStream>(upstream);
        return S_OK;
    }
    HRESULT GetOutputStream(IMediaStream** stream) override
    {
        if (!stream) return E_POINTER;
        // The pointer is read as well as written: a non-null value is taken as a reference being
        // given back. Callers must therefore pass null or a stream they own, not an uninitialised
        // pointer.
        if (*stream) (*stream)->Release();
        *stream = static_cast<IMediaStream*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT GetStreamInfo(IStreamInfo** info) override
    {
        // The lock is held during the upstream call here and in the other forwards, so SetInput
        // cannot swap the stream meanwhile; being recursive, it lets the same thread call back in.
        RecursiveLock lock(m_lock);
        return m_upstream ? m_upstream->GetStreamInfo(info) : E_FAIL;
    }
    HRESULT Request(LONG value) override
    {
        RecursiveLock lock(m_lock);
        return m_upstream ? m_upstream->Request(value) : E_FAIL;
    }
    double Seek(double seconds, int flag) override
    {
        RecursiveLock lock(m_lock);
        return m_upstream ? m_upstream->Seek(seconds, flag) : 0.0;
    }
    MediaSample* ReadSample() override
    {
        RecursiveLock lock(m_lock);
        // Returns before the request is looked at, so a snapshot armed without an upstream waits
        // for a later read.
        if (!m_upstream) return nullptr;
        MediaSample* sample = m_upstream->ReadSample();
        if (m_pending) {
            m_snapshot->Load(sample);
            // The request is spent even if Load failed, for instance on the null sample at the end
            // of the stream.
            m_pending = false;
        }
        return sample;
    }
    int MoveNext() override
    {
        RecursiveLock lock(m_lock);
        return m_upstream ? m_upstream->MoveNext() : 0;
    }
    double GetPosition() override
    {
        RecursiveLock lock(m_lock);
        return m_upstream ? m_upstream->GetPosition() : 0.0;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        if (iid == IID_IPeekframe) return static_cast<IPeekframe*>(this);
        if (iid == IID_IVideoInput) return static_cast<IVideoInput*>(this);
        if (iid == IID_IVideoOutput) return static_cast<IVideoOutput*>(this);
        // IMediaStream is left out on purpose of the rule above: QueryInterface refuses it and
        // GetOutputStream is the way to it.
        return nullptr;
    }

private:
    std::recursive_mutex m_lock;
    com::ComPtr<IMediaStream> m_upstream;
    bool m_pending = false;
    com::ComPtr<CBitMap> m_snapshot;
};

// The object is never aggregated: an outer unknown is ignored when it asks
// for IUnknown, refused otherwise.
HRESULT CreatePeekframe(IUnknown* outer, REFIID iid, void** ppv)
{
    // Cleared first so that the refusal below also leaves the caller a null pointer.
    if (ppv) *ppv = nullptr;
    if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return com::CreateObject<CPeekframe>(iid, ppv);
}

const com::ClassEntry kClasses[] = {{CLSID_PeekframeObj, &CreatePeekframe}};

} // namespace

extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return com::GetClassObject(kClasses, clsid, iid, ppv);
}

extern "C" DW_EXPORT HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}
