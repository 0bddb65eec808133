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

void TStepPageForm::CreateParams(vcl::TCreateParams& params)
{
    lx::TSkinForm::CreateParams(params);
    if (Parent()) {
        params.Style = (params.Style & ~WS_POPUP) | WS_CHILD;
        params.WndParent = Parent()->Handle();
    }
}

IMainWindow* MainWindow() { return mainWindow; }
void SetMainWindow(IMainWindow* window) { mainWindow = window; }

} // namespace shell
