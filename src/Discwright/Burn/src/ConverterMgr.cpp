/*
 * Wraps the converter's COM server, turning its HRESULTs into bools and its BSTRs into String. The
 * constructor creates the server, Initialize hands it its sources, and Start, Pause, Resume and
 * Stop steer it while GetOutputProc is polled. Without a server the calls fail quietly.
 */
#include "Burn/ConverterMgr.h"

#include "Project/LatchkitLib.h"
#include "Scrivel.h"
#include "base/Bstr.h"

namespace burn {

TConverterMgr* ConvMgr = nullptr;

TConverterMgr::TConverterMgr(const String& moduleName)
{
    // A failed creation does not throw; it leaves m_server empty, which the methods test before
    // use.
    if (FAILED(project::CreateProgramObject(moduleName, CLSID_PressmarkObj, IID_IPressmark, m_server.OutVoid())))
        m_server.Reset();
}

TConverterMgr::~TConverterMgr() = default;

bool TConverterMgr::Initialize(IUnknown* wellspring, IUnknown* menuMgr, IUnknown* projectOption)
{
    return m_server && SUCCEEDED(m_server->Initialize(wellspring, menuMgr, projectOption));
}

bool TConverterMgr::Start(const String& tempFolder, const String& dvdFolder)
{
    if (!m_server) return false;
    base::Bstr temp(tempFolder), dvd(dvdFolder);
    return SUCCEEDED(m_server->Start(temp.Get(), dvd.Get()));
}

bool TConverterMgr::Stop()
{
    return m_server && SUCCEEDED(m_server->Stop());
}
bool TConverterMgr::Pause()
{
    return m_server && SUCCEEDED(m_server->Pause());
}
bool TConverterMgr::Resume()
{
    return m_server && SUCCEEDED(m_server->Resume());
}

bool TConverterMgr::GetOutputProc(PressmarkStep& step, int& stepProgress, int& totalProgress, String& fileName)
{
    if (!m_server) return false;
    // Collected in locals first, so the caller's variables stay unchanged when the query fails.
    PressmarkStep s = DVDOS_NONE;
    INT stepValue = 0, totalValue = 0;
    base::Bstr name;
    if (FAILED(m_server->GetOutputProc(&s, &stepValue, &totalValue, name.Out()))) return false;
    step = s;
    stepProgress = stepValue;
    totalProgress = totalValue;
    fileName = name.Str();
    return true;
}

std::int64_t TConverterMgr::GetTotalOutputSpace()
{
    LONGLONG video = 0, slideshow = 0, menu = 0;
    // A failure also gives 0, so 0 does not prove that the output is empty.
    if (!m_server || FAILED(m_server->GetOutputSpaceEx(&video, &slideshow, &menu))) return 0;
    return video + slideshow + menu;
}

// True means the query worked, not that the disc fits: the finding is in limit, which stays
// untouched on failure.
bool TConverterMgr::CheckLimits(TDiscLimit& limit)
{
    com::ComPtr<IPressmarkLimits> limits;
    INT kind = DVDLIMIT_NONE, title = -1;
    LONGLONG needed = 0, allowed = 0;
    if (!m_server || FAILED(m_server->QueryInterface(IID_IPressmarkLimits, limits.OutVoid())) ||
        FAILED(limits->CheckLimits(&kind, &title, &needed, &allowed)))
        return false;
    limit = TDiscLimit{kind, title, needed, allowed};
    return true;
}

} // namespace burn
