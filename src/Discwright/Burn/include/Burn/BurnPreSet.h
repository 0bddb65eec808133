// The burn settings page, the last workflow step of the main window: the
// outputs of the project (discs from a burner, an ISO image, a DVD-Video
// folder), the disc label, the project's TV standard, play mode and picture
// aspect; its burn button checks the sources, the free space and the disc,
// fills the burn parameters and runs the burn dialog, then the completion
// dialog and, when asked for, the shutdown countdown.
//
// The burner choice is kept by device path: the list of devices is made
// afresh whenever an engine is chosen, and the page looks the path up in the
// live list each time it needs the device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Burn/BurnRun.h"
#include "Burn/Shutdown.h"
#include "Shell/MainWindow.h"

namespace burn {

inline constexpr UINT WM_BURNPRESET_SHOWN = 2924;

// What the page and the completion dialog ask of the open project; the main
// window answers from the project's managers.
class IBurnProject {
public:
    virtual ~IBurnProject() = default;
    // Top-level sources; -1 when the media source manager cannot tell.
    virtual int SourceCount() = 0;
    // The media source manager, the menu model and the project option as the
    // DVD output server takes them; null when there is none.
    virtual IUnknown* Sources() = 0;
    virtual IUnknown* Menus() = 0;
    virtual IUnknown* Option() = 0;
    // 1 NTSC, 2 PAL; 0 play all from the menu, 1 title to title, 2 title
    // back to the menu; 0 is 4:3, 1 is 16:9. -1 when it cannot be read.
    virtual int VideoStandard() = 0;
    virtual int PlayMode() = 0;
    virtual int Aspect() = 0;
    virtual String VolumeLabel() = 0;
    virtual void SetVolumeLabel(const String& label) = 0;
    // The main window's New Project and Save Project.
    virtual void NewProject() = 0;
    virtual void SaveProject() = 0;
};

// A project with nothing in it, for the burn forms made without one (the
// language and form template generator, the forms' own checks).
class TNoBurnProject final : public IBurnProject {
public:
    int SourceCount() override { return 0; }
    IUnknown* Sources() override { return nullptr; }
    IUnknown* Menus() override { return nullptr; }
    IUnknown* Option() override { return nullptr; }
    int VideoStandard() override { return -1; }
    int PlayMode() override { return -1; }
    int Aspect() override { return -1; }
    String VolumeLabel() override { return {}; }
    void SetVolumeLabel(const String&) override {}
    void NewProject() override {}
    void SaveProject() override {}
};

// ---- The space check ----

// One place the build writes to: the bytes free on its file system and the
// bytes it needs there. Places with the same FileSystem share their free bytes.
struct TSpace {
    String Path;
    std::int64_t Free = 0;
    std::int64_t Need = 0;
    std::uint64_t FileSystem = 0;
    bool Enough = true;
};

struct TSpaceCheck {
    TSpace Temp, Folder, ISO;
};

// Marks each place that has too little room for what the outputs put on it
// (the DVD folder is built in the temporary folder when it is not kept, and
// the work files need more than the output beside them). True when every
// place has room.
bool CheckSpaces(TSpaceCheck& check, bool dvdFolder, bool iso);

// The free bytes and the file system of the place that holds `path` (its
// nearest existing folder); Free is -1 when it cannot be asked.
TSpace SpaceAt(const String& path, std::int64_t need);

// "YYYY-MM-DD-HHMMSS" of now: the name of each new output.
String TimeStampName();
// The disc label a project starts with, in the program's language.
String DefaultDiscLabel();

// ---- The page ----

class TFrmBurnPreSet;

// Made once by the main window, hidden and shown with the steps.
TFrmBurnPreSet* CreateBurnPreSet(vcl::TComponent* owner, IBurnProject& project);
// Each visit of the step: the parameters cleared, the project's hints shown.
void ShowBurnPreSet(TFrmBurnPreSet* page);
vcl::TCustomForm* AsForm(TFrmBurnPreSet* page);
// The page, when the form is one; else null.
TFrmBurnPreSet* BurnPreSetOf(vcl::TCustomForm* form);
// What the last start handed the burn dialog.
const TBurnParam& LastBurnParam(TFrmBurnPreSet* page);
// Replaces the power-off that the countdown asks for (tests never power off).
void SetPowerOffMaker(TFrmBurnPreSet* page, std::function<std::unique_ptr<TPowerOff>()> make);

} // namespace burn
