/*
 * Finds the drives of three burning back ends and wraps each usable one in a burner object. Probe
 * fills m_burners, and the shared base methods then report the count and hand burners out by
 * index. The IMAPI2 engine differs in building a new burner for each GetBurner call. The Nero
 * engines also share one loaded library, counted in g_neroEngines, which is closed when the last
 * connected engine is destroyed.
 */
#include "BurnEngines.h"

#include "BurnerIMAPIv2.h"
#include "BurnerNero.h"
#include "BurnerStarBurn.h"
#include "Scrivel.h"
#include "base/Path.h"
#include "neroapi/NeroAPI.h"
#include "starburn/OpticalDrive.h"

namespace emberdisc {

HRESULT CBurnEngineBase::GetName(BSTR* name)
{
    if (!name) return E_POINTER;
    *name = m_name.Copy();
    return S_OK;
}

HRESULT CBurnEngineBase::GetAttributes(LONG* attributes)
{
    if (!attributes) return E_POINTER;
    *attributes = m_attributes;
    return S_OK;
}

HRESULT CBurnEngineBase::GetBurnerCount(LONG* count)
{
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(m_burners.size());
    return S_OK;
}

HRESULT CBurnEngineBase::GetBurner(LONG index, IBurner** burner)
{
    if (!burner) return E_POINTER;
    // A negative index turns into a huge unsigned value and fails the same test as one past the
    // end.
    if (static_cast<ULONG>(index) >= m_burners.size()) return E_OUTOFMEMORY;
    return m_burners[static_cast<size_t>(index)]->QueryInterface(IID_IBurner, reinterpret_cast<void**>(burner));
}

// IMAPI2 ----------------------------------------------------------------

namespace {
constexpr const WCHAR* kImapiUnit = u".\\BurnEngineIMAPIv2";
constexpr const WCHAR* kNeroUnit = u".\\BurnEngineNero";
} // namespace

CBurnEngineIMAPIv2::CBurnEngineIMAPIv2() : CBurnEngineBase(u"WinBurn")
{
    m_attributes = 31;
}

// A drive that fails at some step is logged or passed over and the search goes on. Only a missing
// disc master, an unreadable count or an empty result makes the engine unusable.
bool CBurnEngineIMAPIv2::Probe()
{
    com::ComPtr<IDiscMaster2> master;
    if (FAILED(CreateDiscMaster2(master.Out()))) {
        KvLogF(u"[%s, %d] Failed to create IDiscMaster2 interface", kImapiUnit, __LINE__);
        return false;
    }
    LONG count = 0;
    if (FAILED(master->get_Count(&count))) {
        KvLogF(u"[%s, %d] Failed to get_Count of DiscMaster", kImapiUnit, __LINE__);
        return false;
    }
    for (LONG index = 0; index < count; ++index) {
        base::Bstr id;
        com::ComPtr<IDiscRecorder2> recorder;
        if (FAILED(master->get_Item(index, id.Out())) || FAILED(CreateDiscRecorder2(recorder.Out())) ||
            FAILED(recorder->InitializeDiscRecorder(id.Get()))) {
            KvLogF(u"[%s, %d] Failed to get IDiscRecorder2", kImapiUnit, __LINE__);
            continue;
        }
        // This writer only tests that the recorder can be attached to a data format. It is
        // released at the end of the pass, and the burner is given just the index.
        com::ComPtr<IDiscFormat2Data> writer;
        if (FAILED(CreateDiscFormat2Data(writer.Out()))) {
            KvLogF(u"[%s, %d] Failed to create IDiscFormat2Data interface", kImapiUnit, __LINE__);
            continue;
        }
        if (FAILED(writer->put_Recorder(recorder.Get()))) {
            KvLogF(u"[%s, %d] put_Recorder is failed", kImapiUnit, __LINE__);
            continue;
        }
        auto burner = com::MakeObject<CBurnerIMAPIv2>();
        // Stores the position in the disc master's list, which can differ from the position in
        // m_burners. If recorder 0 is skipped, recorder 1 becomes burner 0 and still remembers
        // index 1.
        burner->SetRecorderIndex(index);
        if (!burner->Init()) continue;
        base::Bstr path;
        burner->GetDrivePath(path.Out());
        KvLogF(u"[%s, %d] WinBurn found device", kImapiUnit, __LINE__);
        m_burners.push_back(com::ComPtr<CBurnerBase>(burner.Get()));
    }
    return !m_burners.empty();
}

HRESULT CBurnEngineIMAPIv2::GetBurner(LONG index, IBurner** burner)
{
    if (!burner) return E_POINTER;
    if (static_cast<ULONG>(index) >= m_burners.size()) return E_OUTOFMEMORY;
    // The downcast holds because Probe of this class puts nothing but CBurnerIMAPIv2 objects in
    // the list.
    auto kept = static_cast<CBurnerIMAPIv2*>(m_burners[static_cast<size_t>(index)].Get());
    auto fresh = com::MakeObject<CBurnerIMAPIv2>();
    fresh->SetRecorderIndex(kept->RecorderIndex());
    // Init runs again for the new object, so a drive that passed during Probe can still fail here.
    if (!fresh->Init()) {
        KvLogF(u"[%s, %d] Get win burn failed!", kImapiUnit, __LINE__);
        return E_FAIL;
    }
    return fresh->QueryInterface(IID_IBurner, reinterpret_cast<void**>(burner));
}

// StarBurn --------------------------------------------------------------

bool CBurnEngineStarBurn::Probe()
{
    // Starting from an empty list keeps a repeated probe from adding the same drives twice.
    m_burners.clear();
    for (const std::string& address : starburn::ListDriveAddresses()) {
        auto burner = com::MakeObject<CBurnerStarBurn>();
        burner->SetDriveName(address);
        if (!burner->Init()) continue;
        base::Bstr vendor, product, path;
        burner->GetVendor(vendor.Out());
        burner->GetProduct(product.Out());
        burner->GetDrivePath(path.Out());
        LONG mask = 0;
        // A drive that reports no writable media has a zero mask and is left out.
        if (SUCCEEDED(burner->GetSupportedMedia(&mask)) && mask != 0) {
            m_burners.push_back(com::ComPtr<CBurnerBase>(burner.Get()));
        }
    }
    // True even when no drive was kept, so this engine is listed with a burner count of zero.
    return true;
}

// Nero ------------------------------------------------------------------

namespace {
// Engines sharing the one loaded library; the last one unloads it.
int g_neroEngines = 0;
} // namespace

std::string DefaultNeroLibraryPath()
{
    return base::ProgramFilePath("NeroAPI.so");
}

CBurnEngineNero::CBurnEngineNero(std::string libraryPath)
    : CBurnEngineBase(u"Nero"), m_libraryPath(std::move(libraryPath))
{
}

CBurnEngineNero::~CBurnEngineNero()
{
    // Releases the list's burners while the library is still loaded. Left to the member's own
    // destructor, they would go only after this body, past NeroDone.
    m_burners.clear();
    if (!m_connected) return;
    // With two connected engines the first destructor lowers the count to 1 and leaves the library
    // alone; the second reaches 0 and closes it.
    if (--g_neroEngines == 0) {
        NeroClearErrors();
        NeroDone();
        NeroAPIGlueDone();
    }
}

bool CBurnEngineNero::Probe()
{
    if (!m_connected) {
        // Only the first engine loads the library. If that fails, m_connected stays false and the
        // destructor leaves the count and the library untouched.
        if (g_neroEngines == 0 && !NeroAPIGlueConnect(m_libraryPath.c_str())) return false;
        m_connected = true;
        // Counted before the version and NeroInit checks, so that an engine failing those still
        // gives up its share when destroyed.
        ++g_neroEngines;
    }
    WORD major = 0, minor = 0, release = 0, build = 0;
    if (!NeroGetAPIVersionEx(&major, &minor, &release, &build, nullptr)) {
        KvLogF(u"[%s, %d] Could not get NeroAPI version number", kNeroUnit, __LINE__);
        return false;
    }
    NERO_SETTINGS settings{};
    settings.nstNeroFilesPath = "NeroFiles";
    settings.nstLanguageFile = "Nero.txt";
    if (NeroInit(&settings, nullptr) != 0) return false;
    NERO_SCSI_DEVICE_INFOS* devices = NeroGetAvailableDrivesEx(0xC001C, nullptr);
    if (!devices) {
        KvLogF(u"[%s, %d] NeroGetAvailableDrives() returned no available devices.", kNeroUnit, __LINE__);
        return false;
    }
    for (DWORD i = 0; i < devices->nsdisNumDevInfos; ++i) {
        const NERO_SCSI_DEVICE_INFO& device = devices->nsdisDevInfos[i];
        // Keeps only devices of the WORM type that have a drive letter.
        if (device.nsdiDevType != NEA_SCSI_DEVTYPE_WORM || device.nsdiDriveLetter == 0) continue;
        auto burner = com::MakeObject<CBurnerNero>();
        if (burner->Open(device)) {
            base::Bstr path;
            burner->GetDrivePath(path.Out());
            m_burners.push_back(com::ComPtr<CBurnerBase>(burner.Get()));
        } else {
            KvLogF(u"[%s, %d] Nero not found device", kNeroUnit, __LINE__);
        }
    }
    // The library allocated this list, so it has to be given back through the library's own
    // function, after the last use of its entries.
    NeroFreeMem(devices);
    // Reached whenever the library returned a device list, even if no burner could be opened.
    return true;
}

} // namespace emberdisc
