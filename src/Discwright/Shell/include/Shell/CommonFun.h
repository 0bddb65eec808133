// Routines the program's windows share: time texts, the per-user work
// folders, folder creation and the one kind of recursive delete the program
// allows, free disk space, font sizes, the log line, the agent settings and
// the set-up every dialog of the program shares.
//
// The work folders live under the desktop's documents folder (the XDG
// documents directory). A recursive delete only ever empties a folder that
// this program made: every folder ForceFolder or RecreateFolder creates gets a
// mark file, and RecreateFolder leaves a folder without that mark alone.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "LxControls/LxBase.h"
#include "vcl/Classes.h"
#include "vcl/Forms.h"

namespace lx {
class TSkinForm;
}

namespace shell {

using lx::String;

// The product title's defaults where the settings hold none ([Product]
// ProductName): the work root of the start-up and the main window, and the
// temporary and DVD work folders.
inline constexpr char16_t kWorkRootTitle[] = u"Vantrell Discwright";
inline constexpr char16_t kTempWorkTitle[] = u"Orindale Discwright";

// The screen's pixels per inch before start-up forced 96; fonts are
// rescaled by it.
extern int SavedPixelsPerInch;

// "hh:mm:ss".
String SecondsToTimeText(unsigned seconds);
// "h:mm:ss" or "hh:mm:ss" (blanks read as zeros), ".zzz" milliseconds when
// the text is 12 characters long; seconds or milliseconds. A part that is no
// number raises EConvertError.
int ParseTimeText(const String& text, bool inSeconds);
// "h:m:s", "m:s" read as hours and seconds, or "s"; parts that are no number count 0.
int HmsToSeconds(const String& text);
String BlanksToZeros(const String& text);
String FourCCToText(uint32_t code);
// Keeps the window messages flowing for about `milliseconds` (short waits only).
void DelayWithMessages(unsigned milliseconds);
void LogText(const String& text);
// Runs a write to the settings file; a file that refuses it is logged (the
// key `what` named) and the program goes on. True when it was written.
bool TryWriteSetting(const String& what, const std::function<void()>& write);

String GetProductID();
// The desktop's documents folder with a trailing separator.
String GetUserDocumentsPath();
// The same folder, as the shell's "personal" folder.
String GetPersonalFolder();
// What the program can make again (thumbnails, temporary files):
// $XDG_CACHE_HOME/Discwright/, else ~/.cache/Discwright/, with a trailing
// separator. Projects and outputs stay under the documents folder.
String GetUserCachePath();
// GetUserCachePath + "Temp/".
String GetTempWorkFolder();
// GetUserDocumentsPath + product title + "/DVDFolder/" or "/".
String GetDVDWorkFolder();
String GetProductWorkFolder();

// Creates the folder with its parents; the folders it creates are marked as
// the program's. True when the whole path exists as a folder afterwards.
bool ForceFolder(const String& path);
// Empties the folder (deleting it with everything in it and creating it
// again) when the program made it; a folder without the mark is not
// touched. True when the folder exists, empty and marked, afterwards.
bool RecreateFolder(const String& path);
// True when the folder carries the mark of a folder this program made.
bool IsProgramFolder(const String& path);

// Bytes free for this user on the file system holding the path (the nearest
// existing folder above it); -1 when there is none or it cannot be asked.
int64_t GetFreeDiskSpace(const String& path);

// The text before its last "."; empty when there is none.
String StripFileExt(const String& text);
bool SameFirstThreeChars(const String& a, const String& b);
// Family names of the installed fonts as a person knows them: each once,
// without the foundry Qt adds to tell makers of one family apart.
void GetInstalledFontNames(vcl::TStrings* names);
// The next size of the font-size list at or above `size`; 40 outside it.
int SnapFontSize(int size);

// A named value of "Agent.ini" beside the program ([Agent]), unscrambled
// and trimmed; empty when missing or malformed.
String ReadAgentValue(const String& name);

// round(96 / SavedPixelsPerInch x points), halves to even.
int ScaledFontSize(int points);
// Every control owned by the component (and by its components) stops using
// its parent's font and gets the scaled size of 8 points.
void ScaleControlFonts(vcl::TComponent* root);
// Every skinned label that owns no components becomes transparent.
void MakeLabelsTransparent(vcl::TComponent* root);

// The background of the program's dialogs.
inline constexpr vcl::TColor kDialogColor = 0x00F6F4F3;

// A dialog's look, set in its constructor before its controls are made.
// Every field but the name holds what most of the program's dialogs use.
struct TDialogLook {
    String name;
    // Empty: the dialog sets its caption later.
    String caption;
    // 0: the dialog sizes itself later.
    int clientWidth = 0;
    int clientHeight = 0;
    String skinName = u"CommonForm";
    vcl::TFormBorderStyle borderStyle = vcl::bsDialog;
    // A minimise button beside the close button; it shows with bsSingle.
    bool minimisable = false;
    vcl::TColor color = kDialogColor;
    // Points of the form's Tahoma font.
    int fontSize = ScaledFontSize(8);
    // Where the dialog shows when its owner is a form, and when it is not.
    vcl::TPosition ownedPosition = vcl::poOwnerFormCenter;
    vcl::TPosition unownedPosition = vcl::poScreenCenter;
};
void SetUpDialog(lx::TSkinForm& form, const TDialogLook& look);

} // namespace shell
