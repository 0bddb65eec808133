#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "TestWindows.h"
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

// Connects to this process's own desktop service, as another process would.
int ConnectToOwnService(const std::string& folder)
{
    const std::string path = folder + "/discwright-desktop/" + std::to_string(::getpid()) + ".sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// An asker that hangs up before the answer comes (it gave up waiting, or
// ended) leaves the answering process running and answering.
TEST(DesktopTest, AnAskerThatHangsUpEarlyLeavesTheServiceAnswering)
{
    char folder[] = "/tmp/dw-desktop-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    HWND wnd = CreateWindowExW(0, testwin::TestClass(), u"Asked", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_TRUE(wnd);
    for (int round = 0; round < 3; ++round) {
        const int early = ConnectToOwnService(folder);
        ASSERT_GE(early, 0);
        ASSERT_EQ(::send(early, "LIST\n", 5, MSG_NOSIGNAL), 5);
        ::close(early);
        // The answer is made on this thread: let the service have it.
        for (int i = 0; i < 10; ++i) {
            testwin::Pump();
            Sleep(10);
        }
    }
    std::atomic<bool> answered{false};
    std::string answer;
    std::thread asker([&] {
        const int fd = ConnectToOwnService(folder);
        if (fd >= 0 && ::send(fd, "LIST\n", 5, MSG_NOSIGNAL) == 5) {
            char buffer[512];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
        }
        if (fd >= 0) ::close(fd);
        answered = true;
    });
    for (int i = 0; i < 500 && !answered; ++i) {
        testwin::Pump();
        Sleep(10);
    }
    asker.join();
    EXPECT_NE(answer.find("Asked"), std::string::npos) << answer;
    DestroyWindow(wnd);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
