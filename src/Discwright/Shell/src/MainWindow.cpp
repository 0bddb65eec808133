/*
 * Keeps one window pointer for callers to set and read back, null until first set, and defines a
 * skinned form without a border.
 */
#include "Shell/MainWindow.h"

namespace shell {

namespace {
IMainWindow* mainWindow = nullptr;
} // namespace

vcl::TClass& TStepPageForm::Class()
{
    static vcl::TClass cls(u"TStepPageForm", &lx::TSkinForm::Class());
    return cls;
}

TStepPageForm::TStepPageForm(vcl::TComponent* owner, int dummy) : lx::TSkinForm(owner, dummy)
{
    SetBorderStyle(vcl::bsNone);
}

IMainWindow* MainWindow()
{
    return mainWindow;
}
void SetMainWindow(IMainWindow* window)
{
    mainWindow = window;
}

} // namespace shell
