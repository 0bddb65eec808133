// Hooks of the window layer's redirected functions: calls reach the
// replacement, the trampoline reaches the function before it, and removal
// puts the table back whatever the order of stacked hooks.
#include <gtest/gtest.h>

#include "LxControls/LxApiHook.h"
#include "win32/Redirect.h"

using namespace lx;

namespace {

using SetPosFn = int (*)(HWND, int, int, BOOL);
using DispatchFn = LRESULT (*)(const MSG*);

// Each install fills in its trampoline here. They stand at file scope because the replacements are
// plain functions and can't capture anything; a trampoline must be set before its replacement is
// called.
SetPosFn lowerNext = nullptr;
SetPosFn upperNext = nullptr;
// Each replacement writes its letter before it calls on, so the order of letters is the order in
// which the hooks ran.
std::vector<char> calls;

int Lower(HWND w, int bar, int pos, BOOL redraw)
{
    calls.push_back('L');
    return lowerNext(w, bar, pos, redraw);
}

int Upper(HWND w, int bar, int pos, BOOL redraw)
{
    calls.push_back('U');
    return upperNext(w, bar, pos, redraw);
}

DispatchFn realW = nullptr;
DispatchFn realA = nullptr;
LRESULT DispatchW(const MSG* m)
{
    return 1000 + realW(m);
}
LRESULT DispatchA(const MSG* m)
{
    return 2000 + realA(m);
}

class ApiHookTest : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    // Puts the whole table back, so a test stopped by a failed ASSERT leaves no redirect to the
    // next one.
    void TearDown() override { win32::Redirects() = win32::OriginalRedirects(); }
};

TEST_F(ApiHookTest, HookByNameCallsOnThroughTheTrampolineAndRemovalRestores)
{
    HookProc trampoline = nullptr;
    // The module name is matched here in capitals and with its extension.
    ASSERT_TRUE(HookApi("USER32.DLL", "SetScrollPos", reinterpret_cast<HookProc>(&Lower), trampoline));
    lowerNext = reinterpret_cast<SetPosFn>(trampoline);
    EXPECT_EQ(lowerNext, win32::OriginalRedirects().SetScrollPos);

    ::SetScrollPos(nullptr, SB_VERT, 5, FALSE);
    EXPECT_EQ(calls, std::vector<char>{'L'});

    EXPECT_TRUE(RemoveInlineHook(trampoline));
    EXPECT_EQ(trampoline, nullptr);
    EXPECT_EQ(win32::Redirects().SetScrollPos, win32::OriginalRedirects().SetScrollPos);
    // The first removal set the trampoline to null, and a null trampoline names no hook, so a
    // second removal is refused.
    EXPECT_FALSE(RemoveInlineHook(trampoline));
    ::SetScrollPos(nullptr, SB_VERT, 5, FALSE);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ApiHookTest, UnknownModulesFunctionsAndTargetsAreRefused)
{
    HookProc trampoline = nullptr;
    auto replacement = reinterpret_cast<HookProc>(&Lower);
    // Four refusals in turn: a known function in the wrong module, a function name that is not
    // hooked, a target that is no redirected function, and a null replacement. None may write to
    // the trampoline.
    EXPECT_FALSE(HookApi("kernel32.dll", "SetScrollPos", replacement, trampoline));
    EXPECT_FALSE(HookApi("user32", "ShowScrollBar", replacement, trampoline));
    EXPECT_FALSE(InstallInlineHook(replacement, replacement, trampoline));
    EXPECT_FALSE(InstallInlineHook(reinterpret_cast<HookProc>(&::SetScrollPos), nullptr, trampoline));
    EXPECT_EQ(trampoline, nullptr);
}

TEST_F(ApiHookTest, RemovingTheLowerOfTwoStackedHooksKeepsTheUpperCallingTheOriginal)
{
    ASSERT_TRUE(InstallInlineHook<SetPosFn>(&::SetScrollPos, &Lower, lowerNext));
    ASSERT_TRUE(InstallInlineHook<SetPosFn>(&::SetScrollPos, &Upper, upperNext));
    // The second hook's trampoline is the first replacement, which is what chains the two.
    EXPECT_EQ(upperNext, &Lower);
    ::SetScrollPos(nullptr, SB_HORZ, 1, FALSE);
    EXPECT_EQ(calls, (std::vector<char>{'U', 'L'}));

    ASSERT_TRUE(RemoveInlineHook(lowerNext));
    // Removing the lower hook rewrites the upper one's trampoline variable and leaves the table
    // entry alone. A trampoline variable must therefore live as long as its hook is installed.
    EXPECT_EQ(upperNext, win32::OriginalRedirects().SetScrollPos);
    EXPECT_EQ(win32::Redirects().SetScrollPos, &Upper);
    calls.clear();
    ::SetScrollPos(nullptr, SB_HORZ, 1, FALSE);
    EXPECT_EQ(calls, std::vector<char>{'U'});

    ASSERT_TRUE(RemoveInlineHook(upperNext));
    EXPECT_EQ(win32::Redirects().SetScrollPos, win32::OriginalRedirects().SetScrollPos);
}

// Both dispatch entries start out holding the same function: each hook is
// still told apart by its own trampoline.
TEST_F(ApiHookTest, TheTwoDispatchEntriesAreHookedAndUnhookedApart)
{
    EXPECT_EQ(HookImport<DispatchFn>(&::DispatchMessageW, &DispatchW, realW), 1);
    EXPECT_EQ(HookImport<DispatchFn>(&::DispatchMessageA, &DispatchA, realA), 1);
    // Both trampolines hold the same address, so a removal can't go by the value; it has to go by
    // which variable it is given.
    EXPECT_EQ(realW, realA);
    // Resolving the function gives what its table entry holds now, here the replacement.
    EXPECT_EQ(ResolveImportThunk(reinterpret_cast<HookProc>(&::DispatchMessageW)),
              reinterpret_cast<HookProc>(&DispatchW));

    ASSERT_TRUE(RemoveInlineHook(realW));
    EXPECT_EQ(win32::Redirects().DispatchMessageW, win32::OriginalRedirects().DispatchMessageW);
    // The other entry keeps its hook although both trampolines were equal.
    EXPECT_EQ(win32::Redirects().DispatchMessageA, &DispatchA);
    ASSERT_TRUE(RemoveInlineHook(realA));
    EXPECT_EQ(win32::Redirects().DispatchMessageA, win32::OriginalRedirects().DispatchMessageA);
}

} // namespace
