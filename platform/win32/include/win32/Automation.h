// Where a program-driving tool (the GUI tests' scripted user) meets the parts
// of the program that show windows of their own with their own loops: message
// boxes and common dialogs ask an installed answerer before they show, and a
// menu bar that draws itself tells where its items are, so that the tool can
// click them with real input.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "win32/WinDef.h"

namespace win32 {

// A question put to the person: what a message box or common dialog shows.
struct Prompt {
    // "MessageBox", "OpenFile", "SaveFile", "BrowseFolder", "Color", "Font".
    std::u16string kind;
    std::u16string title;
    std::u16string text; // the message, or the initial file name or folder
    // Anything else it shows, by name: "Buttons" of a message box; of a file
    // dialog "Filter" (one "Name (*.a *.b)" a line), "FilterIndex" (1-based),
    // "InitialDir", "DefaultExt", "MultiSelect" ("1" or "0"); of the colour
    // dialog "Color" and "CustomColors" (one #rrggbb a line); of the font
    // dialog "Font" (Qt font string). A folder browser's text is its root.
    std::map<std::u16string, std::u16string> fields;
};

// What the person answered instead of the window.
struct PromptAnswer {
    // The button: IDOK (1), IDCANCEL (2), IDYES (6), IDNO (7) ... as a message
    // box returns them; a common dialog takes IDOK as "accepted".
    int result = 2;
    // The values chosen, by name: "FileName", "Files" (one per line), "Folder",
    // "FilterIndex", "Color" (#rrggbb), "CustomColors" (one #rrggbb a line,
    // from the first), "Font" (Qt font string). Names and folders may be
    // relative to the folder the dialog shows, and a file name without
    // extension gets the default one, as when typed into the dialog. A field
    // left out keeps what the dialog shows.
    std::map<std::u16string, std::u16string> fields;
};

// An answerer returns true when it answered (the prompt then shows nothing).
using PromptAnswerer = std::function<bool(const Prompt& prompt, PromptAnswer& answer)>;

// Installs an answerer and hands back the one it replaces (put it back when done).
PromptAnswerer SetPromptAnswerer(PromptAnswerer answerer);
// Called by a prompt before it shows itself: true when the installed answerer
// answered it, and `answer` holds what to return.
bool AnswerPrompt(const Prompt& prompt, PromptAnswer& answer);

// For a menu bar drawn by the window layer (not a QMenuBar): the screen point
// of the item with this caption ('&' markers left out) on the top-level
// window, or false when the window has no such item.
using MenuBarLocator = std::function<bool(HWND top, const std::u16string& caption, POINT& screen)>;
MenuBarLocator SetMenuBarLocator(MenuBarLocator locator);
bool LocateMenuBarItem(HWND top, const std::u16string& caption, POINT& screen);

} // namespace win32
