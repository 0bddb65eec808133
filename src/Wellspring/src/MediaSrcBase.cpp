/*
 * Carries the state and behaviour that file, slideshow and title set sources share, and makes,
 * copies and reads sources by type. Chapter calls work on one list ordered by start time; its
 * bounds come from the virtual GetMediaDuration and its pictures from the virtual CreateThumbnail,
 * so each class shapes both through its own media. ReadSourceElement makes an object with
 * CreateSource and hands the XML element to that class's Read; ReadBase and WriteBase handle the
 * common elements. The media id runs through all of it, as it is stored in the project and forms
 * part of the picture file names.
 */
#include "MediaSrcBase.h"

#include "Scrivel.h"
#include "XmlText.h"
#include "base/Format.h"
#include "base/Guid.h"
#include "base/WString.h"
#include "com/Server.h"
#include "shared/ThumbnailMaker.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"
#include "shared/XmlReg.h"
#include "shared/YuvPicture.h"

namespace wellspring {

namespace {

// The record holds fixed arrays, 128 characters for the label and 260 for the thumbnail path, so
// each copy is given the size of its own array.
ChapterRecord MakeChapter(LONGLONG start, std::u16string_view label, std::u16string_view thumbnail)
{
    ChapterRecord r;
    r.start = start;
    base::WStrCopy(r.label, std::size(r.label), label);
    base::WStrCopy(r.thumbnail, std::size(r.thumbnail), thumbnail);
    return r;
}

void LogThumbnailFailure()
{
    KvLogF(u"[Wellspring.dll] AddChapter CreateThumbnail Failed!");
}

// GUID_NULL stands for a type with no class here; CreateSource turns it into E_INVALIDARG.
CLSID ClassOf(_tagMediaSrcType type)
{
    switch (type) {
    case MST_FILE: return CLSID_FileSrcObj;
    case MST_SLIDESHOW: return CLSID_SlideShowSrcObj;
    case MST_TITLESET: return CLSID_TitleSet;
    default: return GUID_NULL;
    }
}

} // namespace

bool IsMediaIdText(std::u16string_view text)
{
    GUID g;
    // 38 is 32 hex digits, 4 hyphens and 2 braces. The length is tested first, so front() and
    // back() are not reached on an empty text.
    return text.size() == 38 && text.front() == u'{' && text.back() == u'}' && base::GuidFromString(text, &g);
}

// Each object starts with a fresh id, which ReadBase or CopyAliasIdPreview may replace. The
// reference count starts at 0, so whoever creates the object has to take the first reference. The
// module count is raised for the object's whole life and lowered in the destructor.
CBaseMediaSrcObj::CBaseMediaSrcObj(_tagMediaSrcType type) : m_mediaId(base::GuidToString(base::NewGuid())), m_type(type)
{
    ++com::ModuleLockCount();
}

CBaseMediaSrcObj::~CBaseMediaSrcObj()
{
    --com::ModuleLockCount();
}

HRESULT CBaseMediaSrcObj::QueryInterfaceImpl(REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    void* p = nullptr;
    if (iid == IID_IUnknown || iid == IID_IMediaSrc) {
        // The object has several interface bases, and COM identifies an object by its IUnknown
        // pointer. That answer must therefore come from the same base each time, here IMediaSrc.
        p = static_cast<IMediaSrc*>(this);
    } else if (iid == IID_IThumbnail) {
        p = static_cast<IThumbnail*>(this);
    } else {
        p = FindInterface(iid);
    }
    *ppv = p;
    if (!p) return E_NOINTERFACE;
    AddRefImpl();
    return S_OK;
}

ULONG CBaseMediaSrcObj::ReleaseImpl()
{
    // The new count is kept in a local because m_refs is gone once the object has deleted itself.
    const LONG n = --m_refs;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

HRESULT CBaseMediaSrcObj::GetAlias(BSTR* pbstrName)
{
    if (!pbstrName) return E_INVALIDARG;
    *pbstrName = base::AllocBstr(m_alias);
    return S_OK;
}

HRESULT CBaseMediaSrcObj::SetAlias(BSTR bstrName)
{
    ScopedLock hold(SharedLock());
    if (!bstrName) return E_INVALIDARG;
    m_alias = base::View(bstrName);
    return S_OK;
}

HRESULT CBaseMediaSrcObj::GetMediaSrcType(_tagMediaSrcType* pType)
{
    if (!pType) return E_INVALIDARG;
    *pType = m_type;
    return S_OK;
}

HRESULT CBaseMediaSrcObj::AddChapter(LONGLONG nStartTime)
{
    return AddChapterWithPicture(nStartTime, nullptr);
}

// Inserts a chapter so that starts stay ascending and unique. The start must lie from 0 up to, but
// not including, the duration, which is measured afresh here. In a 60000 ms source without
// chapters, adding 20000 gives two entries, 0 and 20000, since a later chapter needs one that
// covers the beginning.
HRESULT CBaseMediaSrcObj::AddChapterWithPicture(LONGLONG start, const std::u16string* picture)
{
    GetMediaDuration(&m_durationCache);
    if (start < 0 || start >= m_durationCache) return E_INVALIDARG;
    if (start > 0 && m_chapters.empty()) {
        std::u16string path;
        // With a picture supplied, the opening chapter gets an empty path, as that picture belongs
        // to the requested time and not to 0.
        if (!picture && CreateThumbnail(path, 0, 0) != 0) {
            LogThumbnailFailure();
            // CreateThumbnail may have filled in the path before it failed, so it is cleared
            // rather than stored for a file that was not saved. The chapter is added all the same.
            path.clear();
        }
        m_chapters.push_back(MakeChapter(0, {}, path));
    }
    auto at = m_chapters.begin();
    // Stops at the first later chapter, which is the insertion point: with 0, 10000 and 30000 in
    // the list, 20000 goes before 30000. An equal start is refused.
    for (; at != m_chapters.end() && at->start <= start; ++at) {
        if (at->start == start) return E_INVALIDARG;
    }
    std::u16string path;
    if (picture) {
        path = *picture;
    } else if (CreateThumbnail(path, start, 0) != 0) {
        LogThumbnailFailure();
        path.clear();
    }
    m_chapters.insert(at, MakeChapter(start, {}, path));
    return S_OK;
}

HRESULT CBaseMediaSrcObj::DeleteChapter(LONGLONG nStartTime)
{
    // The chapter at 0 cannot be deleted by itself; it goes when the last other chapter does, or
    // through DeleteAllChapter.
    if (nStartTime <= 0) return E_INVALIDARG;
    // The cache may predate a project load or a copy: measure again before
    // refusing a time beyond it.
    if (nStartTime > m_durationCache) GetMediaDuration(&m_durationCache);
    if (nStartTime > m_durationCache) return E_INVALIDARG;
    bool removed = false;
    for (auto it = m_chapters.begin(); it != m_chapters.end(); ++it) {
        if (it->start == nStartTime) {
            m_chapters.erase(it);
            removed = true;
            break;
        }
    }
    // A single remaining chapter divides nothing, so the list is emptied: deleting 20000 from 0
    // and 20000 leaves no chapters.
    if (m_chapters.size() == 1) m_chapters.clear();
    return removed ? S_OK : E_INVALIDARG;
}

HRESULT CBaseMediaSrcObj::DeleteAllChapter()
{
    m_chapters.clear();
    return S_OK;
}

HRESULT CBaseMediaSrcObj::GetChapterCount(INT* pnCount)
{
    if (!pnCount) return E_INVALIDARG;
    *pnCount = static_cast<INT>(m_chapters.size());
    return S_OK;
}

HRESULT CBaseMediaSrcObj::SetChapterLabel(INT nIndex, BSTR bstrLabel)
{
    ScopedLock hold(SharedLock());
    if (!bstrLabel || nIndex < 0 || nIndex >= static_cast<INT>(m_chapters.size())) return E_INVALIDARG;
    base::WStrCopy(m_chapters[nIndex].label, std::size(m_chapters[nIndex].label), base::View(bstrLabel));
    return S_OK;
}

// Both strings are in-out: what they hold is freed first, so the caller must pass null or a valid
// BSTR, not an uninitialised pointer. This happens before the index is tested, so a bad index
// returns with both null. The new strings belong to the caller.
HRESULT CBaseMediaSrcObj::GetChapterInfo(INT nIndex, LONGLONG* pnStartTime, BSTR* pbstrLabel, BSTR* pbstrThumbnailPath)
{
    if (!pnStartTime || !pbstrLabel || !pbstrThumbnailPath) return E_INVALIDARG;
    SysFreeString(*pbstrLabel);
    *pbstrLabel = nullptr;
    SysFreeString(*pbstrThumbnailPath);
    *pbstrThumbnailPath = nullptr;
    if (nIndex < 0 || nIndex >= static_cast<INT>(m_chapters.size())) return E_INVALIDARG;
    const ChapterRecord& c = m_chapters[nIndex];
    *pnStartTime = c.start;
    *pbstrLabel = SysAllocString(c.label);
    *pbstrThumbnailPath = SysAllocString(c.thumbnail);
    return S_OK;
}

HRESULT CBaseMediaSrcObj::GetChapterStartTime(INT nIndex, LONGLONG* pnStartTime)
{
    if (!pnStartTime || nIndex < 0 || nIndex >= static_cast<INT>(m_chapters.size())) return E_INVALIDARG;
    *pnStartTime = m_chapters[nIndex].start;
    return S_OK;
}

HRESULT CBaseMediaSrcObj::GetChapterLabel(INT nIndex, BSTR* pbstrLabel)
{
    if (!pbstrLabel || nIndex < 0 || nIndex >= static_cast<INT>(m_chapters.size())) return E_INVALIDARG;
    *pbstrLabel = SysAllocString(m_chapters[nIndex].label);
    return S_OK;
}

HRESULT CBaseMediaSrcObj::GetMediaID(BSTR* pbstrID)
{
    ScopedLock hold(SharedLock());
    if (!pbstrID) return E_INVALIDARG;
    *pbstrID = base::AllocBstr(m_mediaId);
    return S_OK;
}

HRESULT CBaseMediaSrcObj::SetPreviewDuration(LONGLONG nStart, LONGLONG nEnd, LONG bRepeat)
{
    m_previewStart = nStart;
    m_previewEnd = nEnd;
    m_previewRepeat = bRepeat;
    return S_OK;
}

HRESULT CBaseMediaSrcObj::GetPreviewDuration(LONGLONG* pStart, LONGLONG* pEnd, LONG* pRepeat)
{
    if (!pStart || !pEnd || !pRepeat) return E_INVALIDARG;
    *pStart = m_previewStart;
    *pEnd = m_previewEnd;
    *pRepeat = m_previewRepeat;
    return S_OK;
}

HRESULT CBaseMediaSrcObj::GetThumbnail(BSTR* pbstrFilePath)
{
    if (!pbstrFilePath) return E_INVALIDARG;
    *pbstrFilePath = base::AllocBstr(m_thumbnailPath);
    return S_OK;
}

// Seeks a decoder to the time, reads one sample and saves it as a 160 by 120 picture. The path is
// set before the time check, the decoding and the saving, so it means something only when 0 is
// returned, and it stays untouched when there is no decoder.
int CBaseMediaSrcObj::CreateThumbnail(std::u16string& path, LONGLONG time, int bThumb)
{
    com::ComPtr<IMediaStream> decoder;
    if (FAILED(GetVDecoder(decoder.Out())) || !decoder) return 0;
    // Without a thumbnail folder the picture would land wherever the process
    // happens to stand.
    const std::u16string folder = ThumbnailFolder();
    if (folder.empty()) return 1;
    // The folder is joined without a separator, so it must already end in one. For time 20000 and
    // bThumb 0 the name is "chapter_", the braced id, "_20000" and ".tmp". The same source, kind
    // and time give the same file name again.
    path = folder + (bThumb ? u"thumb_" : u"chapter_") + m_mediaId + u"_" + base::IntToWStr(time) +
           (bThumb ? u".bmp" : u".tmp");
    ThumbnailMaker maker(160, 120);
    const LONGLONG duration = StreamDurationMs(decoder.Get());
    if (time < 0 || time > duration) return 1;
    // Seek takes seconds while chapter times are in ms: 20500 becomes 20.5.
    decoder->Seek(static_cast<double>(time) / 1000.0, 0);
    const MediaSample* sample = decoder->ReadSample();
    if (!sample || sample->kind != MEDIA_SAMPLE_VIDEO) return 1;
    if (!maker.FromFrame(FrameOf(*sample), bThumb != 0) || !maker.Save(path.c_str())) return 1;
    return 0;
}

// Overwrites every label, including those set through SetChapterLabel. Numbers follow list
// position from 1, so index 0 becomes "Chapter1".
void CBaseMediaSrcObj::RelabelChapters()
{
    for (size_t i = 0; i < m_chapters.size(); ++i) {
        const std::u16string label = base::WFormat(u"Chapter%d", static_cast<int>(i + 1));
        base::WStrCopy(m_chapters[i].label, std::size(m_chapters[i].label), label);
    }
}

// The id is copied too, so both sources then build the same picture names for the same time. The
// thumbnail path and the chapters are not part of this copy.
void CBaseMediaSrcObj::CopyAliasIdPreview(const CBaseMediaSrcObj& from)
{
    m_alias = from.m_alias;
    m_mediaId = from.m_mediaId;
    m_previewStart = from.m_previewStart;
    m_previewEnd = from.m_previewEnd;
    m_previewRepeat = from.m_previewRepeat;
}

// Entries go at the end as they stand, without sorting or a duplicate test. The ascending order
// holds only if this list is empty or ends before the other one starts.
void CBaseMediaSrcObj::AppendChaptersOf(const CBaseMediaSrcObj& from)
{
    m_chapters.insert(m_chapters.end(), from.m_chapters.begin(), from.m_chapters.end());
}

HRESULT CBaseMediaSrcObj::WriteBase(XMLMake* maker, IXMLDOMNode* node)
{
    maker->AddTextElement(node, u"MediaSrcType", base::IntToWStr(m_type).c_str());
    maker->AddTextElement(node, u"MediaSrcID", m_mediaId.c_str());
    maker->AddTextElement(node, u"Alias", m_alias.c_str());
    maker->AddTextElement(node, u"ThumbnailPath", m_thumbnailPath.c_str());
    // Three values in one text, start, end and repeat; a source whose preview was not set writes
    // "-1,-1,0". ReadBase takes them back through ParsePreview.
    const std::u16string preview = base::WFormat(u"%I64d,%I64d,%d", m_previewStart, m_previewEnd, m_previewRepeat);
    maker->AddTextElement(node, u"PreviewDuration", preview.c_str());
    for (const ChapterRecord& c : m_chapters) {
        IXMLDOMNode* chapter = maker->AddNode(node, u"Chapter");
        if (!chapter) return E_UNEXPECTED;
        maker->AddTextElement(chapter, u"StartTime", base::WFormat(u"%I64d", c.start).c_str());
        maker->AddTextElement(chapter, u"Label", c.label);
        maker->AddTextElement(chapter, u"ThumbnailPath", c.thumbnail);
        maker->CloseNode(&chapter);
    }
    return S_OK;
}

// Fills in the base values; an element that is absent leaves the present value alone. The duration
// limits which chapters are kept, so a class must have its media in place before calling this,
// unless MediaMissing answers true.
HRESULT CBaseMediaSrcObj::ReadBase(XMLParse* parser, IXMLDOMNode* node)
{
    std::u16string text;
    if (parser->GetChildText(node, u"MediaSrcID", text)) {
        if (IsMediaIdText(text)) {
            m_mediaId = text;
        } else {
            // The id names thumbnail and title files: anything but a GUID is
            // refused and the source keeps the id it was made with.
            KvLogF(u"[Wellspring.dll] Media id \"%s\" is not a GUID: the source is read as %s",
                   text.substr(0, 64).c_str(), m_mediaId.c_str());
        }
    }
    if (parser->GetChildText(node, u"Alias", text)) m_alias = text;
    if (parser->GetChildText(node, u"ThumbnailPath", text)) m_thumbnailPath = text;
    if (parser->GetChildText(node, u"PreviewDuration", text)) {
        ParsePreview(text, m_previewStart, m_previewEnd, m_previewRepeat);
    }

    DeleteAllChapter();
    GetMediaDuration(&m_durationCache);
    const bool keepAll = MediaMissing();
    for (const com::ComPtr<IXMLDOMNode>& chapter : parser->FindNodes(node, u"Chapter")) {
        LONGLONG start = 0;
        std::u16string label, thumbnail;
        if (parser->GetChildText(chapter.Get(), u"StartTime", text)) ParseInt64(text, start);
        parser->GetChildText(chapter.Get(), u"Label", label);
        parser->GetChildText(chapter.Get(), u"ThumbnailPath", thumbnail);
        // Chapters stay in ascending order of start from 0, whatever the file says.
        const bool inOrder = start >= 0 && (m_chapters.empty() || start > m_chapters.back().start);
        // With a duration of 60000, stored starts of 0, 20000, 20000 and 70000 leave 0 and 20000:
        // the repeat is not later than the last one kept, and 70000 is past the end. When the
        // media is missing, 70000 stays as well.
        if (inOrder && (keepAll || start < m_durationCache)) m_chapters.push_back(MakeChapter(start, label, thumbnail));
    }
    if (m_chapters.size() == 1) m_chapters.clear();
    return S_OK;
}

// The reference taken by the query is dropped on return, so the result is borrowed and lives only
// as long as the caller's own reference to the source.
CBaseMediaSrcObj* SourceOf(IUnknown* source)
{
    if (!source) return nullptr;
    com::ComPtr<IMediaSrc> media;
    if (FAILED(source->QueryInterface(IID_IMediaSrc, media.OutVoid())) || !media) return nullptr;
    return dynamic_cast<CBaseMediaSrcObj*>(media.Get());
}

_tagMediaSrcType TypeOf(IMediaSrc* source)
{
    _tagMediaSrcType type = MST_NONE;
    if (!source || FAILED(source->GetMediaSrcType(&type))) return MST_NONE;
    return type;
}

HRESULT CreateSource(_tagMediaSrcType type, com::ComPtr<IMediaSrc>& out)
{
    const CLSID clsid = ClassOf(type);
    if (clsid == GUID_NULL) return E_INVALIDARG;
    return CreateLocalInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaSrc, out.OutVoid());
}

// A null source has type MST_NONE, so CreateSource refuses it before Clone is reached. The output
// is assigned only after the copy has succeeded; on failure it keeps what it held.
HRESULT CloneSource(IMediaSrc* source, com::ComPtr<IMediaSrc>& out)
{
    com::ComPtr<IMediaSrc> copy;
    HRESULT hr = CreateSource(TypeOf(source), copy);
    if (SUCCEEDED(hr)) hr = copy->Clone(source);
    if (FAILED(hr)) return hr;
    out = std::move(copy);
    return S_OK;
}

} // namespace wellspring

namespace wellspring {

HRESULT ReadSourceElement(XMLParse* parser, IXMLDOMNode* element, com::ComPtr<IMediaSrc>& out)
{
    std::u16string text;
    LONG type = 0;
    if (!parser->GetChildText(element, u"MediaSrcType", text) || !ParseLong(text, type)) type = 0;
    // The number is compared while still a LONG, so only the three known types are cast to the
    // enum.
    if (type != MST_FILE && type != MST_SLIDESHOW && type != MST_TITLESET) return S_FALSE;
    com::ComPtr<IMediaSrc> source;
    if (FAILED(CreateSource(static_cast<_tagMediaSrcType>(type), source)) || !source) return E_UNEXPECTED;
    // Read belongs to CBaseMediaSrcObj and not to IMediaSrc, so the object behind the interface is
    // needed; the local pointer keeps it alive meanwhile.
    const HRESULT hr = SourceOf(source.Get())->Read(parser, element);
    if (FAILED(hr)) {
        std::u16string name;
        // The report names the source by its file path, or by its alias when the element has no
        // path.
        if (!parser->GetChildText(element, u"FilePath", name)) parser->GetChildText(element, u"Alias", name);
        const std::u16string reason = base::Utf8ToUtf16(HResultName(hr));
        KvLogF(u"[Wellspring.dll] A source of the project could not be read (%s, %s); it is left out",
               name.substr(0, 260).c_str(), reason.c_str());
        ReportError(PROJECT_ERROR_SOURCE_UNREADABLE, name, reason);
        // E_UNEXPECTED stops the reading of the whole part, and is kept for a
        // source object that cannot be made; this source is only left out.
        return hr == E_UNEXPECTED ? E_FAIL : hr;
    }
    out = std::move(source);
    return hr;
}

} // namespace wellspring
