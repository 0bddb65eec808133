// File and slideshow sources: chapters, thumbnails, loading, copies, music.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "Fixtures.h"
#include "base/File.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace {

using namespace fixtures;

// The thumbnail folder of the server, set on a manager that lives as long.
struct ThumbnailFolder {
    // Members are destroyed in reverse order, so the manager goes first, while the folder still
    // exists. That matters because the manager deletes thumbnail files in it when it is released.
    testsupport::TempFolder folder;
    ComPtr<IWellspring> manager = NewManager();
    // The path is handed over with its trailing slash; the file names expected further down follow
    // directly after it.
    ThumbnailFolder() { EXPECT_EQ(manager->SetTempPath(Text(folder.Path() + "/").Get()), S_OK); }
};

// The rules the table pins: a list that is not empty starts at 0, ascends, holds no time twice and
// stays below the duration. Adding 500 to an empty list therefore gives 0 and 500, and deleting
// 500 again leaves only the 0, which is dropped too, so the list ends empty.
TEST(Chapters, ListKeepsItsInvariants)
{
    ThumbnailFolder thumbnails;
    // Each step runs on a fresh file source of 2000 ms; the list after it.
    struct Step {
        char op; // 'a' AddChapter, 'd' DeleteChapter
        LONGLONG time;
        HRESULT result;
        const char* list;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a later first chapter brings one at 0", {{'a', 500, S_OK, "0 500"}}},
        {"the same time twice", {{'a', 500, S_OK, "0 500"}, {'a', 500, E_INVALIDARG, "0 500"}}},
        {"at the duration", {{'a', 2000, E_INVALIDARG, ""}}},
        {"negative", {{'a', -1, E_INVALIDARG, ""}}},
        {"0 alone holds one", {{'a', 0, S_OK, "0"}, {'a', 700, S_OK, "0 700"}}},
        {"kept in order", {{'a', 1500, S_OK, "0 1500"}, {'a', 700, S_OK, "0 700 1500"}}},
        {"deleting to one empties", {{'a', 500, S_OK, "0 500"}, {'d', 500, S_OK, ""}}},
        {"0 is never deleted alone", {{'a', 500, S_OK, "0 500"}, {'d', 0, E_INVALIDARG, "0 500"}}},
        {"an absent time", {{'a', 500, S_OK, "0 500"}, {'d', 900, E_INVALIDARG, "0 500"}}},
        {"beyond the duration", {{'a', 500, S_OK, "0 500"}, {'d', 2500, E_INVALIDARG, "0 500"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IMediaSrc> source = NewFile(Video2s());
        for (const Step& s : c.steps) {
            // The list is compared after refused steps as well, so a failing call has to leave it
            // exactly as it was.
            EXPECT_EQ(s.op == 'a' ? source->AddChapter(s.time) : source->DeleteChapter(s.time), s.result);
            std::string list;
            for (const auto& chapter : Chapters(source.Get())) {
                // An entry reads "time:label"; only the part before the colon is kept, which
                // leaves the labels out of the comparison.
                list += (list.empty() ? "" : " ") + chapter.substr(0, chapter.find(':'));
            }
            EXPECT_EQ(list, s.list);
        }
    }
    ComPtr<IMediaSrc> source = NewFile(Video2s());
    base::Bstr label;
    INT count = -1;
    EXPECT_EQ(source->GetChapterLabel(0, label.Out()), E_INVALIDARG);
    EXPECT_EQ(source->GetChapterCount(nullptr), E_INVALIDARG);
    source->AddChapter(500);
    source->GetChapterCount(&count);
    // Adding 500 also brought the chapter at 0, so the count is 2 and index 2 is the first one
    // past the end.
    EXPECT_EQ(source->GetChapterLabel(count, label.Out()), E_INVALIDARG);
    EXPECT_EQ(source->SetChapterLabel(1, base::Bstr(std::u16string(300, u'x')).Get()), S_OK);
    EXPECT_EQ(source->GetChapterLabel(1, label.Out()), S_OK);
    // The 300 characters were accepted with S_OK but cut, so a caller learns of the loss only by
    // reading the label back.
    EXPECT_EQ(label.Length(), 127u);
}

TEST(Thumbnails, AreBitmapFilesNamedAfterSourceKindAndTime)
{
    ThumbnailFolder thumbnails;
    ComPtr<IMediaSrc> source = NewFile(Video2s());
    const std::string id = Id(source.Get());
    ASSERT_EQ(source->AddChapter(1500), S_OK);
    const auto pictures = ChapterPictures(source.Get());
    // One call to AddChapter yields two pictures, since the chapter at 1500 brings one at 0 with
    // it.
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0], thumbnails.folder.Path() + "/chapter_" + id + "_0.tmp");
    EXPECT_EQ(pictures[1], thumbnails.folder.Path() + "/chapter_" + id + "_1500.tmp");
    for (const auto& p : pictures) {
        EXPECT_EQ(ProbeSize(p), "160,120") << p;
        // File header, information header and 32-bit pixels without a colour table: 14 + 40 +
        // 76800 = 76854 bytes. Rows of 640 bytes need no padding.
        EXPECT_EQ(base::FileSize(p), 14 + 40 + 160 * 120 * 4);
    }

    ComPtr<IThumbnail> thumbnail;
    ASSERT_EQ(source.As(IID_IThumbnail, thumbnail), S_OK);
    base::Bstr path;
    ASSERT_EQ(thumbnail->GetThumbnail(path.Out()), S_OK);
    // A third of the 2000 ms.
    EXPECT_EQ(Utf8(path), thumbnails.folder.Path() + "/thumb_" + id + "_666.bmp");
    EXPECT_EQ(ProbeSize(Utf8(path)), "160,120");
    // S_FALSE is still a success code, so callers that test with SUCCEEDED treat a found file like
    // a new one.
    EXPECT_EQ(thumbnail->GetThumbnail(path.Out()), S_FALSE) << "the file of the first call is found";

    // The manager deletes the source thumbnails, not the chapter pictures.
    thumbnails.manager.Reset();
    EXPECT_FALSE(base::FileExists(Utf8(path)));
    EXPECT_TRUE(base::FileExists(pictures[1]));
}

TEST(FileSource, LoadsDecodesAndCopies)
{
    ThumbnailFolder thumbnails;
    ComPtr<IMediaSrc> source = NewFile(Video2s());
    EXPECT_NEAR(static_cast<double>(Duration(source.Get())), 2000, 50);
    ComPtr<IMediaStream> a, b;
    ASSERT_EQ(source->GetADecoder(a.Out()), S_OK);
    ASSERT_EQ(source->GetADecoder(b.Out()), S_OK);
    // Each call has to give a decoder of its own; a shared one would let two readers disturb each
    // other's position.
    EXPECT_NE(a.Get(), b.Get());

    // A file that cannot be loaded leaves the source as it was.
    ComPtr<IFileSrc> file;
    source.As(IID_IFileSrc, file);
    const std::string before = Describe(source.Get());
    testsupport::TempFolder folder;
    const std::string junk = folder.File("junk.mp4");
    ASSERT_TRUE(base::WriteFileText(junk, "not a video"));
    EXPECT_LT(file->LoadFile(Text(junk).Get()), 0);
    EXPECT_LT(file->LoadFile(Text(folder.File("missing.mp4")).Get()), 0);
    // Neither the unreadable file nor the absent one may change the description, so loading must
    // not drop the old state before the new file has proved usable.
    EXPECT_EQ(Describe(source.Get()), before);

    source->AddChapter(800);
    source->SetAlias(base::Bstr(u"Holiday").Get());
    source->SetPreviewDuration(100, 900, 1);
    ComPtr<IMediaSrc> copy = NewSource(MST_FILE);
    ASSERT_EQ(copy->Clone(source.Get()), S_OK);
    // Chapter, alias and preview range were set just before, so the comparison covers values that
    // differ from those of a fresh source.
    EXPECT_EQ(Describe(copy.Get()), Describe(source.Get()));
    // A copy is possible only between sources of the same kind; a file source refuses a slideshow.
    EXPECT_EQ(NewSource(MST_FILE)->Clone(NewSlideShow({Jpeg()}, false, -1).Get()), E_INVALIDARG);
}

TEST(SlideShow, MusicIsRepeatedOverThePictures)
{
    // Pictures of 5 s each; the tone lasts 1 s (10 000 000 units per second).
    const LONGLONG second = 10000000;
    struct Case {
        int repeat;
        // A reference member is enough here: the braces of the array's initialiser keep even a
        // temporary bound to it alive as long as the array.
        const std::string& tone;
        std::vector<std::pair<LONGLONG, LONGLONG>> music;
    };
    const Case cases[] = {
        {1,
         Tone1s(),
         {{0, second}, {second, second}, {2 * second, second}, {3 * second, second}, {4 * second, second}}},
        {1, Tone3s(), {{0, 3 * second}, {3 * second, 2 * second}}},
        {0, Tone3s(), {{0, 3 * second}}},
        {0, Tone1s(), {{0, second}}},
        {-1, Tone1s(), {{0, second}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repeat);
        ComPtr<IMediaSrc> show = NewSlideShow({Jpeg()}, true, c.repeat, c.tone);
        // Pairs are start and length. With repeat 1 the 3 s tone fills the 5 s picture as 0 to 3 s
        // plus a second copy cut to 2 s; with 0 or -1 it is placed once.
        EXPECT_EQ(Clips(AudioTrack(show.Get()).Get()), c.music);
    }
    // Without pictures the music is kept as it is.
    ComPtr<IMediaSrc> silent = NewSlideShow({}, true, 1, Tone3s());
    EXPECT_EQ(Clips(AudioTrack(silent.Get()).Get()), (std::vector<std::pair<LONGLONG, LONGLONG>>{{0, 3 * second}}));
    ComPtr<ISlideShow> show;
    NewSlideShow({Jpeg()}, false, -1).As(IID_ISlideShow, show);
    // A start value that the getter would hardly produce, so the check below can tell that a
    // failed read leaves the caller's variable alone.
    LONG value = 7;
    EXPECT_EQ(show->GetUserValue(base::Bstr(u"SlideShowIndex").Get(), &value), E_FAIL);
    EXPECT_EQ(value, 7);
}

// Filling 5 s with copies of a clip that has no length would never finish, as each copy advances
// the position by nothing. The show starts with repeating off so that the clip can be trimmed
// first; only then is repeating switched on.
TEST(SlideShow, MusicWithItsOutPointAtItsInPointIsNotRepeated)
{
    ComPtr<IMediaSrc> show = NewSlideShow({Jpeg()}, true, 0, Tone3s());
    ComPtr<ITrack> audio = AudioTrack(show.Get());
    ComPtr<IClip> music;
    ASSERT_EQ(audio->GetClip(0, music.Out()), S_OK);
    const LONGLONG in = 5000000;
    music->SetInPoint(in, nullptr);
    music->SetOutPoint(in, nullptr);
    ComPtr<ISlideShow> repeated;
    ASSERT_EQ(show.As(IID_ISlideShow, repeated), S_OK);
    repeated->SetUserValue(base::Bstr(u"AutoRepeat").Get(), 1);
    const auto clips = Clips(AudioTrack(show.Get()).Get());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].first, 0);
    // Allows a length of 0 or of one unit, a ten-millionth of a second.
    EXPECT_LE(clips[0].second, 1);
}

TEST(SlideShow, CleaningPacksPicturesAndKeepsTransitionsAtTheirEnds)
{
    ThumbnailFolder thumbnails;
    const LONGLONG second = 10000000;
    ComPtr<IMediaSrc> show = NewSource(MST_SLIDESHOW);
    ComPtr<ITrack> video = VideoTrack(show.Get());
    // A transition first, a picture at 0 with a transition over its end, a
    // gap of 2 s, the second picture.
    ASSERT_EQ(video->AddClip(TransitionClip().Get(), 0, nullptr), S_OK);
    ASSERT_EQ(video->AddClip(PhotoClip(Jpeg()).Get(), 0, nullptr), S_OK);
    ASSERT_EQ(video->AddClip(TransitionClip().Get(), 4 * second, nullptr), S_OK);
    ASSERT_EQ(video->AddClip(PhotoClip(Png()).Get(), 7 * second, nullptr), S_OK);
    ComPtr<IThumbnail> thumbnail;
    // Nothing here asks for cleaning by name: the request for a thumbnail is what triggers it, so
    // the track must be read after that call.
    show.As(IID_IThumbnail, thumbnail);
    base::Bstr path;
    ASSERT_EQ(thumbnail->GetThumbnail(path.Out()), S_OK);
    // The transition at the very start is gone and the one at 4 s still ends with the first
    // picture at 5 s. The second picture moved from 7 s to 5 s, which closes the gap.
    EXPECT_EQ(Clips(video.Get()), (std::vector<std::pair<LONGLONG, LONGLONG>>{
                                      {0, 5 * second}, {4 * second, second}, {5 * second, 5 * second}}));
}

TEST(SlideShow, FormatRecordsStayReadableAfterTheCall)
{
    ComPtr<IMediaSrc> show = NewSlideShow({Jpeg()}, true, 0, Tone1s());
    VideoFormat* video = nullptr;
    AudioFormat* audio = nullptr;
    ASSERT_EQ(show->GetVideoInfo(&video), S_OK);
    ASSERT_EQ(show->GetAudioInfo(&audio), S_OK);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    // Read after the getters returned, and again after the decoders the
    // records describe are gone.
    for (const char* when : {"after the call", "after the decoders are released"}) {
        SCOPED_TRACE(when);
        EXPECT_GT(video->width, 0);
        EXPECT_GT(video->height, 0);
        EXPECT_GT(video->frameRate, 0.0);
        EXPECT_GT(audio->sampleRate, 0);
        EXPECT_GT(audio->channels, 0);
        // Runs at the end of each pass, so the first pass reads the records with the decoders
        // still there and the second reads the same pointers without them.
        show->ReleaseVADecoder();
    }
}

TEST(SlideShow, CopiesAndThumbnails)
{
    ThumbnailFolder thumbnails;
    ComPtr<IMediaSrc> show = NewSlideShow({Jpeg(), Png()}, true, 1);
    // Two pictures of 5 s each, in milliseconds.
    EXPECT_NEAR(static_cast<double>(Duration(show.Get())), 10000, 50);
    ComPtr<IThumbnail> thumbnail;
    show.As(IID_IThumbnail, thumbnail);
    base::Bstr path;
    ASSERT_EQ(thumbnail->GetThumbnail(path.Out()), S_OK);
    // A slideshow's thumbnail is named for time 0, whereas a file source's is named for a third of
    // its duration.
    EXPECT_EQ(Utf8(path), thumbnails.folder.Path() + "/thumb_" + Id(show.Get()) + "_0.bmp");
    EXPECT_FALSE(ProbeSize(Utf8(path)).empty());

    show->AddChapter(5000);
    ComPtr<IMediaSrc> copy = NewSource(MST_SLIDESHOW);
    ASSERT_EQ(copy->Clone(show.Get()), S_OK);
    EXPECT_EQ(Describe(copy.Get()), Describe(show.Get()));
}

} // namespace

namespace {

using namespace fixtures;

TEST(MissingFiles, ThePlatformReportsFromOtherThreadsReachTheErrorList)
{
    testsupport::TempFolder media;
    // Static, so that the pointer given to the server stays valid even if a report arrives after
    // the test has returned.
    static ProjectErrorList errors;
    ComPtr<IWellspring> manager = NewManager();
    ComPtr<IProjectData> data;
    manager.As(IID_IProjectData, data);
    ASSERT_EQ(data->SetErrorHandle(&errors), S_OK);
    std::vector<ComPtr<IMediaSrc>> files;
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(media.File("v" + std::to_string(i) + ".mp4"));
        ASSERT_TRUE(testsupport::Run({"cp", Video1s(), paths.back()}));
        files.push_back(NewFile(paths.back()));
        // Removed only after the source has loaded it, so the loss shows up when a decoder is
        // asked for and not while loading.
        ASSERT_TRUE(base::RemoveFile(paths.back()));
    }
    // Each file's decoder finds its file gone on its own thread.
    std::vector<std::thread> readers;
    for (auto& file : files) {
        // Captures a bare pointer without taking a reference; the vector of sources keeps the
        // objects alive until the threads are joined.
        readers.emplace_back([source = file.Get()] {
            ComPtr<IMediaStream> decoder;
            if (SUCCEEDED(source->GetVDecoder(decoder.Out())) && decoder) decoder->ReadSample();
        });
    }
    // All threads must have ended before the records are read, or late reports would be missed.
    for (auto& t : readers) t.join();
    std::vector<std::string> lost;
    for (const auto& r : errors.Records()) {
        EXPECT_EQ(r.code, PROJECT_ERROR_FILE_MISSING);
        lost.push_back(base::Utf16ToUtf8(r.path));
    }
    // Reports arrive in whatever order the threads run, so they are sorted; the expected paths, v0
    // to v3, are in order already. Equality also shows that each file was reported exactly once.
    std::sort(lost.begin(), lost.end());
    EXPECT_EQ(lost, paths);
}

} // namespace
