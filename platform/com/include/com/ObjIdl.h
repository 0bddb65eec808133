// Structured-storage streams: IStream with its seek origins, statistics record
// and STG_E_ results, as COM defines them.
#pragma once

#include "com/Unknwn.h"

// An object has to answer this id as well as IID_IStream, since QueryInterface matches exact ids
// and knows nothing of C++ inheritance.
inline constexpr IID IID_ISequentialStream = MakeGuid("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
inline constexpr IID IID_IStream = MakeGuid("{0000000C-0000-0000-C000-000000000046}");

// The top bit is set in these four codes, so FAILED() is true for each.
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009u);
inline constexpr HRESULT STG_E_REVERTED = MakeHResult(0x80030102u);
inline constexpr HRESULT STG_E_CANTSAVE = MakeHResult(0x80030103u);

enum STREAM_SEEK { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STGTY { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum STATFLAG { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };

// 100-nanosecond intervals since 1601 in two halves.
struct FILETIME {
    // The full value is high * 2^32 + low; the low half wraps after about 429 seconds, so
    // comparing it alone is wrong.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct STATSTG {
    // Allocated by the stream and freed by the caller with CoTaskMemFree; STATFLAG_NONAME asks for
    // no name.
    WCHAR* pwcsName;
    DWORD type;
    ULONGLONG cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct ISequentialStream : IUnknown {
    // Declaration order fixes the vtable slots, so methods must not be moved or inserted.
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;

protected:
    // Not public, so an object cannot be deleted through the interface; it goes by Release.
    ~ISequentialStream() = default;
};

// Moves and sizes are 64-bit (LARGE_INTEGER / ULARGE_INTEGER on Windows).
struct IStream : ISequentialStream {
    // The move is signed: -4 from STREAM_SEEK_END lands four bytes before the end.
    virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) = 0;
    virtual HRESULT SetSize(ULONGLONG size) = 0;
    virtual HRESULT CopyTo(IStream* target, ULONGLONG count, ULONGLONG* read, ULONGLONG* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULONGLONG offset, ULONGLONG count, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULONGLONG offset, ULONGLONG count, DWORD lockType) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** clone) = 0;

protected:
    ~IStream() = default;
};
