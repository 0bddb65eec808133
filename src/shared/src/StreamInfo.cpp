/*
 * A COM object that keeps its own copy of one stream description and answers questions about it.
 * SetRecord replaces the copy; until it has succeeded once, the numeric getters return fixed
 * defaults, the format getters null, and the text getters an error. The format getters point into
 * the held record, so their results go stale with the next successful SetRecord or the end of the
 * object.
 */
#include "shared/StreamInfo.h"

#include <cstring>
#include <new>

#include "base/WString.h"

namespace {

// A fixed text field up to its terminator or its end.
HRESULT CopyText(const WCHAR* field, size_t capacity, BSTR* text)
{
    // The scan is bounded because a completely filled field has no terminator: four characters in
    // a field of four give length 4.
    size_t length = 0;
    while (length < capacity && field[length] != 0) ++length;
    *text = SysAllocStringLen(field, static_cast<UINT>(length));
    return *text ? S_OK : E_OUTOFMEMORY;
}

} // namespace

CStreamInfo::CStreamInfo(IUnknown* owner) : scombase::CUnknown(owner) {}

HRESULT CStreamInfo::NonDelegatingQueryInterface(REFIID iid, void** ppv)
{
    if (ppv && iid == IID_IStreamInfo) {
        *ppv = static_cast<IStreamInfo*>(this);
        NonDelegatingAddRef();
        return S_OK;
    }
    return scombase::CUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT CStreamInfo::SetRecord(const void* record)
{
    if (!record) return E_POINTER;
    auto copy = std::unique_ptr<StreamInfoRecord>(new (std::nothrow) StreamInfoRecord);
    if (!copy) return E_OUTOFMEMORY;
    // The argument is untyped, so it must point to at least a whole StreamInfoRecord. The copy is
    // completed before m_record changes, which keeps the old record when memory runs out.
    std::memcpy(copy.get(), record, sizeof(StreamInfoRecord));
    m_record = std::move(copy);
    return S_OK;
}

int CStreamInfo::GetStreamType()
{
    return m_record ? m_record->streamType : 0;
}
int CStreamInfo::GetParam1()
{
    return m_record ? m_record->param1 : 0;
}
int CStreamInfo::GetFourCC()
{
    return m_record ? m_record->fourCC : 0;
}
int CStreamInfo::GetParam2()
{
    // Without a record this one answers -1, not 0 like the other integer getters.
    return m_record ? m_record->param2 : -1;
}
double CStreamInfo::GetDuration()
{
    return m_record ? m_record->duration : 0.0;
}
int CStreamInfo::GetParam3()
{
    return m_record ? m_record->param3 : 0;
}
AudioFormat* CStreamInfo::GetAudioFormat()
{
    return m_record ? &m_record->audioFormat : nullptr;
}
VideoFormat* CStreamInfo::GetVideoFormat()
{
    return m_record ? &m_record->videoFormat : nullptr;
}
std::int64_t CStreamInfo::GetLongParam1()
{
    return m_record ? m_record->longParam1 : 0;
}
std::int64_t CStreamInfo::GetLongParam2()
{
    return m_record ? m_record->longParam2 : 0;
}

HRESULT CStreamInfo::GetText1(BSTR* text)
{
    if (!text) return E_POINTER;
    if (!m_record) return E_FAIL;
    // On success the caller owns the string and frees it with SysFreeString.
    return CopyText(m_record->text1, std::size(m_record->text1), text);
}

HRESULT CStreamInfo::GetText2(BSTR* text)
{
    if (!text) return E_POINTER;
    if (!m_record) return E_FAIL;
    return CopyText(m_record->text2, std::size(m_record->text2), text);
}
