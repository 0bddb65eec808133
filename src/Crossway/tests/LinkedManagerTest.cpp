// The manager linked by import, as the frame engine and the effect plug-in
// link it: it lives in the program folder and loads its plug-ins from the
// TransitionPlugs folder there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Crossway.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace {

TEST(LinkedManager, ComputesWithThePluginsOfTheProgramFolder)
{
    const std::string bin = testsupport::ProgramFolder();
    if (!std::filesystem::exists(bin + "/TransitionPlugs/Mistveil.so"))
        GTEST_SKIP() << "the Alpha plug-in is not built";
    ASSERT_EQ(InitCrossway(nullptr), 1);
    EXPECT_TRUE(std::filesystem::exists(bin + "/TransitionConfig.dat"));

    // Found by name, as the effect plug-in looks up its transition.
    int fade = -2;
    for (int i = 0; i < GetTransitionCount(); ++i) {
        WCHAR name[64];
        GetTransitionNameByIndex(i, name, 64);
        if (base::View(name) == u"Smooth Circle") {
            fade = GetTransitionID(i);
            break;
        }
    }
    ASSERT_EQ(fade, 33);

    std::vector<std::uint32_t> from(16 * 12, 0xFF000000), to(16 * 12, 0xFFFFFFFF), out(16 * 12, 0);
    TransitionFrameSet set{};
    set.from = {reinterpret_cast<BYTE*>(from.data()), 16, 12, 64, 0, 0};
    set.to = {reinterpret_cast<BYTE*>(to.data()), 16, 12, 64, 0, 0};
    set.out = {reinterpret_cast<BYTE*>(out.data()), 16, 12, 64, 0, 0};
    const TransitionParam param{fade, 0, 1};
    ASSERT_EQ(CalcTransitionEffect(&set, &param, 180, 180), 1);
    EXPECT_EQ(out, to);
    EXPECT_EQ(DeInitCrossway(), 1);
    EXPECT_EQ(GetTransitionCount(), 0);
}

} // namespace
