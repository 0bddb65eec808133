// The disc mastering interfaces (IMAPI2 and its file-system image part) over
// the libburn drives of the StarBurn stand-in: disc master, recorders, the
// data writer and the eraser with their progress events, and a file-system
// image that yields an ISO 9660 + UDF bridge image as a stream.
//
// Objects are made by the Create* functions (where Windows would use
// CoCreateInstance). Event sinks are connected with Advise/Unadvise on the
// object that raises them. Lists (profiles, volume paths) are returned as
// vectors in place of SAFEARRAYs.
#pragma once

#include <string>
#include <vector>

#include "base/Bstr.h"
#include "com/Unknwn.h"
#include "com/Variant.h"

// IMAPI2 results.
inline constexpr HRESULT E_IMAPI_RECORDER_MEDIA_BECOMING_READY = MakeHResult(0xC0AA0205u);
inline constexpr HRESULT E_IMAPI_RECORDER_MEDIA_NO_MEDIA = MakeHResult(0xC0AA0202u);
inline constexpr HRESULT E_IMAPI_RECORDER_LOCKED = MakeHResult(0xC0AA0210u);
inline constexpr HRESULT E_IMAPI_REQUEST_CANCELLED = MakeHResult(0xC0AA0002u);
inline constexpr HRESULT E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED = MakeHResult(0xC0AA0407u);
inline constexpr HRESULT E_IMAPI_DF2DATA_WRITE_FAILED = MakeHResult(0xC0AA0403u);
inline constexpr HRESULT E_IMAPI_ERASE_FAILED = MakeHResult(0xC0AA0906u);
inline constexpr HRESULT E_IMAPI_RECORDER_NOT_INITIALIZED = MakeHResult(0xC0AA0201u);
inline constexpr HRESULT IMAPI_E_IMAGE_SIZE_LIMIT = MakeHResult(0xC0AAB120u);
inline constexpr HRESULT IMAPI_E_FSI_INTERNAL_ERROR = MakeHResult(0xC0AAB100u);

using IMAPI_MEDIA_PHYSICAL_TYPE = LONG; // 0 unknown .. 19 BD-RE
using IMAPI_MEDIA_WRITE_PROTECT_STATE = LONG;

enum : LONG {
    IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA = 0,
    IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA = 1,
    IMAPI_FORMAT2_DATA_WRITE_ACTION_INITIALIZING_HARDWARE = 2,
    IMAPI_FORMAT2_DATA_WRITE_ACTION_CALIBRATING_POWER = 3,
    IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA = 4,
    IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION = 5,
    IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED = 6,
};

// File systems of a file-system image.
inline constexpr LONG FsiFileSystemISO9660 = 1;
inline constexpr LONG FsiFileSystemJoliet = 2;
inline constexpr LONG FsiFileSystemUDF = 4;

inline constexpr IID IID_IStream = MakeGuid("{0000000C-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDiscMaster2 = MakeGuid("{0BFFEF95-203F-48A5-8FB7-7CFECA7FC000}");
inline constexpr IID IID_IDiscRecorder2 = MakeGuid("{5B3DDA00-D34F-4132-B38A-1C48D5F987B1}");
inline constexpr IID IID_IDiscFormat2DataEventArgs = MakeGuid("{1C7457E3-5231-4DA9-80FA-C4B92C324F32}");
inline constexpr IID IID_DDiscFormat2DataEvents = MakeGuid("{9C59FEEB-1E12-4CAC-8C29-1F261055D3BF}");
inline constexpr IID IID_DDiscFormat2EraseEvents = MakeGuid("{2E2BCA39-CB31-40B1-BFD0-5EBDE64EF5DF}");
inline constexpr IID IID_IDiscFormat2Data = MakeGuid("{44E23D02-1CCD-4413-8C97-F2D370EA09D4}");
inline constexpr IID IID_IDiscFormat2Erase = MakeGuid("{BACC1EB4-9575-4CF0-99F4-537349D288C1}");
inline constexpr IID IID_IFsiDirectoryItem = MakeGuid("{EB6A715F-C189-4D84-8827-D6E7032B822C}");
inline constexpr IID IID_IFileSystemImageResult = MakeGuid("{F586C828-84DD-4B4B-91D8-62076853F4D1}");
inline constexpr IID IID_IFileSystemImage = MakeGuid("{D3E1EEA6-6CE3-4E89-9258-C0F816006CA2}");

struct STATSTG {
    ULONGLONG cbSize;
};

// A sequential byte stream.
struct IStream : IUnknown {
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

protected:
    ~IStream() = default;
};

// A read-only stream over a file (UTF-8 path).
HRESULT CreateStreamOnFile(const std::string& path, IStream** stream);

struct IDiscMaster2 : IUnknown {
    virtual HRESULT get_Count(LONG* count) = 0;
    // The recorder's unique identifier (its drive address).
    virtual HRESULT get_Item(LONG index, BSTR* uniqueId) = 0;

protected:
    ~IDiscMaster2() = default;
};

struct IDiscRecorder2 : IUnknown {
    virtual HRESULT InitializeDiscRecorder(BSTR uniqueId) = 0;
    virtual HRESULT get_VendorId(BSTR* value) = 0;
    virtual HRESULT get_ProductId(BSTR* value) = 0;
    virtual HRESULT get_SupportedProfiles(std::vector<LONG>* profiles) = 0;
    // The drive's own address first, then the folders its disc is mounted on.
    virtual HRESULT get_VolumePathNames(std::vector<std::u16string>* paths) = 0;
    virtual HRESULT get_DeviceCanLoadMedia(VARIANT_BOOL* value) = 0;
    virtual HRESULT EjectMedia() = 0;
    virtual HRESULT CloseTray() = 0;
    virtual HRESULT AcquireExclusiveAccess(VARIANT_BOOL force, BSTR clientName) = 0;
    virtual HRESULT ReleaseExclusiveAccess() = 0;
    virtual HRESULT DisableMcn() = 0;
    virtual HRESULT EnableMcn() = 0;

protected:
    ~IDiscRecorder2() = default;
};

struct IDiscFormat2Data;
struct IDiscFormat2Erase;

// The arguments of a data-writer progress update.
struct IDiscFormat2DataEventArgs : IUnknown {
    virtual HRESULT get_ElapsedTime(LONG* seconds) = 0;
    virtual HRESULT get_RemainingTime(LONG* seconds) = 0;
    virtual HRESULT get_TotalTime(LONG* seconds) = 0;
    virtual HRESULT get_CurrentAction(LONG* action) = 0;
    virtual HRESULT get_StartLba(LONG* value) = 0;
    virtual HRESULT get_SectorCount(LONG* value) = 0;
    virtual HRESULT get_LastReadLba(LONG* value) = 0;
    virtual HRESULT get_LastWrittenLba(LONG* value) = 0;
    virtual HRESULT get_TotalSystemBuffer(LONG* value) = 0;
    virtual HRESULT get_UsedSystemBuffer(LONG* value) = 0;
    virtual HRESULT get_FreeSystemBuffer(LONG* value) = 0;

protected:
    ~IDiscFormat2DataEventArgs() = default;
};

struct DDiscFormat2DataEvents : IUnknown {
    virtual HRESULT Update(IDiscFormat2Data* sender, IDiscFormat2DataEventArgs* progress) = 0;

protected:
    ~DDiscFormat2DataEvents() = default;
};

struct DDiscFormat2EraseEvents : IUnknown {
    virtual HRESULT Update(IDiscFormat2Erase* sender, LONG elapsedSeconds, LONG expectedSeconds) = 0;

protected:
    ~DDiscFormat2EraseEvents() = default;
};

struct IDiscFormat2Data : IUnknown {
    // Fails with E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED for a drive that cannot write data discs.
    virtual HRESULT put_Recorder(IDiscRecorder2* recorder) = 0;
    virtual HRESULT put_ClientName(BSTR name) = 0;
    virtual HRESULT put_ForceMediaToBeClosed(VARIANT_BOOL value) = 0;
    virtual HRESULT get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* type) = 0;
    virtual HRESULT get_MediaPhysicallyBlank(VARIANT_BOOL* blank) = 0;
    virtual HRESULT get_FreeSectorsOnMedia(LONG* sectors) = 0;
    virtual HRESULT get_TotalSectorsOnMedia(LONG* sectors) = 0;
    virtual HRESULT get_WriteProtectStatus(IMAPI_MEDIA_WRITE_PROTECT_STATE* state) = 0;
    // Blocks until the stream is written; updates go to the connected sinks.
    virtual HRESULT Write(IStream* data) = 0;
    // Stops a running Write; may be called from any thread.
    virtual HRESULT CancelWrite() = 0;
    virtual HRESULT Advise(DDiscFormat2DataEvents* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;

protected:
    ~IDiscFormat2Data() = default;
};

struct IDiscFormat2Erase : IUnknown {
    virtual HRESULT put_Recorder(IDiscRecorder2* recorder) = 0;
    virtual HRESULT put_ClientName(BSTR name) = 0;
    virtual HRESULT get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* type) = 0;
    virtual HRESULT put_FullErase(VARIANT_BOOL full) = 0;
    virtual HRESULT EraseMedia() = 0;
    virtual HRESULT Advise(DDiscFormat2EraseEvents* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;

protected:
    ~IDiscFormat2Erase() = default;
};

struct IFsiDirectoryItem : IUnknown {
    // Adds the tree below `path` (not the folder itself when includeBase is false).
    virtual HRESULT AddTree(BSTR path, VARIANT_BOOL includeBase) = 0;

protected:
    ~IFsiDirectoryItem() = default;
};

struct IFileSystemImageResult : IUnknown {
    virtual HRESULT get_ImageStream(IStream** stream) = 0;

protected:
    ~IFileSystemImageResult() = default;
};

// Writes the ISO 9660 + UDF bridge (FsiFileSystemISO9660 | FsiFileSystemUDF);
// other file-system choices are refused with E_INVALIDARG.
struct IFileSystemImage : IUnknown {
    virtual HRESULT put_FileSystemsToCreate(LONG fileSystems) = 0;
    virtual HRESULT put_FreeMediaBlocks(LONG blocks) = 0; // 0: no limit
    virtual HRESULT get_Root(IFsiDirectoryItem** root) = 0;
    virtual HRESULT put_VolumeName(BSTR name) = 0;
    virtual HRESULT CreateResultImage(IFileSystemImageResult** result) = 0;

protected:
    ~IFileSystemImage() = default;
};

HRESULT CreateDiscMaster2(IDiscMaster2** out);
HRESULT CreateDiscRecorder2(IDiscRecorder2** out);
HRESULT CreateDiscFormat2Data(IDiscFormat2Data** out);
HRESULT CreateDiscFormat2Erase(IDiscFormat2Erase** out);
HRESULT CreateFileSystemImage(IFileSystemImage** out);

// Why the last failed call of a file-system image on this thread failed (a
// folder whose IFO data cannot be honoured, say), where Windows would hand
// it over as the thread's error information; empty after a call that succeeded.
std::string FileSystemImageError();
