// What the parts below the program's main window may ask of it: the pages
// of the workflow steps (sources, menu design, preview, burn settings) live
// in libraries that cannot include the window, so the window implements
// this interface and registers itself while it exists.
#pragma once

#include "LxControls/SkinForm.h"
#include "vcl/Forms.h"

namespace shell {

class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    // The window itself, as owner and parent of dialogs and pages.
    virtual vcl::TCustomForm* Form() = 0;
    // A page changed the project: the window marks it unsaved and lets the
    // steps follow.
    virtual void ProjectPartChanged() = 0;
    // Enables the steps after the first one exactly when a title holds a
    // source; answers whether one does.
    virtual bool UpdateStepButtons() = 0;
    // Shows step 0 to 3 as its button would.
    virtual void ShowStep(int step) = 0;
};

// The base of a step's page: a borderless form the main window parents into
// its page area (the class library makes a form with a parent a child
// window, so it moves, shows and takes the focus inside the main window).
class TStepPageForm : public lx::TSkinForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TStepPageForm(vcl::TComponent* owner, int dummy);
};

// The running main window; null before it exists and after it is gone.
IMainWindow* MainWindow();
void SetMainWindow(IMainWindow* window);

} // namespace shell
