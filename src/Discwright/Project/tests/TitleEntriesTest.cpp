/*
 * Checks the project's title and slideshow entries against a real media source manager, using
 * fixture pictures, clips and a tone. Tests queue raw entry pointers in a title's lists of
 * pending, stepped, removed or inserted items, make the call that works the list off, then read
 * the result back from the title set's members or the tracks' clips. The manager is reached
 * through the global WellspringMgr, so each fixture test sets it up first and clears it
 * afterwards. Notifications and error lists are counted and recorded, which lets a test prove that
 * one call reported once.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Fixtures.h"
#include "Project/ProjectFeedback.h"
#include "Project/TitleEntries.h"
#include "Project/WellspringMgr.h"
#include "base/Bstr.h"
#include "base/WString.h"

namespace {

using namespace project;

// Halves go to the even second: 2.5 gives 2 while 3.5 gives 4. Rounding comes before the split
// into fields, so 59.5 becomes 60 and carries into 00:01:00, and 3599.5 carries through to
// 01:00:00. Hours run past a day (25:01:02), and a negative length reads as zero.
TEST(ClockText, HoursAndMinutesAreCutAndSecondsRoundedWithCarry)
{
    struct Case {
        double seconds;
        const char16_t* text;
    };
    const Case cases[] = {
        {0, u"00:00:00"},
        {2.5, u"00:00:02"},
        {3.5, u"00:00:04"},
        {59.5, u"00:01:00"},
        {61.4, u"00:01:01"},
        {3599.5, u"01:00:00"},
        {3600 * 25 + 62, u"25:01:02"},
        {-3, u"00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(SecondsToClockText(c.seconds), c.text) << c.seconds;
}

// Stands in for the program's dialogs: a load runs at once, notices are dropped, and each error
// list is kept with its key in the order shown, so tests can check both the text key and the
// number of reports.
struct ErrorLists : IProjectFeedback {
    void RunProjectLoad(const String&, const std::function<void()>& load) override { load(); }
    void ShowErrorList(const String& key, const std::vector<String>& items) override { lists.emplace_back(key, items); }
    void ShowNotice(const String&, const String&) override {}
    std::vector<std::pair<String, std::vector<String>>> lists;
};

class TitleEntriesTest : public ::testing::Test {
protected:
    // The temporary path lies in this test's own folder and is set before any picture or slideshow
    // is made, because slideshows write thumbnails. The callbacks capture the fixture and only
    // count.
    void SetUp() override
    {
        WellspringMgr = &manager;
        ASSERT_TRUE(manager.SetTempPath(fixtures::Wide(folder.File("Thumbnail"))));
        SetProjectFeedback(&feedback);
        manager.OnChange = [this](vcl::TObject*) { ++changes; };
        manager.OnCallFailed = [this](vcl::TObject*) { ++failures; };
    }
    // Runs before the fixture's members are destroyed, so neither global is left pointing at a
    // dead manager or feedback object.
    void TearDown() override
    {
        SetProjectFeedback(nullptr);
        WellspringMgr = nullptr;
    }

    // The first picture creates the slideshow and the others are appended in order, so the list
    // must not be empty. The number ends up in the caption "Slideshow n"; the title set index is
    // fixed at 1.
    std::unique_ptr<TMediaSrcEntry> Slideshow(const std::vector<std::string>& pictures, int number = 1)
    {
        auto entry = std::make_unique<TMediaSrcEntry>();
        EXPECT_TRUE(entry->CreateSlideshowSource(Picture(pictures.front()), number, 1));
        for (size_t i = 1; i < pictures.size(); ++i) EXPECT_TRUE(entry->AddPhoto(Picture(pictures[i])));
        return entry;
    }
    std::unique_ptr<TPhotoResource> Picture(const std::string& path)
    {
        return manager.CreatePhotoResource(fixtures::Wide(path));
    }
    std::unique_ptr<TMediaSrcEntry> File(const std::string& path)
    {
        auto entry = std::make_unique<TMediaSrcEntry>();
        EXPECT_TRUE(entry->CreateFileSource(fixtures::Wide(path), 1)) << path;
        return entry;
    }
    // Reads the aliases from the title set's own members rather than from the entries a test
    // holds, so it shows what the model took and in which order. Each alias ends in a semicolon,
    // and an empty title gives an empty string.
    std::string Members(const TTitleSetEntry& title)
    {
        std::string text;
        for (const auto& member : title.Members()) {
            base::Bstr alias;
            member->GetAlias(alias.Out());
            text += base::Utf16ToUtf8(alias.View()) + ";";
        }
        return text;
    }

    TWellspring manager;
    ErrorLists feedback;
    testsupport::TempFolder folder;
    int changes = 0;
    int failures = 0;
};

// Starts (seconds) of the clips of one kind on a track.
std::vector<double> Starts(ITrack* track, INT kind)
{
    std::vector<double> starts;
    INT count = 0, scale = 0;
    track->GetClipCount(&count);
    track->GetTimeScale(&scale);
    // Clip starts come in the track's own time units; dividing out its time scale makes them
    // comparable with plain seconds. Clips are visited by index, so the result keeps the track's
    // order.
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IClip> clip;
        track->GetClip(i, clip.Out());
        LONGLONG start = 0;
        track->GetClipStart(clip.Get(), &start);
        if (clip->GetClipType() == kind) starts.push_back(UnitsToSeconds(start, scale));
    }
    return starts;
}

TEST_F(TitleEntriesTest, ASlideshowPlacesEachPictureWithAFadeBeforeItsEnd)
{
    auto show = Slideshow({fixtures::Jpeg(), fixtures::Png(), fixtures::Jpeg()}, 4);
    EXPECT_EQ(show->MediaKind, TMediaKind::Slideshow);
    EXPECT_DOUBLE_EQ(show->SlideshowLength, 15.0);
    // Each picture lasts five seconds, so three of them start at 0, 5 and 10 and the show ends at
    // 15.
    EXPECT_EQ(Starts(show->VideoTrack.Get(), CLIP_KIND_PHOTO), (std::vector<double>{0, 5, 10}));
    // Each fade is placed two seconds before its picture ends (the manager
    // moves a fade to end with its picture when it tidies the track for a
    // thumbnail, as it did for the first one).
    const std::vector<double> fades = Starts(show->VideoTrack.Get(), CLIP_KIND_TRANSITION);
    // The second picture ends at 10 and the third at 15, which puts their fades at 8 and 13. Only
    // the count covers the first fade, whose start is not compared.
    ASSERT_EQ(fades.size(), 3u);
    EXPECT_EQ(fades[1], 8);
    EXPECT_EQ(fades[2], 13);
    EXPECT_EQ(show->PhotoResources.Count(), 3);
    EXPECT_EQ(show->Alias, u"Slideshow 4");
    EXPECT_EQ(show->TimeText, u"00:00:15");
    EXPECT_EQ(show->GetSlideShowIndex(), 4);
    EXPECT_EQ(show->GetTitleSetIndex(), 1);
    EXPECT_TRUE(std::filesystem::exists(base::Utf16ToUtf8(show->ThumbnailPath)));
    EXPECT_DOUBLE_EQ(show->TrackEnd(), 15.0);

    // Without a transition named "fade" the pictures stand alone.
    manager.SourceFactory->TransitionManager.Reset();
    auto plain = Slideshow({fixtures::Jpeg(), fixtures::Png()});
    EXPECT_TRUE(Starts(plain->VideoTrack.Get(), CLIP_KIND_TRANSITION).empty());
    EXPECT_EQ(Starts(plain->VideoTrack.Get(), CLIP_KIND_PHOTO), (std::vector<double>{0, 5}));
}

TEST_F(TitleEntriesTest, ASlideshowIsAvailableWhileOnePictureIsLeft)
{
    const std::string first = fixtures::CopyInto(folder, fixtures::Jpeg(), "a.jpg");
    const std::string second = fixtures::CopyInto(folder, fixtures::Png(), "b.png");
    auto show = Slideshow({first, second});
    EXPECT_TRUE(show->IsSlideshowAvailable());
    // The files are deleted from disk while the entry stays as it is, so availability has to be
    // looked up at each call and not remembered from creation.
    std::filesystem::remove(first);
    EXPECT_TRUE(show->IsSlideshowAvailable());
    std::filesystem::remove(second);
    EXPECT_FALSE(show->IsSlideshowAvailable());

    TMediaSrcEntry empty;
    // A slideshow source without any picture loads with the result 6, not 0, and is then
    // unavailable. An entry that was never given a source counts as available.
    EXPECT_EQ(empty.LoadFromSource(fixtures::NewSource(MST_SLIDESHOW).Get()), 6);
    EXPECT_FALSE(empty.IsSlideshowAvailable());
    EXPECT_TRUE(TMediaSrcEntry().IsSlideshowAvailable());
}

TEST_F(TitleEntriesTest, FilesAreNamedAfterThemselvesAndHostileOnesAreRefused)
{
    auto file = File(fixtures::Video1s());
    EXPECT_EQ(file->MediaKind, TMediaKind::File);
    EXPECT_EQ(file->Alias, u"one");
    EXPECT_EQ(file->TimeText, u"00:00:01");
    EXPECT_EQ(file->FilePath, fixtures::Wide(fixtures::Video1s()));
    EXPECT_EQ(file->AudioInfoRecord.channels, 2);
    EXPECT_EQ(file->GetTitleSetIndex(), 1);
    VideoFormat video{};
    EXPECT_TRUE(file->GetVideoInfoRecord(video));
    EXPECT_EQ(video.width, 160);

    // A text file and a concat list both named as videos, and a path with no file behind it, must
    // each fail at creation. The name alone is never enough to make a file entry.
    for (const std::string& path :
         {fixtures::TextAsVideo(folder), fixtures::ConcatListAsVideo(folder), folder.File("deleted.mp4")}) {
        TMediaSrcEntry entry;
        EXPECT_FALSE(entry.CreateFileSource(fixtures::Wide(path), 1)) << path;
    }
    TMediaSrcEntry notAPicture;
    EXPECT_FALSE(notAPicture.CreateSlideshowSource(Picture(fixtures::TextAsVideo(folder)), 1, 1));
}

TEST_F(TitleEntriesTest, AnImportKeepsOnlyWhatTheTitleSetTook)
{
    TTitleSetEntry title(&manager);
    ASSERT_TRUE(title.InitInterface());
    ASSERT_TRUE(manager.AddTitleInMediaMgr(title.MediaSrc.Get()));
    auto first = File(fixtures::Video1s());
    auto second = File(fixtures::Video1s());
    auto show = Slideshow({fixtures::Jpeg(), fixtures::Png(), fixtures::Jpeg()});
    // The title borrows these pointers; the entries stay owned by the test and must outlive the
    // call. The import empties the list, and its empty result means that every source was taken.
    title.PendingSources = {first.get(), second.get(), show.get()};
    title.FailedFiles = {u"/media/broken.avi"};
    EXPECT_TRUE(title.AddInTitleSet().empty());
    EXPECT_TRUE(title.PendingSources.empty());
    EXPECT_EQ(Members(title), "one;one;Slideshow 1;");
    // Three sources taken in one import raise a single change, and the file that failed earlier is
    // reported in one list and then forgotten. The time text adds both one-second videos to the
    // fifteen-second show: 17 seconds.
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(feedback.lists.size(), 1u);
    EXPECT_EQ(feedback.lists[0].first, u"INF_DecodeFailed");
    EXPECT_TRUE(title.FailedFiles.empty());
    EXPECT_EQ(title.TimeText(), u"00:00:17");

    // A source the title set cannot hold is answered back, so its row goes.
    TMediaSrcEntry wrong;
    // A title set inside a title set is refused. The refusal does not stop the batch: the valid
    // entry queued behind it still becomes the fourth member, and only the refused pointer comes
    // back.
    wrong.MediaSrc = fixtures::NewSource(MST_TITLESET);
    auto third = File(fixtures::Video1s());
    third->SetAlias(u"third");
    title.PendingSources = {&wrong, third.get()};
    EXPECT_EQ(title.AddInTitleSet(), std::vector<TMediaSrcEntry*>{&wrong});
    EXPECT_EQ(Members(title), "one;one;Slideshow 1;third;");
    title.PendingSources = {&wrong};
    EXPECT_EQ(title.AddInTitleSet(), std::vector<TMediaSrcEntry*>{&wrong});
    // The two calls with the refused source add one failure and one change between them, on top of
    // the first import's change.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(changes, 2);
}

TEST_F(TitleEntriesTest, MovesInsideAndAcrossTitles)
{
    TTitleSetEntry upper(&manager), lower(&manager);
    ASSERT_TRUE(upper.InitInterface() && lower.InitInterface());
    std::vector<std::unique_ptr<TMediaSrcEntry>> files;
    for (const char16_t* name : {u"a", u"b", u"c", u"d"}) {
        files.push_back(File(fixtures::Video1s()));
        files.back()->SetAlias(name);
    }
    upper.PendingSources = {files[0].get(), files[1].get(), files[2].get()};
    upper.AddInTitleSet();
    lower.PendingSources = {files[3].get()};
    lower.AddInTitleSet();

    // c one step up inside its title.
    upper.ItemsToStep = {files[2].get()};
    upper.StepDirection = -1;
    upper.UpdateMediasrc({files[0].get(), files[2].get(), files[1].get()});
    EXPECT_EQ(Members(upper), "a;c;b;");

    // b (the last row) one step down: it becomes the lower title's first row.
    upper.ItemsToRemove = {files[1].get()};
    lower.ItemsToInsert = {files[1].get()};
    lower.StepDirection = 1;
    upper.UpdateMediasrc({files[0].get(), files[2].get()});
    lower.UpdateMediasrc({files[1].get(), files[3].get()});
    EXPECT_EQ(Members(upper), "a;c;");
    EXPECT_EQ(Members(lower), "b;d;");

    // a dragged before d, then c after b.
    upper.ItemsToRemove = {files[0].get()};
    upper.DeleteSelectItem();
    lower.ItemsToInsert = {files[0].get()};
    EXPECT_TRUE(lower.InsertMediasrcToTitle(files[3].get(), true));
    EXPECT_EQ(Members(lower), "b;a;d;");
    upper.ItemsToRemove = {files[2].get()};
    upper.DeleteSelectItem();
    lower.ItemsToInsert = {files[2].get()};
    EXPECT_TRUE(lower.InsertMediasrcToTitle(files[1].get(), false));
    EXPECT_EQ(Members(lower), "b;c;a;d;");
    EXPECT_EQ(Members(upper), "");
    EXPECT_EQ(failures, 0);

    // Nothing collected: no call; a step the title set refuses asks for a rebuild.
    lower.UpdateMediasrc({});
    EXPECT_EQ(failures, 0);
    // A direction of 0 is no step, so the title set refuses it. The queue is emptied all the same,
    // the failure is signalled once and the order of the members does not change.
    lower.ItemsToStep = {files[2].get()};
    lower.StepDirection = 0;
    lower.UpdateMediasrc({});
    EXPECT_TRUE(lower.ItemsToStep.empty());
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(Members(lower), "b;c;a;d;");
}

TEST_F(TitleEntriesTest, AMergedSlideshowBringsCopiesOfItsPicturesItsMusicAndItsValues)
{
    auto target = Slideshow({fixtures::Jpeg(), fixtures::Png()});
    auto merged = Slideshow({fixtures::Png()}, 2);
    com::ComPtr<IClip> music;
    double length = 0;
    auto tone = manager.SourceFactory->CreateAVResource(fixtures::Wide(fixtures::Tone1s()));
    ASSERT_TRUE(tone);
    // The tone goes on the merged show's audio track at 0, so after the merge its start shows by
    // how much the music was shifted.
    ASSERT_TRUE(merged->TimeLine.CreateClip(CLIP_KIND_MEDIA, tone->GetResource().Get(), music, length));
    ASSERT_TRUE(merged->TimeLine.InsertClip(music.Get(), merged->AudioTrack.Get(), 0.0, nullptr));
    merged->SlideShow->SetUserValue(base::Bstr(u"AutoRepeat").Get(), 1);

    // The expected fades must be worked out before the merge, which changes the target's track.
    // The target's two pictures fill ten seconds, so each fade of the merged show is expected ten
    // seconds later than it stood.
    std::vector<double> fades = Starts(target->VideoTrack.Get(), CLIP_KIND_TRANSITION);
    for (double start : Starts(merged->VideoTrack.Get(), CLIP_KIND_TRANSITION)) fades.push_back(10 + start);

    TTitleSetEntry title(&manager);
    // The title only carries the list of shows to merge here; it needs no title set of its own for
    // this call, and the list is empty afterwards.
    title.ItemsToInsert = {merged.get()};
    title.MergeInto(*target);
    EXPECT_TRUE(title.ItemsToInsert.empty());
    // The merged picture starts at 10, where the target used to end, and the tone moves there with
    // it. Length and time text grow from 10 to 15 seconds.
    EXPECT_EQ(Starts(target->VideoTrack.Get(), CLIP_KIND_PHOTO), (std::vector<double>{0, 5, 10}));
    EXPECT_EQ(Starts(target->VideoTrack.Get(), CLIP_KIND_TRANSITION), fades);
    EXPECT_EQ(Starts(target->AudioTrack.Get(), CLIP_KIND_MEDIA), std::vector<double>{10});
    EXPECT_DOUBLE_EQ(target->SlideshowLength, 15.0);
    EXPECT_EQ(target->TimeText, u"00:00:15");
    LONG repeat = 0;
    EXPECT_EQ(target->SlideShow->GetUserValue(base::Bstr(u"AutoRepeat").Get(), &repeat), S_OK);
    EXPECT_EQ(repeat, 1);

    // The merged slideshow keeps its own clips; the target holds copies.
    com::ComPtr<IClip> own, copied;
    merged->VideoTrack->GetClip(0, own.Out());
    // In time order: picture, fade, picture, fade, then the merged picture.
    target->VideoTrack->GetClip(4, copied.Out());
    EXPECT_NE(own.Get(), copied.Get());
    // The source show still has its picture and its fade, so merging has copied the clips and not
    // moved them.
    INT mergedCount = 0;
    merged->VideoTrack->GetClipCount(&mergedCount);
    EXPECT_EQ(mergedCount, 2);
}

TEST_F(TitleEntriesTest, EntriesAreFilledAgainFromTheManagersModel)
{
    TTitleSetEntry title(&manager);
    ASSERT_TRUE(title.InitInterface());
    ASSERT_TRUE(title.SetAlias(u"Holiday"));
    auto file = File(fixtures::Video1s());
    auto show = Slideshow({fixtures::Jpeg()}, 3);
    title.PendingSources = {file.get(), show.get()};
    title.AddInTitleSet();

    // New entries are filled from the sources alone, without the entries that made them, as
    // happens when rows are built again from the model. Aliases, path, times and kinds must all
    // come back.
    TTitleSetEntry loadedTitle(&manager);
    ASSERT_TRUE(loadedTitle.LoadFromSource(title.MediaSrc.Get()));
    EXPECT_EQ(loadedTitle.GetAlias(), u"Holiday");
    const auto members = loadedTitle.Members();
    ASSERT_EQ(members.size(), 2u);
    TMediaSrcEntry loadedFile, loadedShow;
    EXPECT_EQ(loadedFile.LoadFromSource(members[0].Get()), 0);
    EXPECT_EQ(loadedFile.Alias, u"one");
    EXPECT_EQ(loadedFile.FilePath, fixtures::Wide(fixtures::Video1s()));
    EXPECT_EQ(loadedFile.TimeText, u"00:00:01");
    EXPECT_EQ(loadedShow.LoadFromSource(members[1].Get()), 0);
    EXPECT_EQ(loadedShow.MediaKind, TMediaKind::Slideshow);
    EXPECT_EQ(loadedShow.Alias, u"Slideshow 3");
    EXPECT_EQ(loadedShow.TimeText, u"00:00:05");
    // A file source is not a title set, so a title refuses to load from it.
    EXPECT_FALSE(TTitleSetEntry(&manager).LoadFromSource(members[0].Get()));
}

} // namespace
