// IStream over the class library's streams and the class library's stream
// over an IStream.
#include <algorithm>
#include <cstring>
#include <vector>

#include "LxControls/GdiPlusObjects.h"
#include "base/WString.h"

namespace lx {

// ---- TOleStream ----

namespace {
// Success codes such as S_FALSE pass through, so a short transfer shows up only in the byte count
// that Read and Write return.
void CheckOleResult(HRESULT hr)
{
    if (FAILED(hr)) throw vcl::EStreamError(base::Utf8ToUtf16(HResultName(hr)));
}

// Limits a 64-bit count to what one IStream call can take: -1 becomes 0 and 0x100000000 becomes
// 0xFFFFFFFF, where a bare cast would wrap it to 0. A larger request is therefore served in part,
// and the caller has to look at the returned count.
ULONG Clamp32(LONGLONG count)
{
    return static_cast<ULONG>(std::clamp<LONGLONG>(count, 0, 0xFFFFFFFFll));
}
} // namespace

TOleStream::TOleStream(IStream* stream) : m_stream(stream)
{
    // The wrapper holds its own reference, so the caller keeps theirs and still has to release it.
    if (m_stream) m_stream->AddRef();
}

TOleStream::~TOleStream()
{
    if (m_stream) m_stream->Release();
}

LONGLONG TOleStream::Read(void* buffer, LONGLONG count)
{
    ULONG read = 0;
    CheckOleResult(m_stream->Read(buffer, Clamp32(count), &read));
    return read;
}

LONGLONG TOleStream::Write(const void* buffer, LONGLONG count)
{
    ULONG written = 0;
    CheckOleResult(m_stream->Write(buffer, Clamp32(count), &written));
    return written;
}

LONGLONG TOleStream::Seek(LONGLONG offset, vcl::TSeekOrigin origin)
{
    ULONGLONG position = 0;
    // The origin's number goes through unchanged, so the enum's values have to match
    // STREAM_SEEK_SET, STREAM_SEEK_CUR and STREAM_SEEK_END (0, 1, 2).
    CheckOleResult(m_stream->Seek(offset, static_cast<DWORD>(origin), &position));
    return static_cast<LONGLONG>(position);
}

void TOleStream::SetSize(LONGLONG size)
{
    CheckOleResult(m_stream->SetSize(static_cast<ULONGLONG>(size)));
}

// ---- TGPStreamAdapter ----

TGPStreamAdapter* TGPStreamAdapter::Create(vcl::TStream* stream, TStreamOwnership ownership)
{
    return new TGPStreamAdapter(stream, ownership);
}

// The stream's position at this moment becomes byte 0 for the COM side, which lets a picture be
// read from the middle of a larger stream. The stream must not be null, since its position is read
// here.
TGPStreamAdapter::TGPStreamAdapter(vcl::TStream* stream, TStreamOwnership ownership)
    : m_stream(stream), m_ownership(ownership), m_origin(stream->Position())
{
}

TGPStreamAdapter::~TGPStreamAdapter()
{
    // Without soOwned the stream stays the caller's and has to outlive the last reference to the
    // adapter.
    if (m_ownership == soOwned) delete m_stream;
}

HRESULT TGPStreamAdapter::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // All three stream interfaces get the same pointer, as COM identity requires for IUnknown.
    // IImageBytes is a separate base with its own address, so it needs its own cast.
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream)
        *out = static_cast<IStream*>(this);
    else if (iid == IID_IImageBytes)
        *out = static_cast<IImageBytes*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG TGPStreamAdapter::AddRef()
{
    return ++m_refs;
}

ULONG TGPStreamAdapter::Release()
{
    // The count is kept in a local because no member may be touched after the delete.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT TGPStreamAdapter::Read(void* buffer, ULONG count, ULONG* read)
{
    if (!buffer) return STG_E_INVALIDPOINTER;
    try {
        // Reaching the end is no error: the result is S_OK with a smaller count, possibly 0.
        const LONGLONG n = m_stream->Read(buffer, count);
        if (read) *read = static_cast<ULONG>(n);
        return S_OK;
    } catch (...) {
        // A failed read is a failure: a success code would let the caller
        // take the untouched buffer for data.
        if (read) *read = 0;
        return E_FAIL;
    }
}

HRESULT TGPStreamAdapter::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (!buffer) return STG_E_INVALIDPOINTER;
    try {
        const LONGLONG n = m_stream->Write(buffer, count);
        if (written) *written = static_cast<ULONG>(n);
        return S_OK;
    } catch (...) {
        return STG_E_CANTSAVE;
    }
}

HRESULT TGPStreamAdapter::Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition)
{
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    // Only a move from the start needs shifting, because the current position and the end are the
    // same place on both sides. With m_origin 100, a move to 20 seeks to 120 and reports 20.
    try {
        // The whole 64-bit move, from the origin for STREAM_SEEK_SET.
        const LONGLONG at = origin == STREAM_SEEK_SET ? m_stream->Seek(m_origin + move, vcl::soBeginning)
                                                      : m_stream->Seek(move, static_cast<vcl::TSeekOrigin>(origin));
        if (newPosition) *newPosition = static_cast<ULONGLONG>(at - m_origin);
        return S_OK;
    } catch (...) {
        return STG_E_INVALIDPOINTER;
    }
}

HRESULT TGPStreamAdapter::SetSize(ULONGLONG size)
{
    try {
        m_stream->SetSize(m_origin + static_cast<LONGLONG>(size));
        // The size is read back so that a stream which quietly keeps its old length gives E_FAIL.
        return m_stream->Size() - m_origin == static_cast<LONGLONG>(size) ? S_OK : E_FAIL;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TGPStreamAdapter::CopyTo(IStream* target, ULONGLONG count, ULONGLONG* read, ULONGLONG* written)
{
    // The buffer holds at most 1 MiB, so a copy of 2.5 MiB runs as pieces of 1, 1 and 0.5 MiB. A
    // count of 0 allocates nothing and skips the loop.
    constexpr ULONGLONG kPiece = 1 << 20;
    ULONGLONG totalRead = 0, totalWritten = 0;
    HRESULT result = S_OK;
    try {
        std::vector<BYTE> buffer(static_cast<size_t>(std::min(count, kPiece)));
        while (totalRead < count) {
            const ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(buffer.size(), count - totalRead));
            const ULONG got = static_cast<ULONG>(m_stream->Read(buffer.data(), want));
            // The source ending before count is still a success; the caller learns of it from the
            // totals.
            if (got == 0) break;
            totalRead += got;
            ULONG put = 0;
            result = target->Write(buffer.data(), got, &put);
            if (FAILED(result)) break;
            totalWritten += put;
            // A target that takes fewer bytes without reporting an error would otherwise leave a
            // gap before the next piece.
            if (put < got) {
                result = E_FAIL;
                break;
            }
        }
    } catch (...) {
        result = E_UNEXPECTED;
    }
    // The totals are handed out on failure too, so the caller can tell how far the copy came.
    if (read) *read = totalRead;
    if (written) *written = totalWritten;
    return result;
}

HRESULT TGPStreamAdapter::Commit(DWORD)
{
    return S_OK;
}
HRESULT TGPStreamAdapter::Revert()
{
    return STG_E_REVERTED;
}
HRESULT TGPStreamAdapter::LockRegion(ULONGLONG, ULONGLONG, DWORD)
{
    return STG_E_INVALIDFUNCTION;
}
HRESULT TGPStreamAdapter::UnlockRegion(ULONGLONG, ULONGLONG, DWORD)
{
    return STG_E_INVALIDFUNCTION;
}

HRESULT TGPStreamAdapter::Clone(IStream** clone)
{
    if (clone) *clone = nullptr;
    return E_NOTIMPL;
}

HRESULT TGPStreamAdapter::Stat(STATSTG* stat, DWORD)
{
    if (!stat) return S_OK;
    try {
        stat->type = STGTY_STREAM;
        // The size counts from m_origin, in line with the positions that Seek reports.
        stat->cbSize = static_cast<ULONGLONG>(m_stream->Size() - m_origin);
        stat->mtime = stat->ctime = stat->atime = FILETIME{};
        stat->grfLocksSupported = 1;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TGPStreamAdapter::CountBytes(UINT* count)
{
    if (count) *count = static_cast<UINT>(m_stream->Size());
    return S_OK;
}

HRESULT TGPStreamAdapter::LockBytes(UINT count, ULONG offset, const void** buffer)
{
    if (!buffer) return E_POINTER;
    auto* block = new BYTE[count];
    const LONGLONG at = m_stream->Position();
    m_stream->Seek(offset, vcl::soBeginning);
    m_stream->Read(block, count);
    m_stream->Seek(at, vcl::soBeginning);
    *buffer = block;
    return S_OK;
}

HRESULT TGPStreamAdapter::UnlockBytes(const void* buffer, UINT, ULONG)
{
    // The pointer has to be the one LockBytes gave out, since that block was allocated with new[].
    delete[] static_cast<const BYTE*>(buffer);
    return S_OK;
}

} // namespace lx
