// Page audio applied to the real menu model with roll-back, and chapter
// lists written back to a real media source.
#include "LxControls/LxLanguage.h"
#include "MenuDesigner/MenuAudio.h"
#include "MenuProject.h"

namespace {

using namespace menudesign;
using namespace menutest;

// Checks two editor-side classes against real model objects: TMenuAudio, bound to the audio
// attachment of the "Ocean" main page, and TMediaSrcX, loaded from a media source with three
// chapters. Both fixtures collect the kinds passed to OnChange, so a test can compare what reached
// the model with what was reported. PageHolder hands TMenuAudio the current page and must be
// filled before it is passed to SetEditor.
struct PageHolder : IMenuPageHolder {
    ComPtr<IMenuPage> page;
    IMenuPage* CurrentMenuPage() const override { return page.Get(); }
};

// Members are destroyed in reverse order, so bound goes before the audio element and the holder
// whose addresses it was given.
struct PageAudio : ::testing::Test {
    Project project{{1}};
    ComPtr<IMenuMgr> menu = project.Menu("Ocean/Template.ini");
    PageHolder holder;
    ComPtr<IMenuAudio> audio;
    TMenuAudio bound;
    std::vector<int> kinds;

    // OnChange is attached after Bind, so kinds starts without anything the binding itself might
    // report.
    void SetUp() override
    {
        INT exists = 0;
        ASSERT_EQ(menu->GetMainPage(&exists, holder.page.Out()), S_OK);
        ASSERT_EQ(exists, 1);
        ComPtr<IUnknown> element;
        ASSERT_EQ(holder.page->FindAttachElement(MENU_ATTACH_AUDIO, element.Out()), S_OK);
        audio = As<IMenuAudio>(element.Get(), IID_IMenuAudio);
        ASSERT_TRUE(audio);
        bound.SetEditor(&holder);
        bound.Bind(audio.Get());
        bound.OnChange = [this](void*, int kind) { kinds.push_back(kind); };
    }

    // Reads the values afresh through ReadCurrent, so a test can hold them against the copy that
    // bound.Data() returns.
    TMenuAudioData Model()
    {
        TMenuAudioData now;
        EXPECT_TRUE(bound.ReadCurrent(now));
        return now;
    }
};

TEST_F(PageAudio, ApplyWritesEveryValueAndReportsThePageAudio)
{
    TMenuAudioData data;
    data.Enabled = 0;
    data.File = u"/music/new.wav";
    data.Start = 1000;
    data.End = 5000;
    data.Repeat = 1;
    data.FadeIn = 3000;
    data.FadeOut = 500;
    data.Volume = 40;
    ASSERT_TRUE(bound.Apply(&data));
    EXPECT_EQ(Model(), data);
    EXPECT_EQ(bound.Data(), data);
    // The whole vector is compared, so a second report for the same Apply would fail as well as a
    // wrong kind.
    EXPECT_EQ(kinds, std::vector<int>{mcPageAudio});

    // A blank file name is written as a single blank.
    data.File = u"  ";
    ASSERT_TRUE(bound.Apply(&data));
    EXPECT_EQ(Model().File, u" ");
}

TEST_F(PageAudio, AFailedWriteLeavesTheModelAsItWas)
{
    const TMenuAudioData before = Model();
    // Each case fails at another setter: range, fades, volume.
    for (int failing = 0; failing < 3; ++failing) {
        TMenuAudioData data = before;
        // Enabled is flipped and File replaced in each case, so a refused Apply that left either
        // behind would show in the comparison with before.
        data.Enabled = before.Enabled ? 0 : 1;
        data.File = u"/music/other.wav";
        data.Start = 10;
        data.End = 20;
        data.FadeIn = 30;
        data.Volume = 50;
        // Case 0 asks for the range 10 to 5; the other two keep the valid 10 to 20 and spoil one
        // later value instead.
        if (failing == 0) data.End = 5; // ends before it starts
        if (failing == 1) data.FadeOut = -1;
        if (failing == 2) data.Volume = 101;
        EXPECT_FALSE(bound.Apply(&data)) << failing;
        EXPECT_EQ(Model(), before) << failing;
        EXPECT_NE(bound.Data().File, data.File);
    }
    EXPECT_TRUE(kinds.empty());
    EXPECT_FALSE(bound.Apply(nullptr));
}

// The labels expected below, such as "Chapter 1", are English, so SetUp selects ENU before
// anything is loaded or saved.
struct ChapterData : ::testing::Test {
    Project project{{3}};
    ComPtr<IMediaSrc> source = project.Source(0);
    TMediaSrcX x;
    std::vector<int> kinds;

    void SetUp() override
    {
        lx::LoadLanguages(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Languages/*.dat"));
        lx::SelectLanguage(u"ENU");
        x.Load(source.Get());
        x.OnChange = [this](void*, int kind) { kinds.push_back(kind); };
    }

    // Asks the source itself and not x, so a save that changed only the list in x would be
    // noticed.
    std::vector<std::pair<LONGLONG, std::u16string>> SourceChapters()
    {
        std::vector<std::pair<LONGLONG, std::u16string>> out;
        INT n = 0;
        source->GetChapterCount(&n);
        for (INT i = 0; i < n; ++i) {
            LONGLONG start = 0;
            base::Bstr label, thumbnail;
            source->GetChapterInfo(i, &start, label.Out(), thumbnail.Out());
            out.emplace_back(start, label.Str());
        }
        return out;
    }

    static TMediaSrcXDataList List(const std::vector<LONGLONG>& starts)
    {
        TMediaSrcXDataList list;
        for (auto s : starts) {
            list.push_back(std::make_unique<TMediaSrcXData>());
            list.back()->Start = s;
            // A label that no save produces, so an entry that was not relabelled stands out.
            list.back()->Label = u"old";
        }
        return list;
    }
};

TEST_F(ChapterData, LoadsTheSourcesChapters)
{
    ASSERT_EQ(x.Chapters().size(), 3u);
    EXPECT_EQ(x.Chapters()[1]->Start, 250);
    EXPECT_EQ(x.Chapters()[1]->Label, u"T0C1");
    TMediaSrcX copy;
    copy.Load(source.Get());
    EXPECT_TRUE(TMediaSrcX::SameChapterLists(x.Chapters(), copy.Chapters()));
    copy.Chapters()[2]->Label = u"changed";
    EXPECT_FALSE(TMediaSrcX::SameChapterLists(x.Chapters(), copy.Chapters()));
    // This drops the entry whose label was changed. The two left equal the first two of x, so only
    // the count, 2 against 3, makes the lists differ.
    copy.Chapters().pop_back();
    EXPECT_FALSE(TMediaSrcX::SameChapterLists(x.Chapters(), copy.Chapters()));
}

TEST_F(ChapterData, SavedChaptersAreNumberedAndLabelledByTheirStarts)
{
    struct Case {
        std::vector<LONGLONG> starts;
        std::vector<std::pair<LONGLONG, std::u16string>> expected;
        bool ok;
    };
    const Case cases[] = {
        {{0, 1000, 2000}, {{0, u"Chapter 1"}, {1000, u"Chapter 2"}, {2000, u"Chapter 3"}}, true},
        // The source puts a chapter at 0 in front; the labels stay with their starts.
        {{1000, 2000}, {{0, u""}, {1000, u"Chapter 1"}, {2000, u"Chapter 2"}}, true},
        // Out of order, and one beyond the source's length that cannot be added.
        {{2000, 0, 99000}, {{0, u"Chapter 2"}, {2000, u"Chapter 1"}}, false},
        // One chapter or none leaves the source without chapters.
        {{500}, {}, true},
        {{}, {}, true},
    };
    // The cases share one source and one x, so each save must also replace what the case before it
    // left there.
    for (const auto& c : cases) {
        kinds.clear();
        TMediaSrcXDataList list = List(c.starts);
        EXPECT_EQ(x.SaveChapters(&list), c.ok);
        EXPECT_EQ(SourceChapters(), c.expected);
        EXPECT_EQ(kinds, std::vector<int>{mcChapters});
        // x keeps the list as given, not as the source took it: {1000, 2000} gives 2 entries here
        // but 3 in the source, and the refused 99000 still counts.
        ASSERT_EQ(x.Chapters().size(), c.starts.size() > 1 ? c.starts.size() : 0u);
        for (size_t i = 0; i < x.Chapters().size(); ++i) {
            // Numbers follow the order of the list, not of the starts: in {2000, 0, 99000} the
            // start 2000 becomes "Chapter 1" and 0 becomes "Chapter 2".
            EXPECT_EQ(list[i]->Label, u"Chapter " + base::Utf8ToUtf16(std::to_string(i + 1)));
            EXPECT_EQ(*x.Chapters()[i], *list[i]);
        }
    }
    EXPECT_FALSE(x.SaveChapters(nullptr));
}

TEST_F(ChapterData, DecodersComeFromTheSource)
{
    ComPtr<IMediaStream> video, audio;
    EXPECT_TRUE(x.GetDecoders(video.Out(), audio.Out()));
    EXPECT_TRUE(video);
    TMediaSrcX empty;
    // Nothing was loaded into empty. video still holds the stream of the first call, and has to be
    // null after this one.
    EXPECT_FALSE(empty.GetDecoders(video.Out(), audio.Out()));
    EXPECT_FALSE(video);
}

} // namespace
