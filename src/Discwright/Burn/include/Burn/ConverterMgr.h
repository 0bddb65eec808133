// The program's side of the DVD output server (Pressmark.h): one object
// holding the server's IPressmark, through which the burn settings page, the
// burn dialog and the main window's capacity bar start, watch, pause and stop
// the build of the DVD folder. Server failures are answered, never raised:
// each operation says whether the server's result was a success, and an
// object whose server could not be loaded answers false and 0 to everything.
#pragma once

#include <cstdint>

#include "LxControls/LxBase.h"
#include "Pressmark.h"
#include "com/ComPtr.h"

namespace burn {

using lx::String;

// A limit of the disc the project passes (Pressmark.h, IPressmarkLimits).
struct TDiscLimit {
    int Limit = DVDLIMIT_NONE;
    int Title = -1; // from 0; -1 for the whole disc
    std::int64_t Needed = 0;
    std::int64_t Allowed = 0;
};

class TConverterMgr {
public:
    // Loads the server from the program folder; a module that is missing or
    // refuses the object leaves the manager empty.
    explicit TConverterMgr(const String& moduleName = u"Pressmark.dll");
    // Over a server object at hand.
    explicit TConverterMgr(com::ComPtr<IPressmark> server) : m_server(std::move(server)) {}
    ~TConverterMgr();
    TConverterMgr(const TConverterMgr&) = delete;
    TConverterMgr& operator=(const TConverterMgr&) = delete;

    bool IsLoaded() const { return static_cast<bool>(m_server); }

    // The media source manager, the menu model and the project option.
    bool Initialize(IUnknown* wellspring, IUnknown* menuMgr, IUnknown* projectOption);
    bool Start(const String& tempFolder, const String& dvdFolder);
    bool Stop();
    bool Pause();
    bool Resume();
    // Step, step and total progress in 1/10000 and the file in work; the
    // values are left as they are when the call fails.
    bool GetOutputProc(PressmarkStep& step, int& stepProgress, int& totalProgress, String& fileName);
    // Bytes of the titles, slideshows and menus together; 0 when the server
    // cannot tell.
    std::int64_t GetTotalOutputSpace();
    // The first limit of the disc the initialised project passes; false when
    // the server cannot tell (the build's start then checks).
    bool CheckLimits(TDiscLimit& limit);

private:
    com::ComPtr<IPressmark> m_server;
};

// Created and freed by the main window with its other managers.
extern TConverterMgr* ConvMgr;

} // namespace burn
