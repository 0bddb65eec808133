/*
 * Checks what the plug-in reports about itself: its type name, its transition list, lookup by id
 * and the results of registration. The expected list is a fixed table compared by position with
 * the live enumeration, so a changed id, name, flag or order fails here. The tests share the one
 * plug-in loaded by Plugin::Get().
 */
#include <gtest/gtest.h>

#include <string>

#include "PluginHarness.h"

namespace prismfoldtest {
namespace {

struct Expected {
    int id;
    const char16_t* name;
    int rotate;
};

constexpr Expected kTable[] = {
    {600, u"3D Rotate", 1},         {601, u"3D Rotate Cube", 1},
    {602, u"3D Rotate 5", 1},       {603, u"3D Open Door", 1},
    {604, u"3D Open Two Door", 1},  {605, u"3D Cube", 1},
    {606, u"3D Cube Fly Out", 0},   {607, u"3D Cube Fly In", 0},
    {608, u"3D Cube And Door", 1},  {609, u"3D Cube Fly", 0},
    {610, u"3D Plane Fly Out", 0},  {611, u"3D Plane Fly In", 0},
    {612, u"3D Plane Fly", 0},      {613, u"3D Static Disslove", 0},
    {614, u"3D Crunch", 0},         {615, u"3D Speed Crunch", 0},
    {616, u"3D Swirl", 0},          {617, u"3D Swarp", 0},
    {618, u"3D Swarp Disslove", 0}, {619, u"3D Melt", 0},
    {620, u"3D Rotate In", 1},      {621, u"3D Fly In", 1},
    {622, u"3D Cell Rotate2", 1},
};

TEST(PrismfoldRegistration, ListsTheTwentyThreeTransitionsInIdOrder)
{
    Plugin& plugin = Plugin::Get();
    EXPECT_EQ(std::u16string(plugin.Module().name), u"D3D");
    std::vector<TransitionInfo> list = plugin.List();
    // Ends the test on a count mismatch, because the loop indexes kTable by the list's size.
    ASSERT_EQ(list.size(), std::size(kTable));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].id, kTable[i].id);
        EXPECT_EQ(std::u16string(list[i].name), kTable[i].name) << list[i].id;
        EXPECT_EQ(list[i].rotate, kTable[i].rotate) << list[i].id;
        EXPECT_EQ(list[i].tile, 0) << list[i].id;
        EXPECT_EQ(list[i].function, plugin.Find(list[i].id)) << list[i].id;
        EXPECT_NE(list[i].function, nullptr);
    }
    // 599 and 623 lie just outside the table's range of 600 to 622.
    for (int foreign : {-1, 0, 59, 300, 599, 623, 900}) EXPECT_EQ(plugin.Find(foreign), nullptr) << foreign;
}

TEST(PrismfoldRegistration, EnumerationStopsAtTheFirstRefusalAndIgnoresANullProcedure)
{
    const TransitionModule& module = Plugin::Get().Module();
    int calls = 0;
    module.enumTransitions(
        [](const TransitionInfo*, void* user) {
            // Returning 0 after the first entry must end the walk, so the count stops at 1 instead
            // of reaching 23.
            ++*static_cast<int*>(user);
            return 0;
        },
        &calls);
    EXPECT_EQ(calls, 1);
    module.enumTransitions(nullptr, &calls);
    EXPECT_EQ(calls, 1);
}

TEST(PrismfoldRegistration, ANullModuleIsRefusedAndLeftAlone)
{
    EXPECT_EQ(Plugin::Get().Register()(nullptr, nullptr), 0);
    TransitionModule module{};
    // A null log is accepted. Registering also replaces the log function, so a test that reads
    // LogLines() has to register CaptureLog first.
    EXPECT_EQ(Plugin::Get().Register()(&module, nullptr), 1);
    EXPECT_EQ(module.findTransitionFunc, Plugin::Get().Module().findTransitionFunc);
}

} // namespace
} // namespace prismfoldtest
