// The two small dialogs after a burn that ended well: the completion dialog,
// which tells where the image and the DVD folder went and offers a new
// project, saving the project or closing; and the shutdown countdown, shown
// after it when the person ticked the shutdown box of the burn dialog.
#pragma once

#include "Burn/BurnPreSet.h"
#include "Burn/Shutdown.h"
#include "vcl/Forms.h"

namespace burn {

inline constexpr UINT_PTR TIMER_SHUTDOWN_COUNTDOWN = 2931;

// Modal; true when it ended with New Project or Save Project.
// The paths shown are the [Output] ISOPath and DVDFolderPath settings.
bool ShowBurnComplete(vcl::TCustomForm* owner, bool showIso, bool showDvdFolder, IBurnProject& project);
// Modal; true only when the power-off was asked for and accepted.
bool ShowShutdownCountdown(vcl::TCustomForm* owner, TPowerOff& powerOff);

// The dialogs, not shown (the caller owns them): for the sample forms.
vcl::TCustomForm* CreateBurnCompleteForm(vcl::TComponent* owner, bool showIso, bool showDvdFolder,
                                         IBurnProject& project);
vcl::TCustomForm* CreateShutdownForm(vcl::TComponent* owner, TPowerOff& powerOff);

// Shows `path` when it is a folder, else the folder that holds it, through
// the desktop's opener (xdg-open). When no opener can be started, or the one
// started cannot open the folder, `failedMessage` is posted to `notify`.
void OpenInFileManager(const String& path, HWND notify, UINT failedMessage);

} // namespace burn
