/*
 * Plays pictures with transitions over background music as one media source, held as two tracks of
 * a single program. The decoders are made from that program on first need; ReleaseVADecoder drops
 * them and the next caller makes them again. The named user values also steer playback, since
 * GetAudioTrack reads one of them and lays the music out anew before it hands the track out.
 * Reading a saved show fills the values, then the tracks, then packs the pictures.
 */
#include "SlideShowSrc.h"

#include <algorithm>
#include <vector>

#include "Scrivel.h"
#include "TrackXml.h"
#include "XmlText.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/WString.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"

namespace wellspring {

namespace {

constexpr const WCHAR* kAutoRepeat = u"AutoRepeat";

std::u16string ResourcePathOf(IClip* clip)
{
    com::ComPtr<IMediaResource> resource;
    base::Bstr path;
    if (FAILED(clip->GetClipResource(resource.Out())) || !resource || FAILED(resource->GetResourcePath(path.Out()))) {
        return {};
    }
    return path.Str();
}

struct PlacedClip {
    com::ComPtr<IClip> clip;
    LONGLONG start;
};

// The clips and their starts are a snapshot, so a caller can move or remove clips while it walks
// the list. Clips that cannot be read are left out.
std::vector<PlacedClip> ClipsOf(ITrack* track)
{
    std::vector<PlacedClip> clips;
    const INT n = ClipCount(track);
    for (INT i = 0; i < n; ++i) {
        PlacedClip p{{}, 0};
        if (FAILED(track->GetClip(i, p.clip.Out())) || !p.clip || FAILED(track->GetClipStart(p.clip.Get(), &p.start))) {
            continue;
        }
        clips.push_back(std::move(p));
    }
    return clips;
}

} // namespace

CSlideShowSrcObj::CSlideShowSrcObj() : CBaseMediaSrcObj(MST_SLIDESHOW)
{
    m_program = m_service.CreateProgram();
}

CSlideShowSrcObj::~CSlideShowSrcObj()
{
    m_videoDecoder.Reset();
    m_audioDecoder.Reset();
    m_program.Reset();
}

void* CSlideShowSrcObj::FindInterface(REFIID iid)
{
    return iid == IID_ISlideShow ? static_cast<ISlideShow*>(this) : nullptr;
}

// Does nothing when the decoder is already there, so the getters can call it first.
HRESULT CSlideShowSrcObj::MakeAudioDecoder()
{
    if (!m_program) return E_INVALIDARG;
    if (m_audioDecoder) return S_OK;
    return m_program->CreateAudioStream(m_audioDecoder.Out());
}

HRESULT CSlideShowSrcObj::MakeVideoDecoder()
{
    if (!m_program) return E_INVALIDARG;
    if (m_videoDecoder) return S_OK;
    return m_program->CreateVideoStream(m_videoDecoder.Out());
}

// nTime is in milliseconds and may equal the stream's length; 1500 seeks to 1.5 seconds. Audio
// passes seekAlways, so a call without a place for the sample still moves the audio stream, while
// such a call leaves the video stream where it was.
HRESULT CSlideShowSrcObj::FrameAt(IMediaStream* decoder, LONGLONG nTime, MediaSample** ppMediaFrame, bool seekAlways)
{
    if (nTime < 0 || nTime > StreamDurationMs(decoder)) return E_INVALIDARG;
    if (seekAlways || ppMediaFrame) decoder->Seek(static_cast<double>(nTime) / 1000.0, 0);
    if (ppMediaFrame) *ppMediaFrame = decoder->ReadSample();
    return S_OK;
}

HRESULT CSlideShowSrcObj::GetAudioFrame(LONGLONG nTime, MediaSample** ppMediaFrame)
{
    const HRESULT hr = MakeAudioDecoder();
    if (m_audioDecoder && FrameAt(m_audioDecoder.Get(), nTime, ppMediaFrame, true) == E_INVALIDARG) return E_INVALIDARG;
    return hr;
}

HRESULT CSlideShowSrcObj::GetVideoFrame(LONGLONG nTime, MediaSample** ppMediaFrame)
{
    const HRESULT hr = MakeVideoDecoder();
    if (m_videoDecoder && FrameAt(m_videoDecoder.Get(), nTime, ppMediaFrame, false) == E_INVALIDARG)
        return E_INVALIDARG;
    return hr;
}

HRESULT CSlideShowSrcObj::GetAudioInfo(AudioFormat** ppInfo)
{
    if (!ppInfo) return E_INVALIDARG;
    const HRESULT hr = MakeAudioDecoder();
    // The caller gets a pointer into this object, not a copy: it must not outlive the source, and
    // a later call writes to the same record. When no format can be copied, *ppInfo stays as it
    // was.
    if (CopyAudioFormat(m_audioDecoder.Get(), m_audioFormat)) *ppInfo = &m_audioFormat;
    return hr;
}

HRESULT CSlideShowSrcObj::GetVideoInfo(VideoFormat** ppInfo)
{
    if (!ppInfo) return E_INVALIDARG;
    const HRESULT hr = MakeVideoDecoder();
    if (CopyVideoFormat(m_videoDecoder.Get(), m_videoFormat)) *ppInfo = &m_videoFormat;
    return hr;
}

HRESULT CSlideShowSrcObj::GetMediaDuration(LONGLONG* pnDuration)
{
    if (!pnDuration) return E_INVALIDARG;
    // The longer of the two streams, in milliseconds. If the decoders cannot be made, *pnDuration
    // is not written and the result is still S_OK, so callers set it beforehand, as the title set
    // does with 0.
    if (SUCCEEDED(ReCreateVADecoder())) {
        *pnDuration = std::max(StreamDurationMs(m_videoDecoder.Get()), StreamDurationMs(m_audioDecoder.Get()));
    }
    return S_OK;
}

HRESULT CSlideShowSrcObj::GetADecoder(IMediaStream** ppADecoder)
{
    if (!ppADecoder) return E_INVALIDARG;
    MakeAudioDecoder();
    if (!m_audioDecoder) return E_INVALIDARG;
    *ppADecoder = m_audioDecoder.CopyOut();
    return S_OK;
}

HRESULT CSlideShowSrcObj::GetVDecoder(IMediaStream** ppVDecoder)
{
    if (!ppVDecoder) return E_INVALIDARG;
    MakeVideoDecoder();
    if (!m_videoDecoder) return E_INVALIDARG;
    *ppVDecoder = m_videoDecoder.CopyOut();
    return S_OK;
}

HRESULT CSlideShowSrcObj::ReleaseVADecoder()
{
    m_audioDecoder.Reset();
    m_videoDecoder.Reset();
    return S_OK;
}

HRESULT CSlideShowSrcObj::ReCreateVADecoder()
{
    if (!m_program) return E_INVALIDARG;
    const HRESULT hr = MakeVideoDecoder();
    // Without a video decoder the audio one is not tried, and the video result is returned.
    return m_videoDecoder ? MakeAudioDecoder() : hr;
}

HRESULT CSlideShowSrcObj::SetUserValue(BSTR bstName, LONG lValue)
{
    m_userValues[std::u16string(base::View(bstName))] = lValue;
    return S_OK;
}

HRESULT CSlideShowSrcObj::GetUserValue(BSTR bstName, LONG* lValue)
{
    const auto it = m_userValues.find(std::u16string(base::View(bstName)));
    if (it == m_userValues.end()) return E_FAIL;
    // A null lValue turns the call into a test of whether the name is there.
    if (lValue) *lValue = it->second;
    return S_OK;
}

HRESULT CSlideShowSrcObj::GetAudioTrack(ITrack** ppAudioTrack)
{
    if (!ppAudioTrack) return E_INVALIDARG;
    com::ComPtr<ITrack> track;
    if (FAILED(AudioTrackOf(m_program.Get(), track.Out())) || !track) return E_INVALIDARG;
    // Done at each request, so the music follows pictures added or removed since the last one.
    // Write, Clone and the title set get their audio through here and so see the clips as laid
    // out.
    LayOutMusic(track.Get());
    *ppAudioTrack = track.Detach();
    return S_OK;
}

HRESULT CSlideShowSrcObj::GetVideoTrack(ITrack** ppVideoTrack)
{
    if (!ppVideoTrack) return E_INVALIDARG;
    com::ComPtr<ITrack> track;
    if (FAILED(VideoTrackOf(m_program.Get(), track.Out())) || !track) return E_INVALIDARG;
    *ppVideoTrack = track.Detach();
    return S_OK;
}

// Clones or removes clips until the music ends with the pictures, then sets the points, place and
// fades of each clip from the first one. Lengths are in units of the first clip's time base.
// Without an AutoRepeat value the track is left alone; with 0 the first clip plays once, cut if
// the pictures are shorter; with another value it repeats.
void CSlideShowSrcObj::LayOutMusic(ITrack* audio)
{
    const auto repeat = m_userValues.find(kAutoRepeat);
    if (repeat == m_userValues.end()) return;
    const INT n = ClipCount(audio);
    if (n == 0) return;
    com::ComPtr<IClip> clip0;
    if (FAILED(audio->GetClip(0, clip0.Out())) || !clip0) return;
    INT base = 1;
    clip0->GetTimeBase(&base);
    MakeVideoDecoder();
    double seconds = 0;
    com::ComPtr<IStreamInfo> info;
    if (m_videoDecoder && SUCCEEDED(m_videoDecoder->GetStreamInfo(info.Out())) && info) seconds = info->GetDuration();
    const LONGLONG total = static_cast<LONGLONG>(base * seconds);
    const LONGLONG len = clip0->GetLength();
    // Without pictures there is nothing to lay the music over: it is kept. So
    // is a clip shorter than a tenth of a second, which is what an out point at
    // or before the in point leaves (the platform keeps one time unit):
    // repeating it over the pictures would add clips by the hundred million.
    if (len <= 0 || len < base / 10 || total <= 0) return;
    // count is the number of clips, rest the length of the last one. A total of 25 over a length
    // of 10 gives 2 with a rest of 5, hence 3 clips with the last cut to 5. A total of 20 leaves
    // no rest, so there are 2 clips and the last keeps its full 10.
    LONGLONG count = total / len;
    LONGLONG rest = total - count * len;
    if (rest > 0) ++count;
    if (rest == 0) rest = len;
    if (repeat->second == 0) {
        count = 1;
        rest = std::min(total, len);
    }
    // Each missing clip is cloned from the one before it. Its place here is provisional, as the
    // last loop moves the clips again.
    for (LONGLONG i = n; i < count; ++i) {
        com::ComPtr<IClip> previous, copy;
        LONGLONG start = 0;
        if (FAILED(audio->GetClip(static_cast<INT>(i - 1), previous.Out())) ||
            FAILED(audio->GetClipStart(previous.Get(), &start)) || FAILED(previous->CloneClip(copy.Out())) ||
            FAILED(audio->AddClip(copy.Get(), start + len, nullptr))) {
            return;
        }
    }
    // Surplus clips go from the end, so the indexes of those still to be removed do not shift.
    for (LONGLONG i = n - 1; i >= count; --i) {
        com::ComPtr<IClip> extra;
        if (SUCCEEDED(audio->GetClip(static_cast<INT>(i), extra.Out()))) audio->RemoveClip(extra.Get());
    }
    LONGLONG in = 0, out = 0;
    clip0->GetInPoint(&in);
    clip0->GetOutPoint(&out);
    // With an in point of 2, an out point of 12 and a rest of 5, the last clip plays from 2 to 7.
    const LONGLONG lastOut = in + rest;
    com::ComPtr<IAudioClipProcessor> processor;
    INT fadeA = 0, fadeB = 0;
    if (FAILED(clip0->QueryInterface(IID_IAudioClipProcessor, processor.OutVoid())) || !processor) return;
    processor->GetFade(&fadeA, &fadeB);
    LONGLONG start = 0;
    for (LONGLONG j = 0; j < count; ++j) {
        com::ComPtr<IClip> clip;
        if (FAILED(audio->GetClip(static_cast<INT>(j), clip.Out())) || !clip) return;
        // The in point goes to 0 first, so that the new out point cannot fall before an old in
        // point; only then is the real in point set.
        clip->SetInPoint(0, nullptr);
        clip->SetOutPoint(j == count - 1 ? lastOut : out, nullptr);
        clip->SetInPoint(in, nullptr);
        LONGLONG actual = 0;
        audio->MoveClip(clip.Get(), start, &actual);
        start += len;
        com::ComPtr<IAudioClipProcessor> fades;
        if (FAILED(clip->QueryInterface(IID_IAudioClipProcessor, fades.OutVoid())) || !fades) return;
        fades->SetFade(fadeA, fadeB);
    }
}

void CSlideShowSrcObj::CleanVideoTrack()
{
    com::ComPtr<ITrack> track;
    if (FAILED(VideoTrackOf(m_program.Get(), track.Out())) || !track) return;
    const std::vector<PlacedClip> clips = ClipsOf(track.Get());
    // A picture whose file is gone stays in the show, so that saving loses
    // nothing; the front end lists it as lost.
    for (const PlacedClip& p : clips) {
        if (p.clip->GetClipKind() != CLIP_KIND_PHOTO) continue;
        const std::u16string path = ResourcePathOf(p.clip.Get());
        if (!path.empty() && !base::FileExists(base::Utf16ToUtf8(path))) ReportMissingFile(path);
    }
    // cursor is the end of the pictures packed so far; s0 and e0 are the old span of the picture
    // moved last. Pictures at 0 and 15, each 10 long, end up at 0 and 10. A transition of length 2
    // that started at 23 lies in the old span from 15 to 25, so it goes to 20 - 2 = 18 and still
    // covers the end of its picture.
    LONGLONG cursor = 0, s0 = 0, e0 = 0;
    for (size_t i = 0; i < clips.size(); ++i) {
        IClip* clip = clips[i].clip.Get();
        const LONGLONG start = clips[i].start;
        const LONGLONG length = clip->GetLength();
        const INT kind = clip->GetClipKind();
        LONGLONG actual = 0;
        if (kind == CLIP_KIND_PHOTO && (i == 0 || start >= cursor)) {
            s0 = start;
            e0 = start + length;
            track->MoveClip(clip, cursor, &actual);
            cursor += length;
        } else if (kind == CLIP_KIND_TRANSITION) {
            // The comparison uses old starts on both sides, since the snapshot does not change
            // with the moves. A transition before the first picture or in a gap has no picture end
            // to cover and is removed.
            if (i > 0 && start >= s0 && start < e0) {
                track->MoveClip(clip, cursor - length, &actual);
            } else {
                track->RemoveClip(clip);
            }
        }
    }
}

HRESULT CSlideShowSrcObj::GetThumbnail(BSTR* pbstrFilePath)
{
    if (!pbstrFilePath) return E_INVALIDARG;
    CleanVideoTrack();
    if (CreateThumbnail(m_thumbnailPath, 0, 1) != 0) {
        KvLogF(u"[Wellspring.dll]-SlideShow Get Thumb Path Create Thumbnail Failed!");
        return E_INVALIDARG;
    }
    *pbstrFilePath = base::AllocBstr(m_thumbnailPath);
    return S_OK;
}

HRESULT CSlideShowSrcObj::Clone(IMediaSrc* pSrc)
{
    if (!pSrc || TypeOf(pSrc) != MST_SLIDESHOW) return E_INVALIDARG;
    auto* from = dynamic_cast<CSlideShowSrcObj*>(SourceOf(pSrc));
    if (!from) return E_INVALIDARG;
    CopyAliasIdPreview(*from);
    m_thumbnailPath = from->m_thumbnailPath;
    AppendChaptersOf(*from);
    ReCreateVADecoder();
    com::ComPtr<ITrack> mine, theirs;
    // The clips are added to this object's own tracks. The source's GetAudioTrack lays its music
    // out first, so the copy receives the repeats ready made. A failure ends the chain before the
    // user values are copied.
    HRESULT hr = GetVideoTrack(mine.Out());
    if (SUCCEEDED(hr)) hr = from->GetVideoTrack(theirs.Out());
    if (SUCCEEDED(hr)) hr = CopyClips(theirs.Get(), mine.Get());
    if (SUCCEEDED(hr)) hr = GetAudioTrack(mine.Out());
    if (SUCCEEDED(hr)) hr = from->GetAudioTrack(theirs.Out());
    if (SUCCEEDED(hr)) hr = CopyClips(theirs.Get(), mine.Get());
    if (FAILED(hr)) return hr;
    for (const auto& [name, value] : from->m_userValues) m_userValues[name] = value;
    return S_OK;
}

HRESULT CSlideShowSrcObj::Write(XMLMake* maker, IXMLDOMNode* node)
{
    HRESULT hr = WriteBase(maker, node);
    if (FAILED(hr)) return hr;
    IXMLDOMNode* keeper = maker->AddNode(node, u"ValueKeeper");
    if (!keeper) return E_UNEXPECTED;
    // Each value becomes an attribute named after it, so a name has to be one that XML allows for
    // an attribute.
    for (const auto& [name, value] : m_userValues) {
        maker->SetAttribute(keeper, name.c_str(), base::WFormat(u"%ld", value).c_str());
    }
    maker->CloseNode(&keeper);
    com::ComPtr<ITrack> video, audio;
    GetVideoTrack(video.Out());
    GetAudioTrack(audio.Out());
    return WriteTracks(maker, node, video.Get(), audio.Get());
}

HRESULT CSlideShowSrcObj::Read(XMLParse* parser, IXMLDOMNode* node)
{
    IXMLDOMNode* keeper = parser->FindNode(node, u"ValueKeeper", 0);
    const int attributes = parser->GetAttributeCount(keeper);
    for (int i = 0; i < attributes; ++i) {
        std::u16string name, text;
        if (!parser->GetAttributeAt(keeper, i, name, text)) continue;
        LONG value = 0;
        // Text that is no number counts as 0 and the entry is still made; for AutoRepeat that
        // means the music plays once.
        if (!ParseLong(text, value)) value = 0;
        m_userValues[name] = value;
    }
    parser->ReleaseNode(&keeper);

    IXMLDOMNode* videoElement = parser->FindNode(node, u"SlideShowVideoTrack", 0);
    IXMLDOMNode* audioElement = parser->FindNode(node, u"SlideShowAudioTrack", 0);
    HRESULT hr = S_OK;
    com::ComPtr<ITrack> track;
    // The tracks come straight from the program, not through GetAudioTrack, so the saved clips are
    // read without a new layout. Audio is read only after the video track was read without error.
    if (videoElement && SUCCEEDED(hr = VideoTrackOf(m_program.Get(), track.Out()))) {
        hr = ReadTrack(parser, videoElement, track.Get());
        if (SUCCEEDED(hr) && audioElement && SUCCEEDED(hr = AudioTrackOf(m_program.Get(), track.Out()))) {
            hr = ReadTrack(parser, audioElement, track.Get());
        }
    }
    // Both elements are released before the result is looked at, so a failed read does not keep
    // them.
    parser->ReleaseNode(&videoElement);
    parser->ReleaseNode(&audioElement);
    if (FAILED(hr)) return hr;
    CleanVideoTrack();
    if (SUCCEEDED(VideoTrackOf(m_program.Get(), track.Out())) && ClipCount(track.Get()) == 0) return E_FAIL;
    // The base part last: its chapters are measured against the pictures.
    return ReadBase(parser, node);
}

} // namespace wellspring
