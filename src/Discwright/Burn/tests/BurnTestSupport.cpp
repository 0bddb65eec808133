/*
 * Registers the program's loader with GoogleTest for the whole run and, on the first request,
 * builds a one-second DVD-Video folder that later calls reuse; a failed tool leaves the result
 * empty for the rest of the process.
 */
#include "BurnTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Project/LatchkitLib.h"
#include "testing/TestSupport.h"

namespace burntest {

namespace {

// The whole suite creates its servers through the program's loader.
class LoaderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(project::LatchkitLib.Load()); }
    void TearDown() override { project::LatchkitLib.Unload(); }
};

const auto* const g_loader = ::testing::AddGlobalTestEnvironment(new LoaderEnvironment);

} // namespace

const std::string& TinyDvdFolder()
{
    // Constructed before folder, whose initializer writes into it, and so destroyed after it at
    // exit.
    static testsupport::TempFolder temp;
    static const std::string folder = [] {
        const std::string mpg = temp.File("title.mpg");
        const std::string out = temp.File("dvd");
        bool ok = testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x240:rate=30000/1001", "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=48000", "-t", "1", "-target", "ntsc-dvd", "-s",
                                       "352x240", "-b:v", "800k", "-aspect", "4:3", mpg});
        // dvdauthor takes the video standard from this variable, so it is set before both runs.
        setenv("VIDEO_FORMAT", "NTSC", 1);
        ok = ok && testsupport::Run({"dvdauthor", "-o", out, "-t", "-c", "0,0.5", mpg});
        // The second run adds the disc's table of contents to the title set written by the first.
        ok = ok && testsupport::Run({"dvdauthor", "-o", out, "-T"});
        return ok ? out : std::string();
    }();
    return folder;
}

} // namespace burntest
