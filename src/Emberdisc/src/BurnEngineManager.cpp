/*
 * Keeps the list of usable burning back ends and hands them out by position or by type. Initialize
 * fills the list by probing each candidate; before that the count is zero and both lookups fail.
 * ExitInitialize empties it, and the destructor goes through the same call. Image making is passed
 * straight on and does not touch the list, so it needs no Initialize.
 */
#include "BurnEngineManager.h"

#include "IsoMaking.h"
#include "Scrivel.h"
#include "base/WString.h"

namespace emberdisc {
namespace {

// Brings the three engine types to their common base so that they fit in one candidate table.
template <typename T>
com::ComPtr<CBurnEngineBase> Upcast(const com::ComPtr<T>& engine)
{
    return com::ComPtr<CBurnEngineBase>(engine.Get());
}

} // namespace

CBurnEngineManager::CBurnEngineManager()
{
    KvLog(u"[Emberdisc]Create burn manger.");
}

CBurnEngineManager::~CBurnEngineManager()
{
    ExitInitialize();
    KvLog(u"[Emberdisc]Destroy burn manger.");
}

HRESULT CBurnEngineManager::Create(IUnknown* outer, REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return iid == IID_IUnknown ? CLASS_E_NOAGGREGATION : E_NOINTERFACE;
    return com::CreateObject<CBurnEngineManager>(iid, ppv);
}

void* CBurnEngineManager::FindInterface(REFIID iid)
{
    // The casts matter because the two interfaces are separate bases at different addresses, and a
    // void pointer cannot be adjusted afterwards.
    if (iid == IID_IBurnEngineManager) return static_cast<IBurnEngineManager*>(this);
    if (iid == IID_IISOMaker) return static_cast<IISOMaker*>(this);
    return nullptr;
}

HRESULT CBurnEngineManager::Initialize()
{
    KvLog(u"[Emberdisc]Check burner engine...");
    // Without this a second Initialize would append the same back ends again.
    if (!m_engines.empty()) ExitInitialize();
    struct Candidate {
        com::ComPtr<CBurnEngineBase> engine;
        const WCHAR* found;
        const WCHAR* notFound;
    };
    // Table order decides the engine indexes, and a failed candidate leaves no gap: if the first
    // is not found, StarBurn gets index 0.
    Candidate candidates[] = {
        {Upcast(com::MakeObject<CBurnEngineIMAPIv2>()), u"[Emberdisc]Found IMAPIv2 burn engine",
         u"[Emberdisc]Not found IMAPIv2 burn engine"},
        {Upcast(com::MakeObject<CBurnEngineStarBurn>()), u"[Emberdisc]Found StarBurn burn engine",
         u"[Emberdisc]Not found StarBurn burn engine"},
        {Upcast(com::MakeObject<CBurnEngineNero>(DefaultNeroLibraryPath())), u"[Emberdisc]Found Nero burn engine",
         u"[Emberdisc]Not found Nero burn engine"},
    };
    for (auto& c : candidates) {
        if (c.engine && c.engine->Probe()) {
            m_engines.push_back(std::move(c.engine));
            KvLog(c.found);
        } else {
            // Drops the failed engine at once instead of when the table goes out of scope.
            c.engine.Reset();
            KvLog(c.notFound);
        }
    }
    return S_OK;
}

HRESULT CBurnEngineManager::ExitInitialize()
{
    m_engines.clear();
    KvLog(u"CBurnEngineManager::ExitInitialize");
    return S_OK;
}

HRESULT CBurnEngineManager::GetEngineCount(LONG* count)
{
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(m_engines.size());
    return S_OK;
}

HRESULT CBurnEngineManager::GetEngine(LONG index, IBurnEngine** engine)
{
    if (!engine) return E_POINTER;
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295.
    if (static_cast<ULONG>(index) >= m_engines.size()) return E_OUTOFMEMORY;
    return m_engines[static_cast<size_t>(index)]->QueryInterface(IID_IBurnEngine, reinterpret_cast<void**>(engine));
}

HRESULT CBurnEngineManager::GetEngineByType(LONG type, IBurnEngine** engine)
{
    if (!engine) return E_POINTER;
    *engine = nullptr;
    // These names must match the ones the engine constructors pass to CBurnEngineBase, since the
    // search below compares text.
    const char16_t* wanted = type == BURN_ENGINE_WINBURN    ? u"WinBurn"
                             : type == BURN_ENGINE_STARBURN ? u"StarBurn"
                             : type == BURN_ENGINE_NERO     ? u"Nero"
                                                            : nullptr;
    if (!wanted) return E_FAIL;
    for (auto& e : m_engines) {
        base::Bstr name;
        if (SUCCEEDED(e->GetName(name.Out())) && name.View() == wanted) {
            return e->QueryInterface(IID_IBurnEngine, reinterpret_cast<void**>(engine));
        }
    }
    // A known type whose engine failed its probe ends here, with the same result as an unknown
    // type.
    return E_FAIL;
}

HRESULT CBurnEngineManager::MakeIso(BSTR dvdFolder, BSTR isoFile, BSTR volumeLabel, IISOMakingEvents* sink)
{
    return MakeIsoImage(IsoCaller::Manager, dvdFolder, isoFile, volumeLabel, sink);
}

} // namespace emberdisc
