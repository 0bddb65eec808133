/*
 * Joins files and slideshows into one title that plays as a single source. The member list is the
 * master; the tracks of the title's own program are derived from it. An edit changes the list
 * first and then calls Rebuild, which empties the tracks, appends the clips of each member in list
 * order and, when asked, sets chapters at the member starts. Rebuild also resets the preview
 * range, so code that restores saved or copied state does that after the rebuild. The decoders are
 * dropped during a rebuild and made again on demand.
 */
#include "TitleSet.h"

#include <algorithm>

#include "Scrivel.h"
#include "XmlText.h"
#include "base/Format.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"
#include "shared/XmlReg.h"

namespace wellspring {

namespace {

// Clip units per second when a clip does not say.
constexpr INT kDefaultTimeBase = 900000;

// The first clip speaks for the whole track. A caller that passes hr can tell a base that was read
// from the default; a track without a first clip gives a failure there.
INT TimeBaseOf(ITrack* track, HRESULT* hr = nullptr)
{
    com::ComPtr<IClip> clip;
    INT base = kDefaultTimeBase;
    HRESULT result = track->GetClip(0, clip.Out());
    if (SUCCEEDED(result) && clip) result = clip->GetTimeBase(&base);
    if (hr) *hr = FAILED(result) ? result : (clip ? S_OK : E_FAIL);
    return base;
}

HRESULT FrameAt(IMediaStream* decoder, LONGLONG nTime, MediaSample** ppMediaFrame, bool seekAlways)
{
    if (!decoder) return E_FAIL;
    if (nTime < 0 || nTime > StreamDurationMs(decoder)) return E_INVALIDARG;
    if (seekAlways || ppMediaFrame) decoder->Seek(static_cast<double>(nTime) / 1000.0, 0);
    if (ppMediaFrame) *ppMediaFrame = decoder->ReadSample();
    return E_FAIL;
}

// Keeps titles out of titles, both for inserted sources and for members copied by Clone.
bool IsMemberType(IMediaSrc* source)
{
    const _tagMediaSrcType type = TypeOf(source);
    return type == MST_FILE || type == MST_SLIDESHOW;
}

} // namespace

CTitleSetObj::CTitleSetObj() : CBaseMediaSrcObj(MST_TITLESET)
{
    EnsureProgram();
}

CTitleSetObj::~CTitleSetObj()
{
    m_members.clear();
    m_videoDecoder.Reset();
    m_audioDecoder.Reset();
    m_program.Reset();
}

void* CTitleSetObj::FindInterface(REFIID iid)
{
    return iid == IID_ITitleSet ? static_cast<ITitleSet*>(this) : nullptr;
}

// Makes the decoders only together with a new program. With a program in place it returns at once,
// so decoders that were released come back through ReCreateVADecoder, not from here.
void CTitleSetObj::EnsureProgram()
{
    if (m_program) return;
    m_program = m_service.CreateProgram();
    if (!m_program) return;
    ReleaseVADecoder();
    m_program->CreateAudioStream(m_audioDecoder.Out());
    m_program->CreateVideoStream(m_videoDecoder.Out());
}

HRESULT CTitleSetObj::GetAudioFrame(LONGLONG nTime, MediaSample** ppMediaFrame)
{
    return FrameAt(m_audioDecoder.Get(), nTime, ppMediaFrame, true);
}

HRESULT CTitleSetObj::GetVideoFrame(LONGLONG nTime, MediaSample** ppMediaFrame)
{
    return FrameAt(m_videoDecoder.Get(), nTime, ppMediaFrame, false);
}

HRESULT CTitleSetObj::GetAudioInfo(AudioFormat** ppInfo)
{
    if (!ppInfo) return E_INVALIDARG;
    if (CopyAudioFormat(m_audioDecoder.Get(), m_audioFormat)) *ppInfo = &m_audioFormat;
    return E_FAIL;
}

HRESULT CTitleSetObj::GetVideoInfo(VideoFormat** ppInfo)
{
    if (!ppInfo) return E_INVALIDARG;
    if (CopyVideoFormat(m_videoDecoder.Get(), m_videoFormat)) *ppInfo = &m_videoFormat;
    return E_FAIL;
}

HRESULT CTitleSetObj::GetMediaDuration(LONGLONG* pnDuration)
{
    if (!pnDuration) return E_INVALIDARG;
    if (SUCCEEDED(ReCreateVADecoder())) {
        *pnDuration = std::max(StreamDurationMs(m_videoDecoder.Get()), StreamDurationMs(m_audioDecoder.Get()));
    }
    return S_OK;
}

// Another user may have released the decoders (the frame engine does when an
// exit animation moves on); whoever asks next gets them made again, as a
// slideshow does.
HRESULT CTitleSetObj::GetADecoder(IMediaStream** ppADecoder)
{
    if (!ppADecoder) return E_INVALIDARG;
    if (!m_audioDecoder) ReCreateVADecoder();
    if (!m_audioDecoder) return E_INVALIDARG;
    *ppADecoder = m_audioDecoder.CopyOut();
    return S_OK;
}

HRESULT CTitleSetObj::GetVDecoder(IMediaStream** ppVDecoder)
{
    if (!ppVDecoder) return E_INVALIDARG;
    if (!m_videoDecoder) ReCreateVADecoder();
    if (!m_videoDecoder) return E_INVALIDARG;
    *ppVDecoder = m_videoDecoder.CopyOut();
    return S_OK;
}

HRESULT CTitleSetObj::ReleaseVADecoder()
{
    m_audioDecoder.Reset();
    m_videoDecoder.Reset();
    return S_OK;
}

HRESULT CTitleSetObj::ReCreateVADecoder()
{
    // If just one decoder is missing, both are dropped and made again.
    if (m_audioDecoder && m_videoDecoder) return S_OK;
    ReleaseVADecoder();
    EnsureProgram();
    if (!m_program) return E_UNEXPECTED;
    m_program->CreateAudioStream(m_audioDecoder.Out());
    // The video result alone decides. Without a video stream neither decoder is kept; a missing
    // audio stream is accepted, and the next call tries for it again.
    const HRESULT hr = m_program->CreateVideoStream(m_videoDecoder.Out());
    if (FAILED(hr) || !m_videoDecoder) ReleaseVADecoder();
    return hr;
}

HRESULT CTitleSetObj::AddChapter(LONGLONG nStartTime)
{
    const HRESULT hr = CBaseMediaSrcObj::AddChapter(nStartTime);
    RelabelChapters();
    return hr;
}

HRESULT CTitleSetObj::DeleteChapter(LONGLONG nStartTime)
{
    const HRESULT hr = CBaseMediaSrcObj::DeleteChapter(nStartTime);
    RelabelChapters();
    return hr;
}

HRESULT CTitleSetObj::GetTitleAudioTrack(ITrack** track)
{
    return AudioTrackOf(m_program.Get(), track);
}

HRESULT CTitleSetObj::GetTitleVideoTrack(ITrack** track)
{
    return VideoTrackOf(m_program.Get(), track);
}

// Puts the clips of one member behind what the title already holds. The member has to offer
// ISlideShow, files included, as its tracks are asked for through that interface. On a failure the
// clips added so far stay on the tracks until the next Rebuild empties them.
HRESULT CTitleSetObj::AppendToTracks(IMediaSrc* member)
{
    com::ComPtr<ISlideShow> show;
    com::ComPtr<ITrack> memberAudio, memberVideo, audio, video;
    HRESULT hr = member->QueryInterface(IID_ISlideShow, show.OutVoid());
    if (SUCCEEDED(hr)) hr = show->GetAudioTrack(memberAudio.Out());
    if (SUCCEEDED(hr)) hr = show->GetVideoTrack(memberVideo.Out());
    if (SUCCEEDED(hr)) hr = GetTitleAudioTrack(audio.Out());
    if (SUCCEEDED(hr)) hr = GetTitleVideoTrack(video.Out());
    if (FAILED(hr)) return hr;
    if (!memberAudio || !memberVideo || !audio || !video) return E_FAIL;

    // The shift is worked out once, before a clip is added, so pictures and sound of the member
    // move by the same amount. It turns the title's length in milliseconds into clip units: 2500
    // ms at a base of 900000 gives 2250000. The first member starts at 0.
    LONGLONG shift = 0;
    if (ClipCount(video.Get()) > 0) {
        const INT base = TimeBaseOf(video.Get(), &hr);
        if (FAILED(hr)) return hr;
        LONGLONG placed = 0;
        GetMediaDuration(&placed);
        shift = placed * base / 1000;
    }
    LONGLONG firstActual = -1;
    const std::pair<ITrack*, ITrack*> lanes[] = {{memberVideo.Get(), video.Get()}, {memberAudio.Get(), audio.Get()}};
    for (const auto& [from, to] : lanes) {
        const INT n = ClipCount(from);
        for (INT i = 0; i < n; ++i) {
            com::ComPtr<IClip> clip;
            LONGLONG start = 0, actual = 0;
            hr = from->GetClip(i, clip.Out());
            if (SUCCEEDED(hr)) hr = from->GetClipStart(clip.Get(), &start);
            // The member's own clip is handed over, not a clone as in GetChapterMediaSrc.
            if (SUCCEEDED(hr)) hr = to->AddClip(clip.Get(), start + shift, &actual);
            if (FAILED(hr)) return hr;
            if (firstActual < 0 && to == video.Get()) firstActual = actual;
        }
    }
    // The track may place the first video clip elsewhere than asked; the difference is logged and
    // nothing is moved for it.
    if (firstActual > 0 && firstActual != shift) {
        KvLogF(u"[Wellspring]:AppendMediaSrcToTrack AdjustClipStartTime(old:%I64d,new:%I64d)", shift, firstActual);
    }
    return S_OK;
}

// Makes the tracks anew from m_members. With withChapters the present chapters are replaced by one
// at each member's start; without it they are left as they are, which Clone relies on. A member
// that cannot be appended ends the work early, and the decoders are then made by whoever asks for
// them next.
HRESULT CTitleSetObj::Rebuild(bool withChapters)
{
    ReleaseVADecoder();
    com::ComPtr<ITrack> track;
    if (SUCCEEDED(GetTitleVideoTrack(track.Out()))) EmptyTrack(track.Get());
    if (SUCCEEDED(GetTitleAudioTrack(track.Out()))) EmptyTrack(track.Get());
    EnsureProgram();
    m_previewStart = -1;
    m_previewEnd = -1;
    if (withChapters) DeleteAllChapter();
    // Stays a failure when there are no members; the callers that can leave the list empty do not
    // look at the result.
    HRESULT hr = E_FAIL;
    LONGLONG offset = 0;
    for (const auto& member : m_members) {
        hr = AppendToTracks(member.Get());
        if (FAILED(hr)) return hr;
        // A single member needs no chapter marks. Members of 4000, 6000 and 5000 ms get chapters
        // at 0, 4000 and 10000, as offset adds up the lengths of the members before.
        if (withChapters && m_members.size() > 1) {
            com::ComPtr<IThumbnail> thumbnail;
            base::Bstr path;
            const bool hasPicture = SUCCEEDED(member->QueryInterface(IID_IThumbnail, thumbnail.OutVoid())) &&
                                    SUCCEEDED(thumbnail->GetThumbnail(path.Out())) && path.Get();
            const std::u16string picture = path.Str();
            // This does not go through the AddChapter above, so the labels are renewed by the
            // separate call that follows.
            AddChapterWithPicture(offset, hasPicture ? &picture : nullptr);
            RelabelChapters();
        }
        LONGLONG duration = 0;
        member->GetMediaDuration(&duration);
        offset += duration;
    }
    // The decoders dropped above are made again over the new tracks.
    ReCreateVADecoder();
    return hr;
}

void CTitleSetObj::LogMembers(const WCHAR* method)
{
    KvLogF(u"[Wellspring]:%s->%s", m_alias.c_str(), method);
    for (const auto& member : m_members) {
        base::Bstr alias;
        if (FAILED(member->GetAlias(alias.Out()))) {
            KvLog(u"  Error Alias");
            continue;
        }
        KvLogF(u"        %s", alias.Str().c_str());
    }
}

HRESULT CTitleSetObj::InsertMediaSrc(IMediaSrc* pWhere, IMediaSrc** ppMediaItem, INT nCount, INT nBeforeAfter)
{
    if (!ppMediaItem) return E_INVALIDARG;
    const int where = IndexOf(m_members, pWhere);
    // An unknown or null pWhere means the end. The position advances with each insertion, so the
    // given order is kept: X and Y put before B in A B give A X Y B.
    size_t at = where < 0 ? m_members.size() : static_cast<size_t>(nBeforeAfter == 1 ? where + 1 : where);
    bool inserted = false;
    for (INT i = 0; i < nCount; ++i) {
        IMediaSrc* source = ppMediaItem[i];
        // Only files and slideshows play inside a title (a title never holds itself).
        if (!source || IndexOf(m_members, source) >= 0 || !IsMemberType(source)) continue;
        m_members.insert(m_members.begin() + static_cast<std::ptrdiff_t>(at++), com::ComPtr<IMediaSrc>(source));
        inserted = true;
    }
    // If nothing could be inserted, because the sources were null, already members or of another
    // type, the tracks and chapters stay untouched.
    const HRESULT hr = inserted ? Rebuild(true) : E_INVALIDARG;
    LogMembers(u"InsertMediaSrc");
    return hr;
}

HRESULT CTitleSetObj::MoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount, IMediaSrc* pMediaDst, INT nBeforeAfter)
{
    if (!ppMediaSrc || !pMediaDst) return E_INVALIDARG;
    // A destination that is not a member sends the block to the end of the list.
    MoveSources(m_members, ppMediaSrc, nCount, pMediaDst, nBeforeAfter);
    Rebuild(true);
    LogMembers(u"MoveMediaSrc");
    return S_OK;
}

HRESULT CTitleSetObj::StepMoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount, INT nStep)
{
    if (nStep != -1 && nStep != 1) return E_INVALIDARG;
    if (!ppMediaSrc) return E_INVALIDARG;
    // StepMoveSources holds m_members by reference and so sees each move at once. Every single
    // move passes through MoveMediaSrc, with the address of the lambda's parameter as an array of
    // one, and rebuilds the title by itself.
    StepMoveSources(m_members, ppMediaSrc, nCount, nStep, [this](IMediaSrc* source, IMediaSrc* to, int beforeAfter) {
        MoveMediaSrc(&source, 1, to, beforeAfter);
    });
    Rebuild(true);
    LogMembers(u"StepMoveMediaSrc");
    return S_OK;
}

HRESULT CTitleSetObj::RemoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount)
{
    if (!ppMediaSrc) return E_INVALIDARG;
    for (INT i = 0; i < nCount; ++i) {
        // Looked up again for each source, since an erase shifts the positions behind it.
        const int at = IndexOf(m_members, ppMediaSrc[i]);
        if (at >= 0) m_members.erase(m_members.begin() + at);
    }
    Rebuild(true);
    LogMembers(u"RemoveMediaSrc");
    return S_OK;
}

HRESULT CTitleSetObj::GetMediaSrcCount(INT* pnCount)
{
    if (!pnCount) return E_INVALIDARG;
    *pnCount = static_cast<INT>(m_members.size());
    return S_OK;
}

HRESULT CTitleSetObj::GetMediaSrc(INT nIndex, IMediaSrc** ppMediaSrc)
{
    if (!ppMediaSrc || nIndex < 0 || nIndex >= static_cast<INT>(m_members.size())) return E_INVALIDARG;
    *ppMediaSrc = m_members[nIndex].CopyOut();
    return S_OK;
}

// Builds a new title set that holds clones of the video clips belonging to one chapter, along with
// all the chapters of this title. It gets no members and no audio clips. A title without video
// clips returns itself with a reference added for the caller.
HRESULT CTitleSetObj::GetChapterMediaSrc(LONG nChapterIndex, IMediaSrc** ppMediaSrc)
{
    if (!ppMediaSrc) return E_FAIL;
    com::ComPtr<ITrack> track;
    HRESULT hr = GetTitleVideoTrack(track.Out());
    INT clips = 0;
    if (SUCCEEDED(hr)) hr = track->GetClipCount(&clips);
    if (FAILED(hr)) return hr;
    if (clips == 0) {
        *ppMediaSrc = static_cast<IMediaSrc*>(this);
        AddRef();
        return S_OK;
    }
    const LONGLONG base = TimeBaseOf(track.Get());
    LONGLONG duration = 0;
    GetMediaDuration(&duration);
    const LONGLONG total = duration * base / 1000;
    LONGLONG chapStart = 0, chapEnd = total, next = 0;
    // Chapter times are in milliseconds and are turned into clip units to compare with clip
    // starts. The last chapter has no successor and runs to the end of the title.
    hr = GetChapterStartTime(nChapterIndex, &chapStart);
    if (FAILED(hr)) return hr;
    chapStart = chapStart * base / 1000;
    if (SUCCEEDED(GetChapterStartTime(nChapterIndex + 1, &next))) chapEnd = next * base / 1000;

    com::ComPtr<IMediaSrc> part;
    hr = CreateSource(MST_TITLESET, part);
    auto* title = dynamic_cast<CTitleSetObj*>(SourceOf(part.Get()));
    if (FAILED(hr) || !title) return FAILED(hr) ? hr : E_UNEXPECTED;
    title->AppendChaptersOf(*this);
    title->EnsureProgram();
    com::ComPtr<ITrack> partTrack;
    hr = title->GetTitleVideoTrack(partTrack.Out());
    if (FAILED(hr)) return hr;
    for (INT i = 0; i < clips; ++i) {
        com::ComPtr<IClip> clip, following, copy;
        LONGLONG start = 0, after = total;
        hr = track->GetClip(i, clip.Out());
        if (SUCCEEDED(hr)) hr = track->GetClipStart(clip.Get(), &start);
        if (FAILED(hr)) return hr;
        if (i + 1 < clips && SUCCEEDED(track->GetClip(i + 1, following.Out())))
            track->GetClipStart(following.Get(), &after);
        // A clip counts as lasting until the next one starts. For a chapter from 10 to 20 and
        // clips at 0, 8, 14 and 20, the clip at 8 runs in because 14 is past 10, the one at 14
        // starts inside, and those at 0 and 20 are left out.
        const bool inside = start >= chapStart && start < chapEnd;
        const bool runsIn = start < chapStart && after > chapStart;
        if (!inside && !runsIn) continue;
        hr = clip->CloneClip(copy.Out());
        // The clone keeps its start from the whole title, so the chapter times copied above still
        // fit.
        if (SUCCEEDED(hr)) hr = partTrack->AddClip(copy.Get(), start, nullptr);
        if (FAILED(hr)) return hr;
    }
    *ppMediaSrc = part.Detach();
    return S_OK;
}

HRESULT CTitleSetObj::Clone(IMediaSrc* pSrc)
{
    if (!pSrc || TypeOf(pSrc) != MST_TITLESET) return E_INVALIDARG;
    auto* from = dynamic_cast<CTitleSetObj*>(SourceOf(pSrc));
    if (!from) return E_INVALIDARG;
    CopyAliasIdPreview(*from);
    // A member that cannot be copied fails the copy: an undo snapshot is
    // either whole or not made.
    for (const auto& member : from->m_members) {
        if (!IsMemberType(member.Get())) continue;
        com::ComPtr<IMediaSrc> copy;
        const HRESULT hr = CloneSource(member.Get(), copy);
        if (FAILED(hr)) return hr;
        m_members.push_back(std::move(copy));
    }
    AppendChaptersOf(*from);
    // The copy plays what the original plays: its preview range too.
    Rebuild(false);
    // Set only now, because Rebuild puts both back to -1.
    m_previewStart = from->m_previewStart;
    m_previewEnd = from->m_previewEnd;
    return S_OK;
}

HRESULT CTitleSetObj::Write(XMLMake* maker, IXMLDOMNode* node)
{
    HRESULT hr = WriteBase(maker, node);
    if (FAILED(hr)) return hr;
    // Each member writes itself into an element of its own, in list order, which is the order Read
    // puts them back in.
    for (const auto& member : m_members) {
        IXMLDOMNode* element = maker->AddNode(node, u"MediaSrc");
        if (!element) return E_UNEXPECTED;
        CBaseMediaSrcObj* source = SourceOf(member.Get());
        hr = source ? source->Write(maker, element) : E_UNEXPECTED;
        maker->CloseNode(&element);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

bool CTitleSetObj::MediaMissing()
{
    for (const auto& member : m_members) {
        CBaseMediaSrcObj* source = SourceOf(member.Get());
        if (source && source->MediaMissing()) return true;
    }
    return false;
}

HRESULT CTitleSetObj::Read(XMLParse* parser, IXMLDOMNode* node)
{
    bool complete = true;
    for (const com::ComPtr<IXMLDOMNode>& element : parser->FindNodes(node, u"MediaSrc")) {
        com::ComPtr<IMediaSrc> member;
        std::u16string text;
        LONG type = 0;
        if (!parser->GetChildText(element.Get(), u"MediaSrcType", text) || !ParseLong(text, type)) type = 0;
        // Only files and slideshows are members (a title set inside a title is skipped).
        const bool memberType = type == MST_FILE || type == MST_SLIDESHOW;
        // S_FALSE marks an element skipped for its type. It counts as success, so a skipped
        // element does not make the title incomplete, whereas a member that failed to load does.
        const HRESULT hr = memberType ? ReadSourceElement(parser, element.Get(), member) : S_FALSE;
        // This one error without a member ends the whole read; after other failures the remaining
        // members are still loaded.
        if (hr == E_UNEXPECTED && !member) return E_UNEXPECTED;
        if (!member) {
            complete = complete && SUCCEEDED(hr);
            continue;
        }
        IMediaSrc* one = member.Get();
        // A null place appends, which keeps the saved order. Each insertion also rebuilds the
        // tracks and the chapters.
        InsertMediaSrc(nullptr, &one, 1, 1);
        member->ReleaseMediaResource();
    }
    // Read after the members, because each insertion replaces the chapters and resets the preview
    // range.
    const HRESULT hr = ReadBase(parser, node);
    if (FAILED(hr)) return hr;
    // S_FALSE tells the caller that the title was loaded but lacks at least one of its members.
    return complete ? hr : S_FALSE;
}

} // namespace wellspring
