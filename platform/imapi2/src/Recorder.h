// The recorder object, shared by the data writer and the eraser.
#pragma once

#include <memory>

#include "com/Server.h"
#include "imapi2/Imapi2.h"
#include "starburn/OpticalDrive.h"

namespace imapi2 {

class Recorder final : public com::Object<IDiscRecorder2> {
public:
    HRESULT InitializeDiscRecorder(BSTR uniqueId) override;
    HRESULT get_VendorId(BSTR* value) override;
    HRESULT get_ProductId(BSTR* value) override;
    HRESULT get_SupportedProfiles(std::vector<LONG>* profiles) override;
    HRESULT get_VolumePathNames(std::vector<std::u16string>* paths) override;
    HRESULT get_DeviceCanLoadMedia(VARIANT_BOOL* value) override;
    HRESULT EjectMedia() override;
    HRESULT CloseTray() override;
    HRESULT AcquireExclusiveAccess(VARIANT_BOOL force, BSTR clientName) override;
    HRESULT ReleaseExclusiveAccess() override;
    HRESULT DisableMcn() override;
    HRESULT EnableMcn() override;

    // Null until InitializeDiscRecorder succeeded.
    starburn::OpticalDrive* Drive() const { return m_drive.get(); }

protected:
    void* FindInterface(REFIID iid) override;

private:
    std::unique_ptr<starburn::OpticalDrive> m_drive;
};

// The recorder behind an interface made by CreateDiscRecorder2, or null.
Recorder* AsRecorder(IDiscRecorder2* recorder);

// IMAPI2's physical media type of an MMC profile (0 unknown).
IMAPI_MEDIA_PHYSICAL_TYPE PhysicalTypeOfProfile(int profile);

} // namespace imapi2
