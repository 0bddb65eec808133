/*
 * Answers the media source and source manager calls from plain containers that a test fills
 * beforehand. The manager gives two views of one list: `all` in full, and the filtered one from
 * Titles(), which drops title sets without children. Positions in the two can differ, so an index
 * from one view must not be used in the other. Source pointers handed out through the interfaces
 * carry a reference that the caller has to release.
 */
#include "ProjectDoubles.h"

namespace testsupport {

SourceDouble::SourceDouble(_tagMediaSrcType type, std::u16string id, LONGLONG durationMs)
    : m_type(type), m_id(std::move(id)), m_duration(durationMs)
{
}

void* SourceDouble::FindInterface(REFIID iid)
{
    if (iid == IID_IMediaSrc) return static_cast<IMediaSrc*>(this);
    // A file or slideshow is refused ITitleSet although the class implements it, so its type
    // decides what a caller can see.
    if (iid == IID_ITitleSet && m_type == MST_TITLESET) return static_cast<ITitleSet*>(this);
    return nullptr;
}

HRESULT SourceDouble::GetMediaSrcType(_tagMediaSrcType* type)
{
    *type = m_type;
    return S_OK;
}

HRESULT SourceDouble::GetChapterCount(INT* count)
{
    *count = static_cast<INT>(chapters.size());
    return S_OK;
}

HRESULT SourceDouble::GetChapterStartTime(INT index, LONGLONG* start)
{
    // The range is checked before the cast, since -1 as size_t would be a huge index. With
    // chapters {0, 1000}, index 1 gives 1000 and index 2 fails, leaving *start as it was.
    if (index < 0 || index >= static_cast<INT>(chapters.size())) return E_INVALIDARG;
    *start = chapters[static_cast<size_t>(index)];
    return S_OK;
}

HRESULT SourceDouble::GetMediaID(BSTR* id)
{
    *id = base::AllocBstr(m_id);
    return S_OK;
}

HRESULT SourceDouble::GetMediaDuration(LONGLONG* ms)
{
    // A title set ignores its own m_duration and adds up its children's: one slideshow of 1500 ms
    // gives 1500, no children give 0.
    if (m_type != MST_TITLESET) {
        *ms = m_duration;
        return S_OK;
    }
    *ms = 0;
    for (const auto& child : children) *ms += child->m_duration;
    return S_OK;
}

HRESULT SourceDouble::ReleaseMediaResource()
{
    ++released;
    return S_OK;
}

HRESULT SourceDouble::GetMediaSrcCount(INT* count)
{
    *count = static_cast<INT>(children.size());
    return S_OK;
}

HRESULT SourceDouble::GetMediaSrc(INT index, IMediaSrc** source)
{
    *source = nullptr;
    if (index < 0 || index >= static_cast<INT>(children.size())) return E_INVALIDARG;
    *source = children[static_cast<size_t>(index)].CopyOut();
    return S_OK;
}

void* WellspringDouble::FindInterface(REFIID iid)
{
    return iid == IID_IWellspring ? static_cast<IWellspring*>(this) : nullptr;
}

std::vector<SourceDouble*> WellspringDouble::Titles() const
{
    std::vector<SourceDouble*> titles;
    for (const auto& s : all) {
        _tagMediaSrcType type = MST_NONE;
        s->GetMediaSrcType(&type);
        if (type != MST_TITLESET || !s->children.empty()) titles.push_back(s.Get());
    }
    return titles;
}

HRESULT WellspringDouble::GetMediaSrcCount(INT* count)
{
    *count = static_cast<INT>(Titles().size());
    return S_OK;
}

HRESULT WellspringDouble::GetMediaSrc(INT index, IMediaSrc** source)
{
    *source = nullptr;
    // Titles() returns borrowed pointers, so the one handed out needs its own AddRef.
    const auto titles = Titles();
    if (index < 0 || index >= static_cast<INT>(titles.size())) return E_INVALIDARG;
    *source = titles[static_cast<size_t>(index)];
    (*source)->AddRef();
    return S_OK;
}

HRESULT WellspringDouble::GetMediaSrcIndex(IMediaSrc* source, INT* index)
{
    for (size_t i = 0; i < all.size(); ++i) {
        // The first match wins: a source listed at positions 0 and 1 is reported as 0.
        if (IsSameObject(static_cast<IMediaSrc*>(all[i].Get()), source)) {
            *index = static_cast<INT>(i);
            return S_OK;
        }
    }
    *index = -1;
    return E_FAIL;
}

HRESULT WellspringDouble::GetFPC(IMediaSrc** source)
{
    *source = fpc ? static_cast<IMediaSrc*>(fpc.CopyOut()) : nullptr;
    return fpc ? S_OK : E_FAIL;
}

HRESULT WellspringDouble::GetAllMediaSrcCount(INT* count)
{
    *count = static_cast<INT>(all.size());
    return S_OK;
}

HRESULT WellspringDouble::GetAllMediaSrc(INT index, IMediaSrc** source)
{
    if (index < 0 || index >= static_cast<INT>(all.size())) return E_INVALIDARG;
    *source = all[static_cast<size_t>(index)].CopyOut();
    return S_OK;
}

} // namespace testsupport
