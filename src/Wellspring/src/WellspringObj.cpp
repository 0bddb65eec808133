/*
 * Keeps the ordered list of top-level media sources and, beside it, a history of cloned lists for
 * undo and redo. The editing calls change m_sources directly; PushOperation then stores copies of
 * it under an operation id, and PopOperation and RepopOperation put copies of a stored list back.
 * m_currentId names the snapshot the live list was last stored as or restored from, so the two
 * have to change together. Write and Read exchange the list with the MediaSrc elements of a
 * project, and Read wraps loose files and slideshows in title sets.
 */
#include "WellspringObj.h"

#include <filesystem>

#include "MediaSrcBase.h"
#include "Scrivel.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/Format.h"
#include "base/WString.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"

namespace wellspring {

namespace {

// A title whose members cannot be counted is taken as empty too, so GetMediaSrcCount and
// GetMediaSrc both pass over it.
bool IsEmptyTitle(IMediaSrc* source)
{
    if (TypeOf(source) != MST_TITLESET) return false;
    com::ComPtr<ITitleSet> title;
    INT count = 0;
    if (FAILED(source->QueryInterface(IID_ITitleSet, title.OutVoid())) || FAILED(title->GetMediaSrcCount(&count))) {
        return true;
    }
    return count == 0;
}

bool IsShowWithoutClips(IMediaSrc* source)
{
    if (TypeOf(source) != MST_SLIDESHOW) return false;
    com::ComPtr<ISlideShow> show;
    com::ComPtr<ITrack> track;
    INT count = 0;
    // Each test guards the next one, and a failure anywhere answers true just as a count of 0
    // does.
    return FAILED(source->QueryInterface(IID_ISlideShow, show.OutVoid())) || FAILED(show->GetVideoTrack(track.Out())) ||
           !track || FAILED(track->GetClipCount(&count)) || count == 0;
}

// Gives null for a null node or one without the interface; Read and Write test for that and answer
// E_INVALIDARG.
com::ComPtr<IXMLDOMNode> NodeOf(IUnknown* node)
{
    com::ComPtr<IXMLDOMNode> element;
    if (node) node->QueryInterface(IID_IXMLDOMNode, element.OutVoid());
    return element;
}

} // namespace

CWellspringObj::CWellspringObj()
{
    // The entry with id -1 is the floor of the history. It matches the initial m_currentId, so the
    // first PushOperation finds it, and neither pruning nor ResetOperation removes it.
    m_snapshots.push_back({-1, {}});
}

CWellspringObj::~CWellspringObj()
{
    m_sources.clear();
    m_snapshots.clear();
    m_firstPlayClip.Reset();
    DeleteSourceThumbnails();
}

void* CWellspringObj::FindInterface(REFIID iid)
{
    if (iid == IID_IWellspring) return static_cast<IWellspring*>(this);
    if (iid == IID_IProjectData) return static_cast<IProjectData*>(this);
    return nullptr;
}

void CWellspringObj::DeleteSourceThumbnails()
{
    if (m_tempPath.empty()) return;
    const std::string folder = base::NormalizeSeparators(base::Utf16ToUtf8(m_tempPath));
    std::error_code ec;
    // With an error code the iterator does not throw on a folder that cannot be opened; the loop
    // then has no turns.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && name.starts_with("thumb_") && name.ends_with(".bmp")) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
}

HRESULT CWellspringObj::AddMediaSrc(IMediaSrc** ppMediaItem, INT nCount)
{
    if (!ppMediaItem) return E_INVALIDARG;
    // Tested before anything is added, so a refusal leaves the list as it was.
    if (nCount > 0 && IsShowWithoutClips(ppMediaItem[0])) {
        KvLog(u"[Wellspring.dll]-Wellspring Add SlideShow Failed Because of Clip's Counts is 0 !");
        return E_FAIL;
    }
    for (INT i = 0; i < nCount; ++i) {
        // Null entries are passed over; the loops over m_sources call through each entry without a
        // test.
        if (ppMediaItem[i]) m_sources.emplace_back(ppMediaItem[i]);
    }
    return S_OK;
}

HRESULT CWellspringObj::MoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount, IMediaSrc* pMediaDst, INT nBeforeAfter)
{
    if (!ppMediaSrc || !pMediaDst) return E_INVALIDARG;
    MoveSources(m_sources, ppMediaSrc, nCount, pMediaDst, nBeforeAfter);
    return S_OK;
}

HRESULT CWellspringObj::StepMoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount, INT nStep)
{
    if (nStep != -1 && nStep != 1) return E_INVALIDARG;
    if (!ppMediaSrc) return E_INVALIDARG;
    // The callback carries out each single move on the same list that StepMoveSources is given.
    StepMoveSources(m_sources, ppMediaSrc, nCount, nStep, [this](IMediaSrc* source, IMediaSrc* to, int beforeAfter) {
        MoveSources(m_sources, &source, 1, to, beforeAfter);
    });
    return S_OK;
}

HRESULT CWellspringObj::RemoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount)
{
    if (!ppMediaSrc) return E_INVALIDARG;
    for (INT i = 0; i < nCount; ++i) {
        // Looked up anew for each source because an erase shifts the later places. A source that
        // is not in the list is ignored.
        const int at = IndexOf(m_sources, ppMediaSrc[i]);
        if (at >= 0) m_sources.erase(m_sources.begin() + at);
    }
    return S_OK;
}

HRESULT CWellspringObj::GetMediaSrcCount(INT* pnCount)
{
    if (!pnCount) return E_INVALIDARG;
    INT n = 0;
    for (const auto& source : m_sources) {
        if (!IsEmptyTitle(source.Get())) ++n;
    }
    *pnCount = n;
    return S_OK;
}

// The index counts only sources that are not empty titles. With a file, an empty title and a
// slideshow in the list, index 1 gives the slideshow here, but the empty title in GetAllMediaSrc.
HRESULT CWellspringObj::GetMediaSrc(INT nIndex, IMediaSrc** ppMediaSrc)
{
    // The bound is the size of the whole list, so an index can pass here and still find no source
    // below; that answers E_INVALIDARG as well.
    if (!ppMediaSrc || nIndex < 0 || nIndex >= static_cast<INT>(m_sources.size())) return E_INVALIDARG;
    INT k = 0;
    for (const auto& source : m_sources) {
        if (IsEmptyTitle(source.Get())) continue;
        if (k++ == nIndex) {
            *ppMediaSrc = source.CopyOut();
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT CWellspringObj::SetTempPath(BSTR bstrTempPath)
{
    ScopedLock hold(SharedLock());
    m_tempPath = base::View(bstrTempPath);
    const std::string folder = base::Utf16ToUtf8(m_tempPath);
    std::error_code ec;
    // create_directory makes one level only, so the parent folder has to exist.
    if (!base::DirectoryExists(folder) && !std::filesystem::create_directory(folder, ec)) return E_ACCESSDENIED;
    SetThumbnailFolder(m_tempPath);
    return S_OK;
}

HRESULT CWellspringObj::GetMediaSrcByID(BSTR bstrID, IMediaSrc** ppMediaSrc)
{
    if (!ppMediaSrc) return E_INVALIDARG;
    const std::u16string_view id = base::View(bstrID);
    for (const auto& source : m_sources) {
        base::Bstr mediaId;
        // The first match wins, and a source whose id cannot be read is passed over.
        if (SUCCEEDED(source->GetMediaID(mediaId.Out())) && mediaId.View() == id) {
            *ppMediaSrc = source.CopyOut();
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// The place is counted in the whole list with its empty titles, so it fits GetAllMediaSrc;
// GetMediaSrc differs once an empty title comes earlier.
HRESULT CWellspringObj::GetMediaSrcIndex(IMediaSrc* pMediaSrc, INT* pnIndex)
{
    if (!pMediaSrc || !pnIndex) return E_INVALIDARG;
    const int at = IndexOf(m_sources, pMediaSrc);
    if (at < 0) return E_INVALIDARG;
    *pnIndex = at;
    return S_OK;
}

HRESULT CWellspringObj::SetFPC(BSTR bstrFile)
{
    if (!base::FileExists(base::Utf16ToUtf8(base::View(bstrFile)))) return E_INVALIDARG;
    com::ComPtr<IMediaSrc> clip;
    com::ComPtr<IFileSrc> file;
    HRESULT hr = CreateSource(MST_FILE, clip);
    if (SUCCEEDED(hr)) hr = clip->QueryInterface(IID_IFileSrc, file.OutVoid());
    if (SUCCEEDED(hr)) hr = file->LoadFile(bstrFile);
    if (FAILED(hr)) return hr;
    // Replaced only after the new file has loaded; until then a failure keeps the former clip.
    m_firstPlayClip = std::move(clip);
    return hr;
}

HRESULT CWellspringObj::GetFPC(IMediaSrc** ppMediaSrc)
{
    if (!ppMediaSrc || !m_firstPlayClip) return E_INVALIDARG;
    *ppMediaSrc = m_firstPlayClip.CopyOut();
    return S_OK;
}

HRESULT CWellspringObj::CreateMediaSrcObj(_tagMediaSrcType msType, IMediaSrc** ppMediaSrc)
{
    // Other types answer S_OK and leave the out pointer untouched, so a caller has to set it to
    // null beforehand to see that nothing was made.
    if (msType != MST_FILE && msType != MST_SLIDESHOW && msType != MST_TITLESET) return S_OK;
    if (!ppMediaSrc) return E_INVALIDARG;
    com::ComPtr<IMediaSrc> source;
    const HRESULT hr = CreateSource(msType, source);
    *ppMediaSrc = source.Detach();
    return hr;
}

HRESULT CWellspringObj::GetAllMediaSrcCount(INT* pnCount)
{
    if (!pnCount) return E_INVALIDARG;
    *pnCount = static_cast<INT>(m_sources.size());
    return S_OK;
}

HRESULT CWellspringObj::GetAllMediaSrc(INT nIndex, IMediaSrc** ppMediaSrc)
{
    if (!ppMediaSrc || nIndex < 0 || nIndex >= static_cast<INT>(m_sources.size())) return E_INVALIDARG;
    *ppMediaSrc = m_sources[nIndex].CopyOut();
    return S_OK;
}

HRESULT CWellspringObj::SetCriticalSection(ProjectLock* lock)
{
    if (!lock) return E_INVALIDARG;
    SetSharedLock(lock);
    return S_OK;
}

HRESULT CWellspringObj::GetProjectDataType(_tagProjectDataType* type)
{
    if (!type) return E_INVALIDARG;
    *type = PDT_WELLSPRING;
    return S_OK;
}

// Makes clones and not further references, so that later edits of a live source do not reach a
// snapshot, nor the other way round. A source of another type is left out without an error.
HRESULT CWellspringObj::CloneAll(const SourceList& from, SourceList& to)
{
    SourceList copies;
    for (const auto& source : from) {
        const _tagMediaSrcType type = TypeOf(source.Get());
        if (type != MST_FILE && type != MST_SLIDESHOW && type != MST_TITLESET) continue;
        com::ComPtr<IMediaSrc> copy;
        const HRESULT hr = CloneSource(source.Get(), copy);
        if (FAILED(hr)) return hr;
        copies.push_back(std::move(copy));
    }
    // Handed over only at the end; when a clone fails, the target list keeps what it held.
    to = std::move(copies);
    return S_OK;
}

// Stores the live list as the newest state. With ids -1, 1 and 2 stored and 2 current, pushing 3
// with a minimum of 2 drops 1 and leaves -1, 2, 3.
HRESULT CWellspringObj::PushOperation(INT nOPID, INT nMinOPIDInStack)
{
    ScopedLock hold(SharedLock());
    if (nOPID < 0 || nMinOPIDInStack < 0) return E_INVALIDARG;
    DebugPrint(u"PushOperation->nOPID=%d,nMinOPIDInStack=%d", nOPID, nMinOPIDInStack);
    size_t i = 0;
    bool found = false;
    while (i < m_snapshots.size()) {
        // Tested before the age check, so the current entry is kept even when its id is below the
        // minimum.
        if (m_snapshots[i].id == m_currentId) {
            found = true;
            break;
        }
        if (m_snapshots[i].id != -1 && m_snapshots[i].id < nMinOPIDInStack) {
            m_snapshots.erase(m_snapshots.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    // Entries past the current one are states that were undone; a new operation ends their redo.
    // If the current id is not stored, nothing is cut.
    if (found) m_snapshots.erase(m_snapshots.begin() + static_cast<std::ptrdiff_t>(i + 1), m_snapshots.end());
    Snapshot snapshot{nOPID, {}};
    const HRESULT hr = CloneAll(m_sources, snapshot.sources);
    if (FAILED(hr)) return hr;
    m_snapshots.push_back(std::move(snapshot));
    m_currentId = nOPID;
    return S_OK;
}

// Undoing an operation restores the snapshot stored just before it. With ids -1, 2 and 3 and 3
// current, popping 3 brings back 2; popping 2 then changes nothing, because only the floor entry
// precedes it.
HRESULT CWellspringObj::PopOperation(INT nOPID, LONG* pChanged)
{
    ScopedLock hold(SharedLock());
    if (!pChanged) return S_OK;
    if (nOPID < 0) return E_INVALIDARG;
    *pChanged = 0;
    DebugPrint(u"PopOperation->nOPID=%d", nOPID);
    size_t at = 0;
    while (at < m_snapshots.size() && m_snapshots[at].id != nOPID) ++at;
    // An unknown id, or one with no entry before it, is no error: the list stays and pChanged
    // remains 0.
    if (at == m_snapshots.size() || at == 0) return S_OK;
    const Snapshot& before = m_snapshots[at - 1];
    // The floor entry holds an empty list that was never a stored state, so it is not restored.
    if (before.id == -1 || before.id == m_currentId) return S_OK;
    // The live list changes only when every copy could be made.
    SourceList restored;
    // The snapshot is cloned again and not moved out, so it can be restored once more later.
    const HRESULT hr = CloneAll(before.sources, restored);
    if (FAILED(hr)) return hr;
    m_sources = std::move(restored);
    m_currentId = before.id;
    *pChanged = 1;
    return S_OK;
}

// Goes to the snapshot stored under the id itself, where PopOperation takes the one before it. An
// unknown id leaves the list alone and answers S_OK.
HRESULT CWellspringObj::RepopOperation(INT nOPID, LONG* pChanged)
{
    ScopedLock hold(SharedLock());
    if (!pChanged) return S_OK;
    if (nOPID < 0) return E_INVALIDARG;
    DebugPrint(u"RepopOperation->nOPID=%d", nOPID);
    *pChanged = 0;
    if (nOPID == m_currentId) return S_OK;
    for (const Snapshot& snapshot : m_snapshots) {
        if (snapshot.id != nOPID) continue;
        SourceList restored;
        const HRESULT hr = CloneAll(snapshot.sources, restored);
        if (FAILED(hr)) return hr;
        m_sources = std::move(restored);
        m_currentId = nOPID;
        *pChanged = 1;
        return S_OK;
    }
    return S_OK;
}

// Drops the stored copies only; the live list stays as it is.
HRESULT CWellspringObj::ResetOperation()
{
    ScopedLock hold(SharedLock());
    std::erase_if(m_snapshots, [](const Snapshot& s) { return s.id != -1; });
    return S_OK;
}

HRESULT CWellspringObj::SetErrorHandle(ProjectErrorList* errors)
{
    if (!errors) return E_INVALIDARG;
    SetErrorList(errors);
    return S_OK;
}

HRESULT CWellspringObj::Write(XMLMake* maker, IUnknown* node)
{
    const com::ComPtr<IXMLDOMNode> part = NodeOf(node);
    if (!maker || !part) return E_INVALIDARG;
    for (const auto& source : m_sources) {
        IXMLDOMNode* element = maker->AddNode(part.Get(), u"MediaSrc");
        if (!element) return E_UNEXPECTED;
        // A source for which SourceOf gives null leaves an empty MediaSrc element.
        if (CBaseMediaSrcObj* own = SourceOf(source.Get())) own->Write(maker, element);
        maker->CloseNode(&element);
    }
    return S_OK;
}

HRESULT CWellspringObj::Upgrade(IMediaSrc* source, int position)
{
    com::ComPtr<IMediaSrc> title;
    com::ComPtr<ITitleSet> set;
    HRESULT hr = CreateSource(MST_TITLESET, title);
    if (SUCCEEDED(hr)) hr = title->QueryInterface(IID_ITitleSet, set.OutVoid());
    if (SUCCEEDED(hr)) hr = set->InsertMediaSrc(nullptr, &source, 1, 1);
    if (FAILED(hr)) return hr;
    // The title starts without chapters, so that it ends up with just those carried over from the
    // source. They come after the insert because the title needs its member's length to accept
    // them.
    title->DeleteAllChapter();
    LONGLONG start = 0;
    // The getter's failure ends the loop. A chapter the title refuses is logged, and the later
    // ones are still tried.
    for (INT k = 1; SUCCEEDED(source->GetChapterStartTime(k, &start)); ++k) {
        if (FAILED(title->AddChapter(start))) {
            KvLogF(u"[Wellspring.dll] Title%d: the chapter at %I64d ms is beyond the title", position + 1, start);
        }
    }
    // Has to follow the loop above, which still reads these chapters.
    source->DeleteAllChapter();
    // The position counts from 0, so the element at position 2 becomes "Title3".
    title->SetAlias(base::Bstr(base::WFormat(u"Title%d", position + 1)).Get());
    m_sources.push_back(std::move(title));
    return S_OK;
}

HRESULT CWellspringObj::Read(XMLParse* parser, IUnknown* node)
{
    const com::ComPtr<IXMLDOMNode> part = NodeOf(node);
    if (!parser || !part) return E_INVALIDARG;
    {
        // Reading gives the part the file's sources, whatever it held before:
        // a project manager that puts a part back after a failed load reads
        // into a manager that is not empty.
        ScopedLock hold(SharedLock());
        m_sources.clear();
    }
    bool complete = true;
    const std::vector<com::ComPtr<IXMLDOMNode>> elements = parser->FindNodes(part.Get(), u"MediaSrc");
    for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
        com::ComPtr<IMediaSrc> source;
        HRESULT hr = ReadSourceElement(parser, elements[static_cast<size_t>(i)].Get(), source);
        // This pair ends the whole reading, and the sources read so far stay in the list. Any
        // other element without a source is skipped, and makes the result S_FALSE only if its code
        // is a failure.
        if (hr == E_UNEXPECTED && !source) return E_UNEXPECTED;
        if (!source) {
            complete = complete && SUCCEEDED(hr);
            continue;
        }
        if (TypeOf(source.Get()) == MST_TITLESET) {
            IMediaSrc* one = source.Get();
            AddMediaSrc(&one, 1);
        } else if (FAILED(hr = Upgrade(source.Get(), i))) {
            KvLogF(u"[Wellspring.dll] Source %d of the project could not be made a title (%S); it is left out", i + 1,
                   HResultName(hr));
            base::Bstr alias;
            source->GetAlias(alias.Out());
            ReportError(PROJECT_ERROR_SOURCE_UNREADABLE, alias.View(), base::Utf8ToUtf16(HResultName(hr)));
            complete = false;
        }
        source->ReleaseMediaResource();
    }
    return complete ? S_OK : S_FALSE;
}

} // namespace wellspring
