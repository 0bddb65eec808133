// Title sets: members end to end, a chapter per member, chapter sources.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "testing/TestSupport.h"

namespace {

using namespace fixtures;

// Builds titles out of file and slideshow sources and checks what follows from the list of
// members: total length, chapter times and labels, chapter pictures and the source cut out for one
// chapter. Small helpers fetch the title interface and turn the member list into ids, so that
// order can be compared as plain strings. Tests that look at picture files first set up a
// thumbnail folder, because the server has to know the folder before it writes there.
struct ThumbnailFolder {
    testsupport::TempFolder folder;
    // Declared after the folder and so destroyed before it, which leaves the folder in place while
    // the manager cleans up.
    ComPtr<IWellspring> manager = NewManager();
    ThumbnailFolder() { EXPECT_EQ(manager->SetTempPath(Text(folder.Path() + "/").Get()), S_OK); }
};

// The result of the query is not passed on: for a source that is no title the pointer comes back
// null.
ComPtr<ITitleSet> TitleOf(IMediaSrc* source)
{
    ComPtr<ITitleSet> title;
    source->QueryInterface(IID_ITitleSet, title.OutVoid());
    return title;
}

// Uses the title interface without a null check, so it may be called only with a title set.
std::vector<std::string> Members(IMediaSrc* source)
{
    std::vector<std::string> ids;
    ComPtr<ITitleSet> title = TitleOf(source);
    INT n = 0;
    title->GetMediaSrcCount(&n);
    for (INT i = 0; i < n; ++i) {
        ComPtr<IMediaSrc> member;
        title->GetMediaSrc(i, member.Out());
        ids.push_back(Id(member.Get()));
    }
    return ids;
}

TEST(TitleSet, MembersPlayEndToEndWithAChapterEach)
{
    ThumbnailFolder thumbnails;
    ComPtr<IMediaSrc> a = NewFile(Video2s()), b = NewSlideShow({Jpeg()}, true, 1), c = NewFile(Video1s());
    ComPtr<IMediaSrc> title = NewTitle({a.Get(), b.Get(), c.Get()});
    // The members add up to 2000 + 5000 + 1000 ms; the slack allows for files that are not cut to
    // the exact millisecond.
    EXPECT_NEAR(static_cast<double>(Duration(title.Get())), 8000, 60);
    const auto chapters = Chapters(title.Get());
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0], "0:Chapter1");
    // stod stops at the colon, so "2000:Chapter2" gives 2000.
    EXPECT_NEAR(std::stod(chapters[1]), 2000, 50);
    EXPECT_EQ(chapters[1].substr(chapters[1].find(':')), ":Chapter2");
    EXPECT_NEAR(std::stod(chapters[2]), 7000, 60);
    // Each chapter shows its member's thumbnail.
    const auto pictures = ChapterPictures(title.Get());
    // 666 is a third of the file's 2000 ms; the slideshow below uses time 0.
    EXPECT_EQ(pictures[0], thumbnails.folder.Path() + "/thumb_" + Id(a.Get()) + "_666.bmp");
    EXPECT_EQ(pictures[1], thumbnails.folder.Path() + "/thumb_" + Id(b.Get()) + "_0.bmp");

    ComPtr<ITitleSet> set = TitleOf(title.Get());
    // A chapter's source plays the clips of the title from the chapter's start
    // up to the next chapter, at their times in the title.
    ComPtr<IMediaSrc> part;
    ASSERT_EQ(set->GetChapterMediaSrc(1, part.Out()), S_OK);
    // The second chapter runs from 2000 to 7000, yet the duration is 7000 and not 5000, because
    // the clips keep their times in the title.
    EXPECT_NEAR(static_cast<double>(Duration(part.Get())), 7000, 60);
    EXPECT_EQ(Chapters(part.Get()), Chapters(title.Get()));
    // Deleting the second chapter relabels the rest.
    LONGLONG second = 0;
    // Asked for instead of assumed: the start is only near 2000, and deletion needs the time of an
    // existing chapter.
    title->GetChapterStartTime(1, &second);
    EXPECT_EQ(title->DeleteChapter(second), S_OK);
    // The chapter near 7000 was the third; with its predecessor gone it moves up and is named
    // Chapter2.
    EXPECT_EQ(Chapters(title.Get())[1].substr(Chapters(title.Get())[1].find(':')), ":Chapter2");

    // The last chapter's source takes the clips from its start to the end.
    ASSERT_EQ(set->GetChapterMediaSrc(1, part.Out()), S_OK);
    EXPECT_NEAR(static_cast<double>(Duration(part.Get())), 8000, 60);
    MediaSample* sample = nullptr;
    // 7500 lies inside the last member, which spans 7000 to 8000. Only the sample is examined, not
    // the result code.
    part->GetVideoFrame(7500, &sample);
    ASSERT_NE(sample, nullptr);

    // Removing down to one member leaves no chapter.
    IMediaSrc* gone[] = {b.Get(), c.Get()};
    EXPECT_EQ(set->RemoveMediaSrc(gone, 2), S_OK);
    EXPECT_TRUE(Chapters(title.Get()).empty());
    EXPECT_NEAR(static_cast<double>(Duration(title.Get())), 2000, 50);
}

TEST(TitleSet, InsertAndOrderMembers)
{
    // All four come from the same file but are separate sources. Membership goes by source, so c
    // and d are accepted below while a second a is refused.
    ComPtr<IMediaSrc> a = NewFile(Video1s()), b = NewFile(Video1s()), c = NewFile(Video1s()), d = NewFile(Video1s());
    ComPtr<IMediaSrc> title = NewTitle({a.Get(), b.Get()});
    ComPtr<ITitleSet> set = TitleOf(title.Get());
    IMediaSrc* again[] = {a.Get()};
    EXPECT_EQ(set->InsertMediaSrc(nullptr, again, 1, 1), E_INVALIDARG);
    IMediaSrc* itself[] = {title.Get()};
    EXPECT_EQ(set->InsertMediaSrc(nullptr, itself, 1, 1), E_INVALIDARG) << "a title never holds itself";
    IMediaSrc* more[] = {c.Get(), d.Get()};
    EXPECT_GE(set->InsertMediaSrc(a.Get(), more, 2, 1), 0);
    // Both new members land directly behind a, in the order of the array, and push b to the end.
    EXPECT_EQ(Members(title.Get()), (std::vector<std::string>{Id(a.Get()), Id(c.Get()), Id(d.Get()), Id(b.Get())}));
    IMediaSrc* step[] = {d.Get()};
    EXPECT_EQ(set->StepMoveMediaSrc(step, 1, 1), S_OK);
    // One step forward swaps d with its right-hand neighbour b.
    EXPECT_EQ(Members(title.Get()), (std::vector<std::string>{Id(a.Get()), Id(c.Get()), Id(b.Get()), Id(d.Get())}));
    EXPECT_EQ(set->StepMoveMediaSrc(step, 1, 2), E_INVALIDARG);
    EXPECT_EQ(Chapters(title.Get()).size(), 4u);
}

TEST(TitleSet, FrameAndFormatGettersAnswerFailWhileDelivering)
{
    ComPtr<IMediaSrc> a = NewFile(Video1s());
    ComPtr<IMediaSrc> title = NewTitle({a.Get()});
    MediaSample* sample = nullptr;
    // Pins the odd contract that a title answers E_FAIL and still fills the pointer, so callers
    // have to test the pointer and not the result.
    EXPECT_EQ(title->GetVideoFrame(500, &sample), E_FAIL);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->kind, MEDIA_SAMPLE_VIDEO);
    EXPECT_EQ(sample->width, 160);
    VideoFormat* format = nullptr;
    EXPECT_EQ(title->GetVideoInfo(&format), E_FAIL);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->width, 160);
    AudioFormat* audio = nullptr;
    EXPECT_EQ(title->GetAudioInfo(&audio), E_FAIL);
    ASSERT_NE(audio, nullptr);
    // The records belong to the title, not to the decoders of the moment.
    title->ReleaseVADecoder();
    EXPECT_EQ(format->width, 160);
    EXPECT_GT(audio->sampleRate, 0);
    title->ReCreateVADecoder();
    // The title lasts 1 s, so 5000 ms lies past its end.
    EXPECT_EQ(title->GetAudioFrame(5000, &sample), E_INVALIDARG);
    // The temporary source is gone after this statement; the title pointer holds a reference of
    // its own and keeps the object alive.
    ComPtr<ITitleSet> empty = TitleOf(NewSource(MST_TITLESET).Get());
    EXPECT_EQ(empty->UpdateTitleSet(1), E_FAIL);
}

TEST(TitleSet, CopiesAreWholeAndIndependent)
{
    ComPtr<IMediaSrc> a = NewFile(Video1s()), b = NewSlideShow({Png()}, false, -1);
    ComPtr<IMediaSrc> title = NewTitle({a.Get(), b.Get()});
    title->SetAlias(base::Bstr(u"Title1").Get());
    title->SetPreviewDuration(10, 20, 1);
    ComPtr<IMediaSrc> copy = NewSource(MST_TITLESET);
    ASSERT_EQ(copy->Clone(title.Get()), S_OK);
    EXPECT_EQ(Describe(copy.Get()), Describe(title.Get()));
    EXPECT_NE(Members(copy.Get())[0], "");
    ComPtr<IMediaSrc> member;
    TitleOf(copy.Get())->GetMediaSrc(0, member.Out());
    // Compares object addresses, since equal descriptions alone could also come from a shared
    // member.
    EXPECT_NE(member.Get(), a.Get()) << "members are copied, not shared";
    EXPECT_EQ(NewSource(MST_TITLESET)->Clone(a.Get()), E_INVALIDARG);
}

} // namespace
