// The whole window layer in one include.
#pragma once

#include "win32/WinBase.h"
#include "win32/WinDef.h"
#include "win32/WinGdi.h"
#include "win32/WinUser.h"
#include "win32/Redirect.h"
#include "win32/ShellApi.h"
