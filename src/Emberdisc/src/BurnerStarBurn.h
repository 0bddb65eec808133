// A drive driven through the StarBurn kit.
#pragma once

#include <string>

#include "BurnerBase.h"

namespace emberdisc {

class CBurnerStarBurn : public CBurnerBase {
public:
    ~CBurnerStarBurn() override;

    // The drive's address; an empty name leaves the burner unable to open.
    void SetDriveName(const std::string& name) { m_driveName = name; }
    bool Init() override;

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
    HRESULT Lock() override;
    HRESULT Unlock() override;
    HRESULT Erase() override;
    HRESULT CancelWrite() override;
    HRESULT WriteFolder(BSTR dvdFolder) override;
    HRESULT WriteImage(BSTR isoFile) override;

    // The kit's callback for every StarBurn burner; the context is the burner.
    static void KitCallback(ULONG number, void* context, void* special1, void* special2);

private:
    bool Prepare(bool forFolder);
    bool WriteTree(const std::string& source, std::string& label);

    std::string m_driveName;
    std::string m_vendor;
    std::string m_product;
    void* m_grabber = nullptr;
};

// The MediaKind name ("MEDIA_TYPE_DVDPLUSRW") of a kind.
const char16_t* MediaKindName(LONG kind);

} // namespace emberdisc
