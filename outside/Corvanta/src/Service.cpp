// The service object (ICorvanta) and the library's C exports.
#include "Timeline.h"

namespace corvanta {

namespace {

// The session is made with the service and shared by counted pointer with the programs and clips
// created here, so it lives on while one of them still holds it, even after the service object is
// gone.
class Service final : public com::Object<ICorvanta> {
public:
    Service() : m_session(std::make_shared<corvanta::Session>()) {}

    HRESULT SetEventListener(IEventListener* listener) override
    {
        m_session->SetListener(listener);
        return S_OK;
    }
    HRESULT CreateProgram(void*, IProgram** program) override
    {
        if (!program) return E_POINTER;
        return com::CreateObject<Program>(IID_IProgram, reinterpret_cast<void**>(program), m_session);
    }
    // Succeeds when at least one requested clip was made, so a caller asking for both must still
    // look at each pointer. With both streams present, a failed video clip and a good audio clip
    // give S_OK with the video pointer null. Asking only for a kind the file lacks keeps the
    // initial E_FAIL.
    HRESULT CreateClips(const ClipCreatingArgs* args, IClip** video, IClip** audio) override
    {
        if (video) *video = nullptr;
        if (audio) *audio = nullptr;
        if (!args) return E_POINTER;
        ResourceDataPtr data = DataOf(args->Resource);
        if (!data || data->type != RESOURCE_TYPE_AV) return E_INVALIDARG;
        HRESULT hr = E_FAIL;
        if (video && data->probe.hasVideo) hr = CreateClipOf(m_session, CLIP_KIND_MEDIA, args->Resource, false, video);
        if (audio && data->probe.hasAudio) {
            HRESULT ha = CreateClipOf(m_session, CLIP_KIND_MEDIA, args->Resource, true, audio);
            if (FAILED(hr)) hr = ha;
        }
        return hr;
    }
    HRESULT CreateClip(const ClipCreatingArgs* args, IClip** clip) override
    {
        if (!clip) return E_POINTER;
        *clip = nullptr;
        if (!args) return E_POINTER;
        ResourceDataPtr data = DataOf(args->Resource);
        if (!data) return E_INVALIDARG;
        // The requested kind must agree with the resource's own type; a pair not listed here falls
        // through to E_INVALIDARG.
        static constexpr struct {
            INT kind;
            INT resourceType;
        } kMatches[] = {
            {CLIP_KIND_MEDIA, RESOURCE_TYPE_AV},
            {CLIP_KIND_TRANSITION, RESOURCE_TYPE_TRANSITION},
            {CLIP_KIND_PHOTO, RESOURCE_TYPE_PHOTO},
        };
        for (const auto& m : kMatches) {
            if (m.kind == args->ClipKind && m.resourceType == data->type) {
                // A media file yields its video clip here whenever it has video, and an audio clip
                // only when it has none. CreateClips is the way to get both.
                bool audio = m.kind == CLIP_KIND_MEDIA && !data->probe.hasVideo;
                return CreateClipOf(m_session, m.kind, args->Resource, audio, clip);
            }
        }
        return E_INVALIDARG;
    }

protected:
    void* FindInterface(REFIID iid) override { return iid == IID_ICorvanta ? static_cast<ICorvanta*>(this) : nullptr; }

private:
    SessionPtr m_session;
};

} // namespace

} // namespace corvanta

extern "C" {

HRESULT CreateServiceInstance(ICorvanta** service)
{
    if (!service) return E_POINTER;
    return com::CreateObject<corvanta::Service>(IID_ICorvanta, reinterpret_cast<void**>(service));
}

HRESULT CreateResourceInstance(IStockwell** factory)
{
    return corvanta::CreateStockwell(factory);
}

} // extern "C"
