// The burner base's settings and sinks, and burners whose drive never opened.
#include <gtest/gtest.h>

#include "BurnerIMAPIv2.h"
#include "BurnerStarBurn.h"
#include "Sinks.h"
#include "com/ComPtr.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

#include <fstream>

namespace {

using emberdisc::CBurnerIMAPIv2;
using emberdisc::CBurnerStarBurn;

// The burner is made without Init, so these settings have to work with no drive behind them.
TEST(BurnerBase, SettingsStartAtTheirDefaultsAndKeepWhatIsSet)
{
    auto burner = com::MakeObject<CBurnerStarBurn>();
    // Neither 0 nor 1, so a getter that succeeds without writing is noticed.
    VARIANT_BOOL v = -5;
    ASSERT_EQ(S_OK, burner->GetCloseMedia(&v));
    EXPECT_EQ(1, v);
    ASSERT_EQ(S_OK, burner->GetFullErase(&v));
    EXPECT_EQ(0, v);
    ASSERT_EQ(S_OK, burner->GetAuxFlag(&v));
    EXPECT_EQ(0, v);
    base::Bstr label;
    ASSERT_EQ(S_OK, burner->GetVolumeLabel(label.Out()));
    EXPECT_TRUE(label.Empty());
    LONG flags = -1;
    ASSERT_EQ(S_OK, burner->GetBurnerFlags(&flags));
    EXPECT_EQ(0, flags);

    ASSERT_EQ(S_OK, burner->SetFullErase(1));
    ASSERT_EQ(S_OK, burner->GetFullErase(&v));
    EXPECT_EQ(1, v);
    // The string passed in is gone after this statement, so reading it back shows that the burner
    // keeps its own copy.
    ASSERT_EQ(S_OK, burner->SetVolumeLabel(base::Bstr(u"Summer").Get()));
    ASSERT_EQ(S_OK, burner->GetVolumeLabel(label.Out()));
    EXPECT_EQ(u"Summer", label.Str());

    EXPECT_EQ(E_INVALIDARG, burner->GetCloseMedia(nullptr));
    EXPECT_EQ(E_INVALIDARG, burner->GetVolumeLabel(nullptr));
    EXPECT_EQ(E_INVALIDARG, burner->SetVolumeLabel(nullptr));
    EXPECT_EQ(E_INVALIDARG, burner->GetBurnerFlags(nullptr));
    // Tries 1 and 4 as accepted options, with 0 and 5 just outside them.
    for (auto [option, expected] : {std::pair{0, E_OUTOFMEMORY}, {1, S_OK}, {4, S_OK}, {5, E_OUTOFMEMORY}}) {
        EXPECT_EQ(expected, burner->SetOption(option)) << option;
    }
}

TEST(BurnerBase, ANullSinkIsRefusedAndTheEarlierOneStays)
{
    auto burner = com::MakeObject<CBurnerStarBurn>();
    auto sink = com::MakeObject<fixture::BurnSink>();
    ASSERT_EQ(S_OK, burner->SetBurnEvents(sink.Get(), 3));
    // Refusing null must leave the first sink attached, which the progress calls below rely on.
    EXPECT_EQ(E_INVALIDARG, burner->SetBurnEvents(nullptr, 7));
    EXPECT_EQ(E_INVALIDARG, burner->SetEraseEvents(nullptr, 7));
    EXPECT_EQ(E_INVALIDARG, burner->SetISOMakingEvents(nullptr, 7));
    // Progress reaches the sink still attached.
    ULONGLONG size = 4, left = 2;
    // The percentage is the part already done: (4 - 2) / 4 gives 50. The second, identical call is
    // passed on too, so repeats are not filtered out.
    CBurnerStarBurn::KitCallback(39, burner.Get(), &size, &left);
    CBurnerStarBurn::KitCallback(39, burner.Get(), &size, &left);
    size = 0; // a track without blocks reports nothing rather than dividing by zero
    CBurnerStarBurn::KitCallback(39, burner.Get(), &size, &left);
    EXPECT_EQ((std::vector<LONG>{50, 50}), sink->percents);
}

TEST(UnopenedBurner, AnswersPointerErrorsWithoutADrive)
{
    auto star = com::MakeObject<CBurnerStarBurn>();
    star->SetDriveName("/dev/no-such-drive");
    EXPECT_FALSE(star->Init());
    auto win = com::MakeObject<CBurnerIMAPIv2>();
    EXPECT_FALSE(win->Init()); // no recorder index
    LONG value = 0;
    // The null argument is reported even though the drive never opened, so the argument check
    // comes before the drive check.
    EXPECT_EQ(E_INVALIDARG, star->GetSupportedMedia(nullptr));
    testsupport::TempFolder temp;
    // One whole sector, so the image itself is acceptable and the error below can only come from
    // the drive.
    std::ofstream(temp.File("x.iso")) << std::string(2048, 'x');
    base::Bstr image(base::Utf8ToUtf16(temp.File("x.iso")));
    for (IBurner* b : {static_cast<IBurner*>(star.Get()), static_cast<IBurner*>(win.Get())}) {
        EXPECT_EQ(E_POINTER, b->GetSupportedMedia(&value));
        EXPECT_EQ(E_POINTER, b->Eject());
        EXPECT_EQ(E_POINTER, b->Erase());
        EXPECT_EQ(E_POINTER, b->WriteImage(image.Get()));
        // The folder exists, so here too the missing drive is the reason for the failure.
        EXPECT_EQ(E_POINTER, b->WriteFolder(base::Bstr(u"/tmp").Get()));
    }
    base::Bstr path;
    // The path comes from the name set earlier and needs no open drive.
    EXPECT_EQ(S_OK, star->GetDrivePath(path.Out()));
    EXPECT_EQ(E_NOTIMPL, star->DisableMcn());
}

} // namespace
