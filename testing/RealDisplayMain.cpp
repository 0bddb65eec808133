// The main of the test programs that run on a real X display: the display
// (Xvfb and the window manager) starts before any QApplication, so that Qt
// takes the xcb platform on it. Listing the tests needs no display.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <unistd.h>

#include "RealDisplay.h"
#include "base/Path.h"

int main(int argc, char** argv)
{
    base::SetProgramFolder(DW_PROGRAM_FOLDER);
    testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        try {
            testsupport::RealDisplay::Start();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "no real display for the tests: %s\n", e.what());
            return 1;
        }
    }
    const int result = RUN_ALL_TESTS();
    // The QApplication lives to the end of the process; ending it with its
    // display still open would have Qt report a broken connection. The
    // server and the window manager end with the process.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(result);
}
