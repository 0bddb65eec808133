// The program's own message box, error list and confirmation dialog, drawn
// with the skin instead of the system's boxes.
//
// A box has a kind (its buttons and icon) and a layout style: 1 to 3 are
// fixed sizes for a number of text lines, 0 reads its sizes from
// "Config.xml" beside the program (style 1's sizes when the file is missing
// or unreadable). A text that needs more lines than the caller counted makes
// the box taller, so that it is shown whole. At most one box is open at a time: asking for a second
// answers kMsgBoxAlreadyOpen, which callers read as Cancel (AnswerOf).
#pragma once

#include <optional>
#include <vector>

#include "LxControls/LxBase.h"
#include "vcl/Forms.h"
#include "win32/Windows.h"

namespace shell {

using lx::String;

enum TMsgBoxKind : int {
    mkInfo = 0,
    mkOkCancel = 1,
    mkYesNoCancel = 2,
    mkYesNo = 3,
    mkError = 6,
    mkInfo2 = 7,
    mkFileList = 8,
    mkWarning = 9,
    mkRetryCancel = 16,
    mkRetry = 17,
    mkInfo3 = 64,
};

inline constexpr int kMsgBoxAlreadyOpen = -1;
// The answer as callers act on it: a box that was not shown because another
// one is open counts as Cancel.
inline int AnswerOf(int result)
{
    return result == kMsgBoxAlreadyOpen ? IDCANCEL : result;
}

// Sizes of a box (the rows of the layout style table, or "Config.xml").
struct TMsgBoxMetrics {
    int FormWidth = 364, FormHeight = 146;
    int BtnWidth = 80, BtnHeight = 25, BtnSpace = 4, BtnBottomOffset = 30;
    int ListWidth = 330, ListHeight = 270, ListTop = 50, ListBottomOffset = 0;
    int IconWidth = 32, IconHeight = 32, IconTop = 20, IconLeft = 20;
    int InfoWidth = 300, InfoHeight = 38, InfoTop = 30, InfoLeft = 60;
    std::optional<vcl::TColor> InfoColor;
};

// Where everything of a box goes (client coordinates; the form's size is
// its outer size as the layout styles give it).
struct TMsgBoxLayout {
    int FormWidth = 0, FormHeight = 0;
    RECT Info{}, Icon{}, Link{}, List{};
    bool IconVisible = true, LinkVisible = false, ListVisible = false;
    String IconSkin;
    std::vector<std::pair<int, RECT>> Buttons; // modal result, place; left to right
    std::optional<vcl::TColor> InfoColor;
};

// The metrics "Config.xml" holds (MessageForm/Item and its Font); nullopt
// when the file is missing or is not such a file.
std::optional<TMsgBoxMetrics> ReadMsgBoxConfig(const String& path);
// The layout of a box. `fileMetrics` stands for "Config.xml" in style 0.
TMsgBoxLayout LayoutMsgBox(int kind, int style, int lines, const String& text, bool hasLinkCaption,
                           const std::optional<TMsgBoxMetrics>& fileMetrics);
// Gives the text `textHeight` (its height wrapped at its width, up to
// kMaxMsgBoxTextHeight) above what follows it (the link, the list or the
// buttons), which moves down as the box grows when the text needs more room
// than the layout left it.
inline constexpr int kMaxMsgBoxTextHeight = 480;
void FitMsgBoxToText(TMsgBoxLayout& layout, int textHeight);

int ShowMsgBoxFor(vcl::TCustomForm* owner, const String& caption, const String& text, int kind, int style, int lines);
int ShowMsgBoxWithLink(vcl::TCustomForm* owner, const String& caption, const String& text, const String& link,
                       const String& linkCaption, int kind, int style, int lines);
int ShowMsgBox(const String& caption, const String& text, int kind, int style, int lines);
// Kind 8: the texts in a list under the text.
int ShowMsgBoxList(vcl::TCustomForm* owner, const String& caption, const String& text, const std::vector<String>& items,
                   int style);
// A box built as the Show routines build it, not shown (the caller owns it).
vcl::TCustomForm* CreateMsgBox(vcl::TCustomForm* owner, const String& caption, const String& text, int kind, int style,
                               int lines, const std::vector<String>& items = {});
// The box on screen, if any.
vcl::TCustomForm* OpenMsgBox();

// The message box, the error list and the custom dialog for the generator of
// language files.
void RegisterMsgBoxFormResources();

// Numbered lines ("1. a"); the caption key is translated here. True when
// closed with Close.
bool ShowErrorList(vcl::TCustomForm* owner, const std::vector<String>& entries, const String& captionKey);
// A question with Ok, Cancel and "do not ask again"; true when confirmed
// with Ok, `dontAskAgain` then holds the check box.
bool ShowCustomDialog(const String& text, const String& caption, bool& dontAskAgain);

} // namespace shell
