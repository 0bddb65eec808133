// The plug-in as the transition manager sees it: loaded from the manager's
// TransitionPlugs folder, listed, and computed through CalcTransitionEffect.
// The manager runs from a copy in a scratch folder, so its cache file is its
// own.
#include <gtest/gtest.h>

#include <filesystem>

#include "Crossway.h"
#include "PluginHarness.h"
#include "testing/TestSupport.h"

namespace prismfoldtest {
namespace {

namespace fs = std::filesystem;

// Runs the plug-in through the real manager library, loaded at run time from a scratch copy, and
// checks the listed ids, one name and the last frame of each transition. The manager's functions
// are looked up by name and cast to the types its header declares, so a name paired with the wrong
// type would compile and fail only when called. The manager must be initialised before it is
// queried and is shut down at the end.
template <typename F>
F Resolve(const com::Module& module, const char* name)
{
    return reinterpret_cast<F>(module.Symbol(name));
}

TEST(PrismfoldInManager, TheManagerListsAndComputesAllTwentyThree)
{
    const std::string bin = testsupport::ProgramFolder();
    if (!fs::exists(bin + "/Crossway.so")) GTEST_SKIP() << "the manager is not built";
    testsupport::TempFolder folder;
    fs::create_directories(folder.File("TransitionPlugs"));
    fs::copy_file(bin + "/Crossway.so", folder.File("Crossway.so"));
    // The plug-in keeps its place relative to the manager, in a TransitionPlugs folder beside it.
    fs::copy_file(bin + "/TransitionPlugs/Prismfold.so", folder.File("TransitionPlugs/Prismfold.so"));

    com::Module manager;
    ASSERT_TRUE(manager.Load(folder.File("Crossway.so"))) << com::Module::LastError();
    // decltype does not evaluate its operand, so the test takes the signature from the header
    // without linking to the manager.
    auto init = Resolve<decltype(&InitCrossway)>(manager, "InitCrossway");
    auto deinit = Resolve<decltype(&DeInitCrossway)>(manager, "DeInitCrossway");
    auto count = Resolve<decltype(&GetTransitionCount)>(manager, "GetTransitionCount");
    auto idAt = Resolve<decltype(&GetTransitionID)>(manager, "GetTransitionID");
    auto nameById = Resolve<decltype(&GetTransitionNameByID)>(manager, "GetTransitionNameByID");
    auto calc = Resolve<decltype(&CalcTransitionEffect)>(manager, "CalcTransitionEffect");
    ASSERT_TRUE(init && deinit && count && idAt && nameById && calc);
    ASSERT_EQ(init(nullptr), 1);

    // Ids below 600 belong to other transitions and are skipped. Comparing whole vectors also
    // catches a wrong order or a duplicate.
    std::vector<int> ids;
    for (int i = 0; i < count(); ++i)
        if (idAt(i) >= 600) ids.push_back(idAt(i));
    std::vector<int> expected;
    for (int id = 600; id <= 622; ++id) expected.push_back(id);
    EXPECT_EQ(ids, expected);
    WCHAR name[64];
    nameById(601, name, 64);
    EXPECT_EQ(std::u16string(name), u"3D Rotate Cube");

    const Picture from = FromPicture(32, 24), to = ToPicture(32, 24);
    for (int id : ids) {
        Picture out(32, 24);
        // The frame points into the picture's own pixels, with a row pitch of 32 * 4 = 128 bytes,
        // so the picture must outlive the set. The cast drops const for out's sake; from and to
        // are const objects and must not be written.
        auto frame = [](const Picture& p) {
            return TransitionFrame{reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(p.pixels.data())),
                                   p.width,
                                   p.height,
                                   p.width * 4,
                                   0,
                                   0};
        };
        TransitionFrameSet set{frame(from), frame(to), frame(out)};
        const TransitionParam param{id, 0, 1};
        // Position 30 of 30 is the last frame, long enough for the turning cells of 622 to finish.
        ASSERT_EQ(calc(&set, &param, 30, 30), 1) << id;
        // The crunch keeps its corner texel (see the endpoint tests).
        if (id != 614) {
            EXPECT_EQ(out, to) << id;
        }
    }
    EXPECT_EQ(deinit(), 1);
}

} // namespace
} // namespace prismfoldtest
