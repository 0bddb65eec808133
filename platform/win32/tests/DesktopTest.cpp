#include <gtest/gtest.h>

#include <thread>

#include "base/Process.h"
#include "base/Time.h"
#include "win32/Surface.h"
#include "win32/Windows.h"

namespace {

// The single-instance hand-over: another process's window is found by class,
// read, peeked at and posted an atom that both processes share.
TEST(DesktopTest, WindowsOfAnotherProcessAreFoundAndPosted)
{
    win32::EnsureApplication();
    base::ProcessResult peer;
    std::thread runner([&] { peer = base::RunProcess({std::string(DW_TEST_FOLDER) + "/win32_peer"}); });
    HWND found = nullptr;
    for (int i = 0; i < 500 && !found; ++i) {
        found = FindWindowW(u"DwPeerWindow", nullptr);
        if (!found) Sleep(20);
    }
    ASSERT_TRUE(found);
    EXPECT_TRUE(IsWindow(found));
    EXPECT_TRUE(IsWindowVisible(found));
    EXPECT_FALSE(IsIconic(found));
    WCHAR title[64];
    EXPECT_EQ(GetWindowTextW(found, title, 5), 4);
    EXPECT_EQ(std::u16string(title), u"Peer");
    EXPECT_EQ(FindWindowW(nullptr, u"Peer Instance"), found);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, found, WM_USER + 1005, WM_USER + 1005, PM_NOREMOVE));
    EXPECT_FALSE(PostMessageW(found, WM_SETTEXT, 0, 0)); // messages that carry pointers are refused

    ATOM atom = GlobalAddAtomW(u"/home/user/My Project.dwp");
    ASSERT_NE(atom, 0);
    EXPECT_TRUE(PostMessageW(found, WM_USER + 15, 0, atom));
    runner.join();
    EXPECT_NE(peer.output.find("atom:/home/user/My Project.dwp"), std::string::npos) << peer.output;
    EXPECT_EQ(GlobalFindAtomW(u"/home/user/My Project.dwp"), 0); // the receiver deleted it
    EXPECT_FALSE(IsWindow(found));
}

} // namespace
