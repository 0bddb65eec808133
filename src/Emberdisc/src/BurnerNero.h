// A recorder driven through the Nero library.
#pragma once

#include <atomic>
#include <string>

#include "BurnerBase.h"
#include "neroapi/NeroAPI.h"

namespace emberdisc {

class CBurnerNero : public CBurnerBase {
public:
    ~CBurnerNero() override;

    // Opens one device of the library's list (once); true when the burner
    // can write some kind of disc.
    bool Open(const NERO_SCSI_DEVICE_INFO& device);

    HRESULT GetSupportedMedia(LONG* mask) override;
    HRESULT GetMediaKind(LONG* kind) override;
    HRESULT IsBlank(VARIANT_BOOL* blank) override;
    HRESULT GetFreeSpace(ULONGLONG* bytes) override;
    HRESULT GetTotalSpace(ULONGLONG* bytes) override;
    HRESULT GetVendor(BSTR* vendor) override;
    HRESULT GetProduct(BSTR* product) override;
    HRESULT GetDrivePath(BSTR* path) override;
    HRESULT Eject() override;
    HRESULT Load() override;
    HRESULT Erase() override;
    HRESULT WriteFolder(BSTR dvdFolder) override;
    HRESULT WriteImage(BSTR isoFile) override;
    HRESULT CancelWrite() override;

private:
    static BOOL ProgressCallback(void* user, DWORD percent);
    static BOOL AbortedCallback(void* user);
    static void PhaseCallback(void* user, int phase, BOOL ok);
    static int DialogCallback(void* user, int dialogType, void* data);
    HRESULT Space(bool total, ULONGLONG* bytes);

    std::string m_driveName;
    std::string m_vendor;
    std::string m_product;
    NERO_DEVICEHANDLE m_device = nullptr;
    LONG m_supportedMedia = 0;
    DWORD m_writeSpeed = 0;
    std::atomic<LONG> m_abortFlag{0};
    NERO_USER_DIALOG m_dialog{};
};

// MediaKind of the library's current medium type.
LONG NeroMediumKind(DWORD mediumType);

} // namespace emberdisc
