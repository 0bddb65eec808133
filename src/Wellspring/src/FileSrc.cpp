/*
 * Represents one media file as a source on the disc. The file is opened on demand by OpenResource,
 * which keeps the resource and its stream factory for later calls. LoadFile turns the resource
 * into clips on the video and audio tracks of m_program, and the decoders, duration and thumbnail
 * are then drawn from that program, so the tracks must be filled before these give anything
 * useful. Read restores the tracks from a project or falls back to LoadFile, and keeps a source
 * whose file is gone, marked by m_missing.
 */
#include "FileSrc.h"

#include "Scrivel.h"
#include "TrackXml.h"
#include "base/File.h"
#include "base/WString.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"

namespace wellspring {

namespace {

// Shorter video cannot be opened (100-ns units).
constexpr LONGLONG kShortestVideo = 500000;

// An empty path counts as missing, which covers a thumbnail path that has not been set yet.
bool FileExists(std::u16string_view path)
{
    return !path.empty() && base::FileExists(base::Utf16ToUtf8(path));
}

} // namespace

// The program lives as long as the source and holds its tracks; later methods test it for null in
// case it could not be created.
CFileSrcObj::CFileSrcObj() : CBaseMediaSrcObj(MST_FILE)
{
    m_program = m_service.CreateProgram();
}

// The casts select the right base part of the object, which matters with several interfaces. No
// reference is added here, and null means the interface is not offered.
void* CFileSrcObj::FindInterface(REFIID iid)
{
    if (iid == IID_IFileSrc) return static_cast<IFileSrc*>(this);
    if (iid == IID_ISlideShow) return static_cast<ISlideShow*>(this);
    return nullptr;
}

// Opens m_filePath once and keeps the result. Since an open resource ends the call at once,
// whoever changes the path must clear m_resource first, as LoadFile and Read do.
HRESULT CFileSrcObj::OpenResource()
{
    if (m_resource) return S_OK;
    m_streamFactory.Reset();
    com::ComPtr<IStockwell> factory;
    HRESULT hr = CreateResourceInstance(factory.Out());
    if (SUCCEEDED(hr)) hr = factory->CreateMediaResource(base::Bstr(m_filePath).Get(), m_resource.Out());
    if (SUCCEEDED(hr) && !m_resource) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        com::ComPtr<IAVResource> av;
        com::ComPtr<IVideoInfo> video;
        LONGLONG length = 0;
        // The length test applies just where a video stream and its length can be read; other
        // files pass. The limit of 500000 units is 50 ms, so a length of 400000 (40 ms) is
        // refused.
        if (SUCCEEDED(m_resource->QueryInterface(IID_IAVResource, av.OutVoid())) &&
            SUCCEEDED(av->GetVideoStreamInfo(0, video.Out())) && video && SUCCEEDED(video->GetStreamLength(&length)) &&
            length < kShortestVideo) {
            KvLogF(u"[Wellspring.dll] Durtioan is too short(%ld)!!!", static_cast<LONG>(length));
            hr = E_UNEXPECTED;
        }
    }
    if (SUCCEEDED(hr)) hr = factory->GetMediaStreamFactory(m_streamFactory.Out());
    // Without this, a resource that was refused or has no stream factory would make the next call
    // return S_OK.
    if (FAILED(hr)) m_resource.Reset();
    return hr;
}

// Hands out a pointer into this object, valid as long as the source lives. GetThumbnail and Clone
// fill in the format.
HRESULT CFileSrcObj::GetAudioInfo(AudioFormat** ppInfo)
{
    if (!ppInfo) return E_INVALIDARG;
    *ppInfo = &m_audioFormat;
    return S_OK;
}

HRESULT CFileSrcObj::GetVideoInfo(VideoFormat** ppInfo)
{
    if (!ppInfo) return E_INVALIDARG;
    *ppInfo = &m_videoFormat;
    return S_OK;
}

// Gives the longer of the two streams in milliseconds, so 60000 of video with 60032 of audio
// yields 60032. Audio is asked for after a video decoder was obtained. If neither can be had the
// result is 0, still with S_OK.
HRESULT CFileSrcObj::GetMediaDuration(LONGLONG* pnDuration)
{
    if (!pnDuration) return E_INVALIDARG;
    LONGLONG video = 0, audio = 0;
    com::ComPtr<IMediaStream> decoder;
    if (SUCCEEDED(GetVDecoder(decoder.Out())) && decoder) {
        video = StreamDurationMs(decoder.Get());
        if (SUCCEEDED(GetADecoder(decoder.Out())) && decoder) audio = StreamDurationMs(decoder.Get());
    }
    *pnDuration = std::max(video, audio);
    return S_OK;
}

// The stream comes from the program and so reflects the clips on its track; opening the resource
// first makes an unusable file fail here with its own error.
HRESULT CFileSrcObj::GetADecoder(IMediaStream** ppADecoder)
{
    if (!ppADecoder) return E_INVALIDARG;
    HRESULT hr = OpenResource();
    if (FAILED(hr)) return hr;
    if (!m_program) return E_UNEXPECTED;
    return m_program->CreateAudioStream(ppADecoder);
}

HRESULT CFileSrcObj::GetVDecoder(IMediaStream** ppVDecoder)
{
    if (!ppVDecoder) return E_INVALIDARG;
    HRESULT hr = OpenResource();
    if (FAILED(hr)) return hr;
    if (!m_program) return E_UNEXPECTED;
    return m_program->CreateVideoStream(ppVDecoder);
}

HRESULT CFileSrcObj::GetFileInfo(IStreamInfo** ppInfo)
{
    if (!ppInfo) return E_INVALIDARG;
    HRESULT hr = OpenResource();
    // OpenResource drops the old factory before it opens a file, so an open that fails early
    // leaves none and its error is returned below.
    if (m_streamFactory) return m_streamFactory->GetResourceInfo(m_resource.Get(), ppInfo);
    return hr;
}

// Replaces the content of both tracks with clips made from the resource. The clips are created
// before the tracks are emptied, so a file that yields none leaves the old clips in place. Video
// is required, audio is optional.
HRESULT CFileSrcObj::PlaceClipsOf(IMediaResource* resource)
{
    com::ComPtr<ITrack> video, audio;
    HRESULT hr = VideoTrackOf(m_program.Get(), video.Out());
    if (SUCCEEDED(hr)) hr = AudioTrackOf(m_program.Get(), audio.Out());
    if (FAILED(hr)) return hr;
    ICorvanta* service = m_service.Get();
    if (!service) return E_UNEXPECTED;
    const ClipCreatingArgs args{CLIP_KIND_ANY, resource};
    com::ComPtr<IClip> videoClip, audioClip;
    hr = service->CreateClips(&args, videoClip.Out(), audioClip.Out());
    if (FAILED(hr)) return hr;
    if (!videoClip) return E_FAIL;
    EmptyTrack(video.Get());
    EmptyTrack(audio.Get());
    hr = video->AddClip(videoClip.Get(), 0, nullptr);
    if (SUCCEEDED(hr) && audioClip) hr = audio->AddClip(audioClip.Get(), 0, nullptr);
    return hr;
}

HRESULT CFileSrcObj::LoadFile(BSTR bstrFileName)
{
    // A file that cannot be loaded leaves the source as it was.
    std::u16string oldPath = m_filePath;
    // Moved out and not copied: while m_resource is set, OpenResource returns at once and the new
    // path would never be opened.
    com::ComPtr<IMediaResource> oldResource = std::move(m_resource);
    com::ComPtr<IMediaStreamFactory> oldFactory = m_streamFactory;
    m_filePath = base::View(bstrFileName);
    HRESULT hr = OpenResource();
    if (SUCCEEDED(hr)) hr = PlaceClipsOf(m_resource.Get());
    if (FAILED(hr)) {
        m_filePath = std::move(oldPath);
        m_resource = std::move(oldResource);
        m_streamFactory = std::move(oldFactory);
        return hr;
    }
    m_missing = false;
    return S_OK;
}

HRESULT CFileSrcObj::GetFilePath(BSTR* pbstrFilePath)
{
    if (!pbstrFilePath) return E_INVALIDARG;
    *pbstrFilePath = base::AllocBstr(m_filePath);
    return S_OK;
}

HRESULT CFileSrcObj::GetAudioTrack(ITrack** ppAudioTrack)
{
    if (!ppAudioTrack) return E_INVALIDARG;
    if (!m_program) return E_UNEXPECTED;
    return AudioTrackOf(m_program.Get(), ppAudioTrack);
}

HRESULT CFileSrcObj::GetVideoTrack(ITrack** ppVideoTrack)
{
    if (!ppVideoTrack) return E_INVALIDARG;
    if (!m_program) return E_UNEXPECTED;
    return VideoTrackOf(m_program.Get(), ppVideoTrack);
}

// Returns S_FALSE when an existing picture is reused, and S_OK when a new one was made. Making one
// also refreshes the cached duration and the stored formats.
HRESULT CFileSrcObj::GetThumbnail(BSTR* pbstrFilePath)
{
    if (!pbstrFilePath) return E_INVALIDARG;
    if (FileExists(m_thumbnailPath)) {
        *pbstrFilePath = base::AllocBstr(m_thumbnailPath);
        return S_FALSE;
    }
    com::ComPtr<IMediaStream> video;
    if (FAILED(GetVDecoder(video.Out())) || !video) return E_FAIL;
    GetMediaDuration(&m_durationCache);
    com::ComPtr<IMediaStream> audio;
    com::ComPtr<IStreamInfo> info;
    // Cleared when there is an audio stream whose information cannot be read; the video format
    // then stays as it was. A source without audio still gets its video format.
    bool refresh = true;
    if (SUCCEEDED(GetADecoder(audio.Out())) && audio) {
        if (FAILED(audio->GetStreamInfo(info.Out())) || !info) {
            refresh = false;
        } else if (const AudioFormat* format = info->GetAudioFormat()) {
            m_audioFormat = *format;
        }
    }
    if (refresh && SUCCEEDED(video->GetStreamInfo(info.Out())) && info) {
        if (const VideoFormat* format = info->GetVideoFormat()) m_videoFormat = *format;
    }
    HRESULT hr = S_OK;
    // The picture is taken a third of the way in: for 90000 ms that is 30000 ms.
    if (CreateThumbnail(m_thumbnailPath, static_cast<LONGLONG>(m_durationCache / 3.0), 1) != 0) {
        KvLogF(u"[Wellspring.dll]CreateThumbnail Failed!");
        ReleaseVADecoder();
        hr = E_INVALIDARG;
    }
    *pbstrFilePath = base::AllocBstr(m_thumbnailPath);
    return hr;
}

// Copies the other source into this one. Chapters are appended to those already here, whereas each
// track is emptied first so that it ends up with the other's clips alone.
HRESULT CFileSrcObj::Clone(IMediaSrc* pSrc)
{
    if (!pSrc || TypeOf(pSrc) != MST_FILE) return E_INVALIDARG;
    auto* from = dynamic_cast<CFileSrcObj*>(SourceOf(pSrc));
    if (!from) return E_INVALIDARG;
    m_filePath = from->m_filePath;
    m_thumbnailPath = from->m_thumbnailPath;
    m_audioFormat = from->m_audioFormat;
    m_videoFormat = from->m_videoFormat;
    CopyAliasIdPreview(*from);
    m_durationCache = from->m_durationCache;
    m_missing = from->m_missing;
    AppendChaptersOf(*from);
    com::ComPtr<ITrack> mine, theirs;
    HRESULT hr = GetVideoTrack(mine.Out());
    if (SUCCEEDED(hr)) hr = from->GetVideoTrack(theirs.Out());
    if (SUCCEEDED(hr)) {
        EmptyTrack(mine.Get());
        hr = CopyClips(theirs.Get(), mine.Get());
    }
    if (SUCCEEDED(hr)) hr = GetAudioTrack(mine.Out());
    if (SUCCEEDED(hr)) hr = from->GetAudioTrack(theirs.Out());
    if (SUCCEEDED(hr)) {
        EmptyTrack(mine.Get());
        hr = CopyClips(theirs.Get(), mine.Get());
    }
    // Turns other success codes, such as S_FALSE, into a plain S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// Releases what the clips on the tracks hold; m_resource itself is not touched. A track that
// cannot be had is skipped without an error.
HRESULT CFileSrcObj::ReleaseMediaResource()
{
    com::ComPtr<ITrack> track;
    if (SUCCEEDED(GetVideoTrack(track.Out())) && track) track->ReleaseTrackResources();
    if (SUCCEEDED(GetAudioTrack(track.Out())) && track) track->ReleaseTrackResources();
    return S_OK;
}

HRESULT CFileSrcObj::Write(XMLMake* maker, IXMLDOMNode* node)
{
    HRESULT hr = WriteBase(maker, node);
    if (FAILED(hr)) return hr;
    maker->AddTextElement(node, u"FilePath", m_filePath.c_str());
    com::ComPtr<ITrack> video, audio;
    GetVideoTrack(video.Out());
    GetAudioTrack(audio.Out());
    return WriteTracks(maker, node, video.Get(), audio.Get());
}

HRESULT CFileSrcObj::Read(XMLParse* parser, IXMLDOMNode* node)
{
    if (!parser->GetChildText(node, u"FilePath", m_filePath) || m_filePath.empty()) return E_INVALIDARG;
    // A resource opened for an earlier path would make OpenResource below skip the new file.
    m_resource.Reset();
    // A missing file keeps its source, with what the project says of it, so
    // that saving again loses nothing; the front end lists it as lost.
    m_missing = !FileExists(m_filePath);
    if (m_missing) {
        ReportMissingFile(m_filePath);
    } else {
        HRESULT hr = OpenResource();
        if (FAILED(hr)) return hr;
    }
    IXMLDOMNode* videoElement = parser->FindNode(node, u"SlideShowVideoTrack", 0);
    IXMLDOMNode* audioElement = parser->FindNode(node, u"SlideShowAudioTrack", 0);
    HRESULT hr = S_OK;
    // Both tracks must be in the project to be restored from it. Otherwise they are rebuilt from
    // the file, which is possible only if the file exists.
    if (videoElement && audioElement) {
        com::ComPtr<ITrack> video, audio;
        hr = GetVideoTrack(video.Out());
        if (SUCCEEDED(hr)) hr = GetAudioTrack(audio.Out());
        if (SUCCEEDED(hr)) hr = ReadTrack(parser, videoElement, video.Get());
        if (SUCCEEDED(hr)) hr = ReadTrack(parser, audioElement, audio.Get());
    } else if (!m_missing) {
        hr = LoadFile(base::Bstr(m_filePath).Get());
    }
    // Released before the result is checked, so that a failed read frees the nodes too.
    parser->ReleaseNode(&videoElement);
    parser->ReleaseNode(&audioElement);
    if (FAILED(hr)) return hr;
    hr = ReadBase(parser, node);
    if (FAILED(hr)) return hr;
    // S_FALSE tells the caller that the source was read but its file is missing.
    return m_missing ? S_FALSE : S_OK;
}

} // namespace wellspring
