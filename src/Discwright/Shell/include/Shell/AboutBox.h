// The splash window shown while the program starts, the About box, and the
// help menu's web links. Link addresses and the switch of the automatic
// update check are values of the agent settings ("Agent.ini"); a link opens
// only when it is an http or https address, through the desktop's URL
// handler.
#pragma once

#include "LxControls/LxBase.h"
#include "vcl/Forms.h"

namespace shell {

using lx::String;

// Shows the splash (not modal); CloseSplash closes and frees it.
void ShowSplash();
void CloseSplash();
vcl::TCustomForm* SplashForm();
// Repaints the splash while start-up waits (no-op without one).
void RepaintSplash();

// The About box, modal; true when closed with OK.
bool ShowAbout(vcl::TCustomForm* owner);
// The About box built as ShowAbout builds it, not shown (the caller owns it).
vcl::TCustomForm* CreateAboutBox(vcl::TCustomForm* owner);

// The splash and the About box for the generator of language files.
void RegisterAboutFormResources();

// "AutoUpdate" of the agent settings, trimmed, is "1".
bool LinkValue();
// Whether the address may be opened: http or https with a host.
bool IsWebAddress(const String& address);
// "open:SupportPage" and the like: opens the named agent value's address.
// False when the request is malformed, the value is not a web address, or
// the desktop refused it.
bool OpenLinkPage(const String& request);
// Opens the address through the desktop's URL handler when IsWebAddress
// allows it; false otherwise or when the desktop refused it.
bool OpenWebAddress(const String& address);

} // namespace shell
