// Emberdisc: the disc burning server. One creatable class, KvBurn, whose
// object is the engine manager (IBurnEngineManager) and the ISO image maker
// (IISOMaker). Engines (IBurnEngine) stand for the burning back ends; burners
// (IBurner) for their drives. The burn dialog implements the three event
// sinks, which the server calls synchronously from inside its running call.
#pragma once

#include "base/Bstr.h"
#include "com/Unknwn.h"
#include "com/Variant.h"

inline constexpr CLSID CLSID_KvBurn = MakeGuid("{B5BD1FF5-469A-4299-8DEF-7F8FF8E58A21}");
inline constexpr IID IID_IBurnEngineManager = MakeGuid("{AD9A460B-593A-487F-B1B0-6557F491A3E6}");
inline constexpr IID IID_IISOMaker = MakeGuid("{711F2A31-8484-4761-9E0C-302E59A740CC}");
inline constexpr IID IID_IBurnEngine = MakeGuid("{F75375D5-D5DA-4EB5-BE34-76F318E2A81B}");
inline constexpr IID IID_IBurner = MakeGuid("{711F2A30-8484-4761-9E0C-302E59A740AA}");
inline constexpr IID IID_IBurnEvents = MakeGuid("{1F79E491-181A-4418-9032-B437FE19FED8}");
inline constexpr IID IID_IEraseEvents = MakeGuid("{E59BF18E-C7D2-49DF-A283-CCDDBDA67358}");
inline constexpr IID IID_IISOMakingEvents = MakeGuid("{1F79E491-181A-4418-9032-B437FE19FEDA}");

// Engine types of GetEngineByType.
inline constexpr LONG BURN_ENGINE_WINBURN = 1;
inline constexpr LONG BURN_ENGINE_STARBURN = 2;
inline constexpr LONG BURN_ENGINE_NERO = 3;

// Disc kinds: the inserted disc (GetMediaKind) and, as bit n, what a burner
// can write (GetSupportedMedia).
enum MediaKind : LONG {
    MEDIA_TYPE_UNKNOWN = -1,
    MEDIA_TYPE_CDROM = 0,
    MEDIA_TYPE_CDR = 1,
    MEDIA_TYPE_CDRW = 2,
    MEDIA_TYPE_DVDROM = 3,
    MEDIA_TYPE_DVDRAM = 4,
    MEDIA_TYPE_DVDPLUSR = 5,
    MEDIA_TYPE_DVDPLUSRW = 6,
    MEDIA_TYPE_DVDPLUSR_DUALLAYER = 7,
    MEDIA_TYPE_DVDPLUSRW_DUALLAYER = 8,
    MEDIA_TYPE_DVDDASHR = 9,
    MEDIA_TYPE_DVDDASHRW = 10,
    MEDIA_TYPE_DVDDASHR_DUALLAYER = 11,
    MEDIA_TYPE_DVDDASHRW_DUALLAYER = 12,
    MEDIA_TYPE_DISK = 13,
    MEDIA_TYPE_HDDVDROM = 14,
    MEDIA_TYPE_HDDVDR = 15,
    MEDIA_TYPE_HDDVDRW = 16,
    MEDIA_TYPE_HDDVDR_DUALLAYER = 17,
    MEDIA_TYPE_HDDVDRW_DUALLAYER = 18,
    MEDIA_TYPE_HDDVDRAM = 19,
    MEDIA_TYPE_BDROM = 20,
    MEDIA_TYPE_BDR = 21,
    MEDIA_TYPE_BDRE = 22,
    MEDIA_TYPE_BDR_DUALLAYER = 23,
    MEDIA_TYPE_BDRE_DUALLAYER = 24,
};

// Burn progress, 0 to 100. The sender is not to be relied on.
struct IBurnEvents : IUnknown {
    virtual HRESULT OnBurnProgress(IUnknown* sender, LONG percent) = 0;
    // The burn front end's name for it: (user value, percent).
    HRESULT OnProgress(LONG userValue, LONG percent) { return OnBurnProgress(nullptr, percent); }

protected:
    ~IBurnEvents() = default;
};

// Erasing: state 1 when it begins, 2 when it is complete (possibly repeated).
struct IEraseEvents : IUnknown {
    virtual HRESULT OnEraseState(IUnknown* sender, LONG state) = 0;

protected:
    ~IEraseEvents() = default;
};

// Image-making progress, 0 to 100; the sender may be null.
struct IISOMakingEvents : IUnknown {
    virtual HRESULT OnISOProgress(IUnknown* sender, LONG percent) = 0;
    // The burn front end's name for it: (user value, percent).
    HRESULT OnProgress(LONG userValue, LONG percent) { return OnISOProgress(nullptr, percent); }

protected:
    ~IISOMakingEvents() = default;
};

// One drive of a back end. Out-strings are new BSTRs the caller frees.
struct IBurner : IUnknown {
    virtual HRESULT GetSupportedMedia(LONG* mask) = 0;
    virtual HRESULT GetBurnerFlags(LONG* flags) = 0;
    virtual HRESULT SetOption(LONG option) = 0;
    virtual HRESULT GetCloseMedia(VARIANT_BOOL* value) = 0;
    virtual HRESULT SetCloseMedia(VARIANT_BOOL value) = 0;
    virtual HRESULT GetAuxFlag(VARIANT_BOOL* value) = 0;
    virtual HRESULT SetAuxFlag(VARIANT_BOOL value) = 0;
    virtual HRESULT GetVolumeLabel(BSTR* label) = 0;
    virtual HRESULT SetVolumeLabel(BSTR label) = 0;
    virtual HRESULT GetFullErase(VARIANT_BOOL* value) = 0;
    virtual HRESULT SetFullErase(VARIANT_BOOL value) = 0;
    virtual HRESULT GetMediaKind(LONG* kind) = 0;
    virtual HRESULT SetBurnEvents(IBurnEvents* sink, LONG value) = 0;
    virtual HRESULT SetEraseEvents(IEraseEvents* sink, LONG value) = 0;
    virtual HRESULT SetISOMakingEvents(IISOMakingEvents* sink, LONG value) = 0;
    virtual HRESULT IsBlank(VARIANT_BOOL* blank) = 0;
    virtual HRESULT GetFreeSpace(ULONGLONG* bytes) = 0;
    virtual HRESULT GetTotalSpace(ULONGLONG* bytes) = 0;
    virtual HRESULT GetVendor(BSTR* vendor) = 0;
    virtual HRESULT GetProduct(BSTR* product) = 0;
    virtual HRESULT GetDrivePath(BSTR* path) = 0;
    virtual HRESULT Eject() = 0;
    virtual HRESULT Load() = 0;
    virtual HRESULT Lock() = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT EnableMcn() = 0;
    virtual HRESULT DisableMcn() = 0;
    virtual HRESULT WriteFolder(BSTR dvdFolder) = 0;
    virtual HRESULT WriteImage(BSTR isoFile) = 0;
    // The one call meant for another thread while a write runs.
    virtual HRESULT CancelWrite() = 0;
    virtual HRESULT Erase() = 0;
    virtual HRESULT MakeIsoFromFolder(BSTR dvdFolder, BSTR isoFile) = 0;

    // The burn front end's names for three of them.
    HRESULT GetPhysicalMediaType(LONG* kind) { return GetMediaKind(kind); }
    HRESULT GetProductId(BSTR* product) { return GetProduct(product); }
    HRESULT EraseMedia() { return Erase(); }

protected:
    ~IBurner() = default;
};

// One burning back end: "WinBurn", "StarBurn" or "Nero".
struct IBurnEngine : IUnknown {
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetAttributes(LONG* attributes) = 0;
    virtual HRESULT GetBurnerCount(LONG* count) = 0;
    virtual HRESULT GetBurner(LONG index, IBurner** burner) = 0;
    virtual HRESULT Reserved(LONG a, LONG b) = 0;

protected:
    ~IBurnEngine() = default;
};

struct IBurnEngineManager : IUnknown {
    // Probes the back ends (opening every drive); always S_OK.
    virtual HRESULT Initialize() = 0;
    // Drops every engine.
    virtual HRESULT ExitInitialize() = 0;
    virtual HRESULT GetEngineCount(LONG* count) = 0;
    virtual HRESULT GetEngine(LONG index, IBurnEngine** engine) = 0;
    virtual HRESULT GetEngineByType(LONG type, IBurnEngine** engine) = 0;

protected:
    ~IBurnEngineManager() = default;
};

struct IISOMaker : IUnknown {
    // Writes the ISO 9660 + UDF image of a DVD-Video folder; the sink may be null.
    virtual HRESULT MakeIso(BSTR dvdFolder, BSTR isoFile, BSTR volumeLabel, IISOMakingEvents* sink) = 0;

protected:
    ~IISOMaker() = default;
};
