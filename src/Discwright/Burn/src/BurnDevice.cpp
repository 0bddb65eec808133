/*
 * Talks to the burning server and turns its answers into drives, discs and a verdict on whether a
 * disc can take the project. LoadBurnServer has to fill BurnEngineMgr first; GetEngine then hands
 * out an engine, Enumerate makes a TDevice of each burner that engine delivers, and CheckDevice
 * judges the disc in one of them. A failed server call comes back as a neutral value (0, false, an
 * empty string or pointer), so callers cannot tell a failure from a missing drive or disc. Drives
 * are known by their path, which is how SwitchEngine finds the same drive in another engine.
 */
#include "Burn/BurnDevice.h"

#include "Project/LatchkitLib.h"
#include "Scrivel.h"
#include "base/Bstr.h"

namespace burn {

com::ComPtr<IBurnEngineManager> BurnEngineMgr;
TBurnDevice* BurnDevice = nullptr;
int SelectedBurnerIndex = 0;

namespace {

// The smallest disc taken for a DVD: anything below is a CD.
constexpr std::int64_t kDvdMinimumBytes = 1000000000;

// The unknown type is in this list because TDisc::MediaType answers it for a failed query too;
// such a disc then counts as not writable.
bool IsReadOnlyOrNone(LONG type)
{
    switch (type) {
    case MEDIA_TYPE_UNKNOWN:
    case MEDIA_TYPE_CDROM:
    case MEDIA_TYPE_DVDROM:
    case MEDIA_TYPE_HDDVDROM:
    case MEDIA_TYPE_BDROM: return true;
    default: return false;
    }
}

// Rewritable discs are left out on purpose of the check: with data on them they end as dcHasData
// in CheckDevice, not as dcClosedWithData.
bool IsWriteOnce(LONG type)
{
    switch (type) {
    case MEDIA_TYPE_CDR:
    case MEDIA_TYPE_DVDPLUSR:
    case MEDIA_TYPE_DVDPLUSR_DUALLAYER:
    case MEDIA_TYPE_DVDDASHR:
    case MEDIA_TYPE_DVDDASHR_DUALLAYER:
    case MEDIA_TYPE_BDR: return true;
    default: return false;
    }
}

} // namespace

// ---- TDisc ----

LONG TDisc::MediaType() const
{
    LONG type = MEDIA_TYPE_UNKNOWN;
    if (!m_device.Burner || FAILED(m_device.Burner->GetPhysicalMediaType(&type))) return MEDIA_TYPE_UNKNOWN;
    return type;
}

// The 0 of a failed query falls below kDvdMinimumBytes, so CheckDevice reports such a disc as
// dcNotDvd.
std::int64_t TDisc::DiscTotalSpace() const
{
    ULONGLONG bytes = 0;
    if (!m_device.Burner || FAILED(m_device.Burner->GetTotalSpace(&bytes))) return 0;
    return static_cast<std::int64_t>(bytes);
}

bool TDisc::IsWritable() const
{
    if (!m_device.Burner) return false;
    LONG mask = 0;
    const LONG type = MediaType();
    if (IsReadOnlyOrNone(type) || FAILED(m_device.Burner->GetSupportedMedia(&mask))) return false;
    // The mask holds one bit for each media type, at the position of the type's value: type 5 is
    // supported when bit 5 (0x20) is set. The & 31 keeps the shift within 32 bits.
    return (mask >> (type & 31)) & 1;
}

bool TDisc::HasData() const
{
    // Starts as blank, and a failed query gives false as well, so data is reported only when the
    // drive positively says that the disc is not blank.
    VARIANT_BOOL blank = VARIANT_TRUE;
    return m_device.Burner && SUCCEEDED(m_device.Burner->IsBlank(&blank)) && !blank;
}

bool TDisc::IsClosedWithData() const
{
    return IsWriteOnce(MediaType()) && HasData();
}

void TDisc::WaitLoad()
{
    m_load.Start();
    m_load.WaitPumping();
}

// ---- TDevice ----

TDevice::TDevice(const String& name, com::ComPtr<IBurner> burner) : Name(name), Burner(std::move(burner)) {}

void TDevice::Eject()
{
    if (Burner) Burner->Eject();
}

bool TDevice::HasMedia() const
{
    LONG type = MEDIA_TYPE_UNKNOWN;
    return Burner && SUCCEEDED(Burner->GetPhysicalMediaType(&type)) && type != MEDIA_TYPE_UNKNOWN;
}

String TDevice::ProductName() const
{
    base::Bstr product;
    if (!Burner || FAILED(Burner->GetProductId(product.Out()))) return {};
    return product.Str();
}

bool TDevice::BurnFolderToDisc(const String& sourceFolder, const String& volumeLabel)
{
    // The destructor writes the log line on each way out, also when the job throws.
    struct LogOnLeaving {
        ~LogOnLeaving() { KvLog(u"Function BurnFolderToDisc :finally"); }
    } logOnLeaving;
    FolderJob.Setup(sourceFolder, volumeLabel, Burner.Get());
    FolderJob.WaitPumping();
    KvLog(u"Function BurnFolderToDisc :After While");
    return FolderJob.Result();
}

// ---- The disc check ----

int CheckDevice(TDevice* device, std::int64_t needBytes)
{
    // The checks run from the coarsest to the finest and the first that applies is the answer. A
    // disc of 700,000,000 bytes for a project of 4,000,000,000 is therefore dcNotDvd and not
    // dcSpaceNotEnough.
    if (!device || !device->HasMedia()) {
        KvLog(u"CheckDevice Result is: no disc");
        return dcNoDisc;
    }
    const std::int64_t capacity = device->Disc.DiscTotalSpace();
    if (capacity < kDvdMinimumBytes) {
        KvLog(u"CheckDevice Result is: is not a DVD\u3000disc ");
        return dcNotDvd;
    }
    // A project exactly as large as the disc still passes.
    if (capacity < needBytes) {
        KvLogF(u"DiscTotalSpace is: %I64d", static_cast<long long>(capacity));
        KvLogF(u"GetNeedOutputSpace is: %I64d", static_cast<long long>(needBytes));
        KvLog(u"CheckDevice Result is: DiscTotalSpace<GetNeedOutputSpace");
        return dcSpaceNotEnough;
    }
    if (!device->Disc.IsWritable()) {
        KvLog(u"CheckDevice Result is: Disc Can not be written");
        return dcCannotWrite;
    }
    // Has to come before the plain HasData check, which is true for these discs as well and would
    // hide this answer.
    if (device->Disc.IsClosedWithData()) {
        KvLog(u"CheckDevice Result is: Disc Has Data");
        return dcClosedWithData;
    }
    if (device->Disc.HasData()) {
        KvLog(u"CheckDevice Result is: Disc Has Data");
        return dcHasData;
    }
    return dcReady;
}

// ---- TBurnDevice ----

String DrivePathOf(IBurner* burner)
{
    base::Bstr path;
    if (!burner || FAILED(burner->GetDrivePath(path.Out()))) return {};
    return path.Str();
}

// An empty path is turned away at the start: DrivePathOf also answers an empty string for a burner
// it cannot ask, and the two would match.
com::ComPtr<IBurner> FindBurnerByPath(IBurnEngine* engine, const String& path)
{
    LONG count = 0;
    if (!engine || path.empty() || FAILED(engine->GetBurnerCount(&count))) return {};
    for (LONG i = 0; i < count; ++i) {
        com::ComPtr<IBurner> burner;
        if (SUCCEEDED(engine->GetBurner(i, burner.Out())) && burner && DrivePathOf(burner.Get()) == path) return burner;
    }
    return {};
}

TBurnDevice::~TBurnDevice()
{
    // The devices hold burners, so they are let go before the engine. An exception must not leave
    // a destructor, hence the catch.
    try {
        Clear();
    } catch (...) {
    }
    CurrentEngine.Reset();
}

void TBurnDevice::Clear()
{
    while (!m_devices.empty()) {
        try {
            m_devices.pop_back();
        } catch (...) {
        }
    }
}

void TBurnDevice::Enumerate(IBurnEngine* engine)
{
    Clear();
    // A call that arrives while another is still listing adds nothing, so no drive is listed
    // twice.
    if (m_enumerating) return;
    m_enumerating = true;
    try {
        LONG count = 0;
        if (engine && SUCCEEDED(engine->GetBurnerCount(&count))) {
            for (LONG i = 0; i < count; ++i) {
                com::ComPtr<IBurner> burner;
                // A burner that cannot be fetched is skipped, so places in the list can differ
                // from the engine's indexes: if burner 1 of 0 to 2 fails, Devices(1) is the
                // engine's burner 2, while GetBurner(1) still asks for burner 1.
                if (FAILED(engine->GetBurner(i, burner.Out())) || !burner) continue;
                const String name = DrivePathOf(burner.Get());
                KvLogF(u"BurnerName -> %s", name.c_str());
                m_devices.push_back(std::make_unique<TDevice>(name, std::move(burner)));
            }
        }
    } catch (...) {
        // Without this reset a single exception would keep later calls from listing anything.
        m_enumerating = false;
        throw;
    }
    m_enumerating = false;
}

TDevice* TBurnDevice::Devices(int index) const
{
    return index >= 0 && index < Count() ? m_devices[index].get() : nullptr;
}

TDevice* TBurnDevice::FindDevice(const String& name) const
{
    for (const auto& device : m_devices)
        if (device->Name == name) return device.get();
    return nullptr;
}

int TBurnDevice::EngineCount() const
{
    LONG count = 0;
    if (!BurnEngineMgr || FAILED(BurnEngineMgr->GetEngineCount(&count))) return 0;
    return count;
}

com::ComPtr<IBurnEngine> TBurnDevice::GetEngine(int index) const
{
    com::ComPtr<IBurnEngine> engine;
    if (!BurnEngineMgr || FAILED(BurnEngineMgr->GetEngine(index, engine.Out()))) return {};
    return engine;
}

com::ComPtr<IBurner> TBurnDevice::GetBurner(int index) const
{
    com::ComPtr<IBurner> burner;
    if (!CurrentEngine || FAILED(CurrentEngine->GetBurner(index, burner.Out()))) return {};
    return burner;
}

// Nothing changes unless the other engine has a burner with the device's path; an index without an
// engine ends in the same false. Engine, index and burner are then replaced together, so that they
// belong to each other.
bool TBurnDevice::SwitchEngine(int index, TDevice& device)
{
    com::ComPtr<IBurnEngine> engine = GetEngine(index);
    com::ComPtr<IBurner> burner = FindBurnerByPath(engine.Get(), device.Name);
    if (!burner) return false;
    CurrentEngine = engine;
    CurrentEngineIndex = index;
    device.Burner = burner;
    return true;
}

// ---- The server ----

bool LoadBurnServer(const String& moduleName)
{
    BurnEngineMgr.Reset();
    // A call that reports success but delivers no object counts as a failure too.
    if (FAILED(
            project::CreateProgramObject(moduleName, CLSID_KvBurn, IID_IBurnEngineManager, BurnEngineMgr.OutVoid())) ||
        !BurnEngineMgr) {
        BurnEngineMgr.Reset();
        return false;
    }
    return SUCCEEDED(BurnEngineMgr->Initialize());
}

void ReleaseBurnServer()
{
    BurnEngineMgr.Reset();
}

} // namespace burn
