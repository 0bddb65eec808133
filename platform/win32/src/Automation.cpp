// The hooks of a program-driving tool: one answerer for prompts and one
// locator for self-drawn menu bars, each replaced as a whole by whoever
// installs one (used on the GUI thread only).
#include "win32/Automation.h"

#include <utility>

namespace win32 {
namespace {

PromptAnswerer& Answerer()
{
    static PromptAnswerer answerer;
    return answerer;
}

MenuBarLocator& Locator()
{
    static MenuBarLocator locator;
    return locator;
}

} // namespace

PromptAnswerer SetPromptAnswerer(PromptAnswerer answerer)
{
    return std::exchange(Answerer(), std::move(answerer));
}

bool AnswerPrompt(const Prompt& prompt, PromptAnswer& answer)
{
    // A copy: the answerer may install another one while it runs.
    PromptAnswerer answerer = Answerer();
    return answerer && answerer(prompt, answer);
}

MenuBarLocator SetMenuBarLocator(MenuBarLocator locator)
{
    return std::exchange(Locator(), std::move(locator));
}

bool LocateMenuBarItem(HWND top, const std::u16string& caption, POINT& screen)
{
    MenuBarLocator locator = Locator();
    return locator && locator(top, caption, screen);
}

} // namespace win32
