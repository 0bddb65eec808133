/*
 * Checks the glue in both states: with nothing to load the calls must report failure, and with the
 * fake library bound they must reach it until NeroAPIGlueDone.
 */
#include <gtest/gtest.h>

#include "neroapi/NeroAPI.h"
#include "testing/TestSupport.h"

namespace {

TEST(NeroGlue, WithoutTheLibraryEveryCallFails)
{
    EXPECT_FALSE(NeroAPIGlueConnect((testsupport::ProgramFolder() + "/NeroAPI.so").c_str()));
    WORD v[4] = {};
    EXPECT_FALSE(NeroGetAPIVersionEx(&v[0], &v[1], &v[2], &v[3], nullptr));
    EXPECT_EQ(nullptr, NeroGetAvailableDrivesEx(0xC001C, nullptr));
    EXPECT_NE(0, NeroBurn(nullptr, NERO_ISO_AUDIO_MEDIA, nullptr, 0, 0, nullptr));
}

TEST(NeroGlue, BindsAnInstalledLibrary)
{
    ASSERT_TRUE(NeroAPIGlueConnect((testsupport::TestModuleFolder() + "/NeroFake.so").c_str()));
    WORD v[4] = {};
    EXPECT_TRUE(NeroGetAPIVersionEx(&v[0], &v[1], &v[2], &v[3], nullptr));
    EXPECT_EQ(7, v[0]);
    NERO_SCSI_DEVICE_INFOS* drives = NeroGetAvailableDrivesEx(0xC001C, nullptr);
    ASSERT_NE(nullptr, drives);
    EXPECT_EQ(1u, drives->nsdisNumDevInfos);
    // Freed while the library is still bound, because NeroFreeMem does nothing after
    // NeroAPIGlueDone.
    NeroFreeMem(drives);
    NeroAPIGlueDone();
    EXPECT_FALSE(NeroGetAPIVersionEx(&v[0], &v[1], &v[2], &v[3], nullptr));
}

} // namespace
