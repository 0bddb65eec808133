/*
 * Lists the optical drives of the machine and implements the recorder object that opens one of
 * them and passes property, tray and lock calls on to it. A client takes an id from
 * DiscMaster::get_Item and gives it to Recorder::InitializeDiscRecorder. Until that has succeeded
 * m_drive is null, and the calls that need a drive return E_IMAPI_RECORDER_NOT_INITIALIZED. The
 * two functions at the end hand out these classes through their interfaces.
 */
#include "Recorder.h"

#include <fstream>
#include <sstream>

#include "base/WString.h"

namespace imapi2 {
namespace {

// The addresses are read once, in the constructor, so count and indexes agree for the life of the
// object. A drive that appears later is seen only by a new master.
class DiscMaster final : public com::Object<IDiscMaster2> {
public:
    DiscMaster() : m_addresses(starburn::ListDriveAddresses()) {}
    HRESULT get_Count(LONG* count) override
    {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(m_addresses.size());
        return S_OK;
    }
    HRESULT get_Item(LONG index, BSTR* uniqueId) override
    {
        if (!uniqueId) return E_POINTER;
        // The negative test must come first: cast to size_t, -1 would become a huge number.
        if (index < 0 || static_cast<size_t>(index) >= m_addresses.size()) return E_INVALIDARG;
        *uniqueId = base::AllocBstr(base::Utf8ToUtf16(m_addresses[static_cast<size_t>(index)]));
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IDiscMaster2 ? static_cast<IDiscMaster2*>(this) : nullptr;
    }

private:
    std::vector<std::string> m_addresses;
};

// Turns a failed allocation, seen as a null BSTR, into E_OUTOFMEMORY for the string getters of the
// recorder.
HRESULT OutText(const std::string& text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = base::AllocBstr(base::Utf8ToUtf16(text));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Folders the device is mounted on, from the kernel's mount table.
std::vector<std::string> MountPointsOf(const std::string& device)
{
    std::vector<std::string> out;
    // If the table cannot be opened, the loop below does not run and the result is empty.
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string dev, dir;
        // For a line "/dev/sr0 /media/cd iso9660 ro 0 0" dev is "/dev/sr0" and dir "/media/cd".
        // The device must match as exact text, and one device can yield several folders.
        if (fields >> dev >> dir && dev == device) out.push_back(dir);
    }
    return out;
}

} // namespace

// Several profiles can share one type (0x13 and 0x14 both give 10), so the profile cannot be
// recovered from the result.
IMAPI_MEDIA_PHYSICAL_TYPE PhysicalTypeOfProfile(int profile)
{
    switch (profile) {
    case 0x08: return 1;
    case 0x09: return 2;
    case 0x0A: return 3;
    case 0x10: return 4;
    case 0x12: return 5;
    case 0x1B: return 6;
    case 0x1A: return 7;
    case 0x2B: return 8;
    case 0x11: return 9;
    case 0x13:
    case 0x14: return 10;
    case 0x15:
    case 0x16: return 11;
    case 0x2A: return 13;
    case 0x50: return 14;
    case 0x51: return 15;
    case 0x52: return 16;
    case 0x40: return 17;
    case 0x41:
    case 0x42: return 18;
    case 0x43: return 19;
    default: return 0;
    }
}

Recorder* AsRecorder(IDiscRecorder2* recorder)
{
    // The cast gives null for a null pointer and for another implementation of the interface. No
    // reference is added, so the caller's interface must outlive the result.
    return dynamic_cast<Recorder*>(recorder);
}

void* Recorder::FindInterface(REFIID iid)
{
    return iid == IID_IDiscRecorder2 ? static_cast<IDiscRecorder2*>(this) : nullptr;
}

HRESULT Recorder::InitializeDiscRecorder(BSTR uniqueId)
{
    if (!uniqueId || !*uniqueId) return E_INVALIDARG;
    std::string error;
    // Opened into a local first: when this fails, a drive from an earlier successful call stays in
    // m_drive.
    auto drive = starburn::OpticalDrive::Open(base::Utf16ToUtf8(base::View(uniqueId)), &error);
    if (!drive) return E_INVALIDARG;
    m_drive = std::move(drive);
    return S_OK;
}

HRESULT Recorder::get_VendorId(BSTR* value)
{
    if (!m_drive) return E_IMAPI_RECORDER_NOT_INITIALIZED;
    return OutText(m_drive->Vendor(), value);
}

HRESULT Recorder::get_ProductId(BSTR* value)
{
    if (!m_drive) return E_IMAPI_RECORDER_NOT_INITIALIZED;
    return OutText(m_drive->Product(), value);
}

HRESULT Recorder::get_SupportedProfiles(std::vector<LONG>* profiles)
{
    if (!profiles) return E_POINTER;
    if (!m_drive) return E_IMAPI_RECORDER_NOT_INITIALIZED;
    // Cleared only after both checks, so a failing call leaves the caller's vector as it was.
    profiles->clear();
    for (int p : m_drive->SupportedProfiles()) profiles->push_back(p);
    return S_OK;
}

HRESULT Recorder::get_VolumePathNames(std::vector<std::u16string>* paths)
{
    if (!paths) return E_POINTER;
    if (!m_drive) return E_IMAPI_RECORDER_NOT_INITIALIZED;
    paths->clear();
    // The drive's own address comes first, then the mount folders; a pseudo drive reports its
    // address alone.
    paths->push_back(base::Utf8ToUtf16(m_drive->Address()));
    if (!m_drive->IsPseudo()) {
        for (const auto& dir : MountPointsOf(m_drive->Address())) paths->push_back(base::Utf8ToUtf16(dir));
    }
    return S_OK;
}

HRESULT Recorder::get_DeviceCanLoadMedia(VARIANT_BOOL* value)
{
    if (!value) return E_POINTER;
    if (!m_drive) return E_IMAPI_RECORDER_NOT_INITIALIZED;
    *value = m_drive->CanLoad() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT Recorder::EjectMedia()
{
    if (!m_drive) return E_IMAPI_RECORDER_NOT_INITIALIZED;
    // Tested before ejecting, so that a locked drive gets its own code instead of the general
    // E_FAIL.
    if (m_drive->Locked()) return E_IMAPI_RECORDER_LOCKED;
    return m_drive->Eject(nullptr) ? S_OK : E_FAIL;
}

HRESULT Recorder::CloseTray()
{
    if (!m_drive) return E_IMAPI_RECORDER_NOT_INITIALIZED;
    return m_drive->Load(nullptr) ? S_OK : E_FAIL;
}

HRESULT Recorder::AcquireExclusiveAccess(VARIANT_BOOL, BSTR clientName)
{
    // The name is only checked for null, not stored, and the force flag is ignored.
    if (!clientName) return E_INVALIDARG;
    if (!m_drive) return E_IMAPI_RECORDER_NOT_INITIALIZED;
    return m_drive->SetLocked(true) ? S_OK : E_FAIL;
}

HRESULT Recorder::ReleaseExclusiveAccess()
{
    if (!m_drive) return E_IMAPI_RECORDER_NOT_INITIALIZED;
    return m_drive->SetLocked(false) ? S_OK : E_FAIL;
}

// The kernel reports disc changes to whoever listens; there is no per-drive
// notification to switch here, so both calls only check the recorder.
HRESULT Recorder::DisableMcn()
{
    return m_drive ? S_OK : E_IMAPI_RECORDER_NOT_INITIALIZED;
}
HRESULT Recorder::EnableMcn()
{
    return m_drive ? S_OK : E_IMAPI_RECORDER_NOT_INITIALIZED;
}

} // namespace imapi2

HRESULT CreateDiscMaster2(IDiscMaster2** out)
{
    return com::CreateObject<imapi2::DiscMaster>(IID_IDiscMaster2, reinterpret_cast<void**>(out));
}

HRESULT CreateDiscRecorder2(IDiscRecorder2** out)
{
    return com::CreateObject<imapi2::Recorder>(IID_IDiscRecorder2, reinterpret_cast<void**>(out));
}
