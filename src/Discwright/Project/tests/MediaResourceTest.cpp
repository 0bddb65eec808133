/*
 * Follows media from a file path to a resource, its streams and a clip on a timeline track, and
 * checks what callers get when a step fails. The factory turns paths or transition indexes into
 * resources, the timeline service turns resources into clips and places them, and the unit
 * functions convert between seconds and track units. Real media are used for the working cases,
 * while two stub COM classes stand in for a platform that throws or that reports success without a
 * result. Failures must come back as false or null, never as exceptions.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Fixtures.h"
#include "Project/MediaResource.h"
#include "base/Bstr.h"
#include "com/Server.h"

namespace {

using namespace project;

// A track whose every call throws, as a faulty platform might.
class ThrowingTrack : public com::Object<ITrack> {
public:
    HRESULT GetTimeScale(INT* scale) override
    {
        *scale = 1000;
        // Answers normally, so a caller that converts seconds to track units first still gets as
        // far as the clip calls that throw.
        return S_OK;
    }
    HRESULT GetClipCount(INT*) override { throw std::runtime_error("clip count"); }
    HRESULT GetClip(INT, IClip**) override { throw std::runtime_error("clip"); }
    HRESULT InsertClip(IClip*, LONGLONG, LONGLONG*) override { throw std::runtime_error("insert"); }
    HRESULT RemoveClip(IClip*) override { throw std::bad_alloc(); }
    // An int is not derived from std::exception, so only a handler that catches everything stops
    // it.
    HRESULT MoveClip(IClip*, LONGLONG, LONGLONG*) override { throw 42; }
    HRESULT GetClipSpan(IClip*, LONGLONG*, LONGLONG*) override { throw std::runtime_error("span"); }
    HRESULT ReleaseTrackResources() override { return S_OK; }

protected:
    void* FindInterface(REFIID iid) override { return iid == IID_ITrack ? static_cast<ITrack*>(this) : nullptr; }
};

// A stream factory that claims success and makes nothing.
class EmptyStreamFactory : public com::Object<IMediaStreamFactory> {
public:
    HRESULT CreateStreams(IMediaResource*, IMediaStream** audio, IMediaStream** video) override
    {
        if (audio) *audio = nullptr;
        if (video) *video = nullptr;
        // Success with both pointers null forces the caller to look at the pointers and not only
        // at the result code.
        return S_OK;
    }
    HRESULT GetResourceInfo(IMediaResource*, IStreamInfo**) override { return E_NOTIMPL; }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IMediaStreamFactory ? static_cast<IMediaStreamFactory*>(this) : nullptr;
    }
};

TEST(TimeUnits, RoundHalvesToTheEvenNeighbour)
{
    struct Case {
        double seconds;
        INT scale;
        LONGLONG units;
    };
    // Exact halves go to the even side: 2.5 gives 2, 3.5 gives 4, and 0.0125 s at 1000 units per
    // second is 12.5 and gives 12.
    const Case cases[] = {{2.6, 1000, 2600}, {2.5, 1, 2}, {3.5, 1, 4}, {-0.5, 1, 0}, {0.0125, 1000, 12}};
    for (const auto& c : cases) EXPECT_EQ(SecondsToUnits(c.seconds, c.scale), c.units) << c.seconds;
    // The way back to whole seconds rounds alike: 2.6 s becomes 3, while the exact half 2.5 s
    // becomes 2.
    EXPECT_EQ(UnitsToWholeSeconds(2600, 1000), 3);
    EXPECT_EQ(UnitsToWholeSeconds(2500, 1000), 2);
    EXPECT_DOUBLE_EQ(UnitsToSeconds(2600, 1000), 2.6);
    // A scale of zero gives zero instead of a division by it.
    EXPECT_EQ(UnitsToSeconds(5, 0), 0.0);
}

TEST(SourceFactory, OpensRealMediaAndRefusesWhatIsNot)
{
    TSourceFactory factory;
    ASSERT_TRUE(factory.ResourceFactory);

    auto video = factory.CreateAVResource(fixtures::Wide(fixtures::Video1s()));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->GetType(), RESOURCE_TYPE_AV);
    EXPECT_EQ(video->GetVideoInfoCount(), 1);
    EXPECT_EQ(video->GetAudioInfoCount(), 1);
    EXPECT_TRUE(video->GetVideoInfo(0));
    // With one video entry the only valid index is 0; an index at the count or below zero gives
    // null.
    EXPECT_FALSE(video->GetVideoInfo(1));
    EXPECT_FALSE(video->GetAudioInfo(-1));
    EXPECT_EQ(video->GetFilePath(), fixtures::Wide(fixtures::Video1s()));
    // The length is in units of 100 ns, ten million to the second.
    EXPECT_NEAR(static_cast<double>(video->GetLongA()) / 1e7, 1.0, 0.1);

    auto photo = factory.CreatePhotoResource(fixtures::Wide(fixtures::Jpeg()));
    ASSERT_TRUE(photo);
    INT width = 0, height = 0;
    EXPECT_TRUE(photo->GetValuePair(width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    testsupport::TempFolder folder;
    const std::string gone = folder.File("gone.mp4");
    // Plain text, a concat list and a missing file are refused by both creators, whatever the
    // extension claims.
    for (const std::string& path : {fixtures::TextAsVideo(folder), fixtures::ConcatListAsVideo(folder), gone}) {
        EXPECT_FALSE(factory.CreateAVResource(fixtures::Wide(path))) << path;
        EXPECT_FALSE(factory.CreatePhotoResource(fixtures::Wide(path))) << path;
    }
    EXPECT_FALSE(factory.CreatePhotoResource(fixtures::Wide(fixtures::Video1s())));
}

TEST(SourceFactory, TransitionsAreCountedFromNoneAndEndAtTheCount)
{
    TSourceFactory factory;
    const int count = factory.GetTransitionCount();
    // More than one entry is needed, or the last one checked below would be the empty transition
    // itself.
    ASSERT_GT(count, 1);
    EXPECT_FALSE(factory.CreateTransitionResource(count));
    EXPECT_FALSE(factory.CreateTransitionResource(-1));
    auto none = factory.CreateTransitionResource(0);
    ASSERT_TRUE(none);
    // Index 0 means no transition and is part of the count, so valid indexes run from 0 to count -
    // 1 and this entry carries the value -1.
    EXPECT_EQ(none->GetTransitionValue(), -1);
    auto last = factory.CreateTransitionResource(count - 1);
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->GetName().empty());
    EXPECT_TRUE(last->GetFilePath().empty());
}

TEST(SourceFactory, StreamsAreMadeOrTheCallFailsWithBothEmpty)
{
    TSourceFactory factory;
    auto video = factory.CreateAVResource(fixtures::Wide(fixtures::Video1s()));
    auto photo = factory.CreatePhotoResource(fixtures::Wide(fixtures::Png()));
    ASSERT_TRUE(video && photo);
    com::ComPtr<IMediaStream> audio, frames;
    EXPECT_TRUE(factory.CreateStreams(*video, audio, frames));
    EXPECT_TRUE(audio && frames);
    EXPECT_TRUE(factory.CreateStreams(*photo, audio, frames));
    // Still held the audio of the video file before this call, so being empty shows that the call
    // cleared it. A photo has frames only, and that counts as success.
    EXPECT_FALSE(audio);
    EXPECT_TRUE(frames);

    // A factory that answers success with nothing made: no success here.
    factory.StreamFactory = com::ComPtr<IMediaStreamFactory>(com::MakeObject<EmptyStreamFactory>().Get());
    EXPECT_FALSE(factory.CreateStreams(*video, audio, frames));
    // The frames of the photo were still in here, so a failed call must empty both pointers and
    // not leave an old stream behind.
    EXPECT_FALSE(audio || frames);
}

TEST(TimeLineService, ClipsArePlacedInSecondsAndReportedInUnitsOfTheTrack)
{
    TSourceFactory factory;
    TTimeLineService timeline;
    ASSERT_TRUE(timeline.Service && timeline.Program);
    auto photo = factory.CreatePhotoResource(fixtures::Wide(fixtures::Jpeg()));
    ASSERT_TRUE(photo);

    com::ComPtr<IClip> clip;
    double length = 0;
    ASSERT_TRUE(timeline.CreateClip(CLIP_KIND_PHOTO, photo->GetResource().Get(), clip, length));
    EXPECT_TRUE(clip);
    // A photo has no running time of its own; its clip starts out with five seconds.
    EXPECT_DOUBLE_EQ(length, 5.0);

    com::ComPtr<ITrackList> tracks;
    com::ComPtr<ITrack> track;
    ASSERT_EQ(timeline.Program->GetVideoTracks(tracks.Out()), S_OK);
    ASSERT_EQ(tracks->GetTrack(0, track.Out()), S_OK);
    INT scale = 0;
    track->GetTimeScale(&scale);
    double at = -1;
    ASSERT_TRUE(timeline.InsertClip(clip.Get(), track.Get(), 2.6, &at));
    LONGLONG start = -1;
    track->GetClipStart(clip.Get(), &start);
    EXPECT_EQ(start, SecondsToUnits(2.6, scale));
    // The position is rounded to whole track units, so the reported second may differ from 2.6 by
    // at most one unit, 1 / scale.
    EXPECT_NEAR(at, 2.6, 1.0 / scale);

    LONGLONG whole = -1;
    ASSERT_TRUE(timeline.MoveClip(clip.Get(), track.Get(), 2.6, &whole));
    // MoveClip reports whole seconds where InsertClip reports fractions, so 2.6 comes back as 3
    // although the clip was asked to go to 2.6.
    EXPECT_EQ(whole, 3);
    ASSERT_TRUE(timeline.SetClipTime(clip.Get(), false, 4.0, &whole));
    EXPECT_EQ(whole, 4);

    const BitmapInfoHeader* header = nullptr;
    const BYTE* bits = nullptr;
    // A width of zero is refused before the same clip gives a picture at a proper size.
    EXPECT_FALSE(timeline.GetClipThumbnail(0, 120, clip.Get(), &header, &bits));
    EXPECT_TRUE(timeline.GetClipThumbnail(160, 120, clip.Get(), &header, &bits));
    EXPECT_TRUE(header && bits);
    EXPECT_TRUE(timeline.RemoveClip(clip.Get(), track.Get()));
}

TEST(TimeLineService, FailedCreationsHandOutNothing)
{
    TSourceFactory factory;
    TTimeLineService timeline;
    auto video = factory.CreateAVResource(fixtures::Wide(fixtures::Video1s()));
    ASSERT_TRUE(video);
    com::ComPtr<IClip> clip;
    // Starts at 7, so the zero below shows that a failed creation resets the length as well as the
    // clip.
    double length = 7;
    EXPECT_FALSE(timeline.CreateClip(CLIP_KIND_PHOTO, nullptr, clip, length));
    EXPECT_FALSE(clip);
    EXPECT_EQ(length, 0);
    // Something that is no resource at all.
    com::ComPtr<IMediaStream> audio, frames;
    ASSERT_TRUE(factory.CreateStreams(*video, audio, frames));
    // The stream is a valid COM object but not a resource, so the service has to turn it down
    // without treating it as one.
    EXPECT_FALSE(timeline.CreateClip(CLIP_KIND_MEDIA, frames.Get(), clip, length));
    EXPECT_FALSE(clip);
    // A transition clip of a video file.
    EXPECT_FALSE(timeline.CreateClip(CLIP_KIND_TRANSITION, video->GetResource().Get(), clip, length));
    EXPECT_FALSE(clip);
}

TEST(TimeLineService, ExceptionsOfThePlatformEndAsFailures)
{
    TSourceFactory factory;
    TTimeLineService timeline;
    auto photo = factory.CreatePhotoResource(fixtures::Wide(fixtures::Jpeg()));
    com::ComPtr<IClip> clip;
    double length = 0;
    ASSERT_TRUE(timeline.CreateClip(CLIP_KIND_PHOTO, photo->GetResource().Get(), clip, length));
    // The clip comes from the working timeline and only the track is faulty, so the failures below
    // can be put down to the track.
    com::ComPtr<ITrack> track(com::MakeObject<ThrowingTrack>().Get());
    double at = -1;
    LONGLONG whole = -1;
    EXPECT_NO_THROW({
        EXPECT_FALSE(timeline.InsertClip(clip.Get(), track.Get(), 1.0, &at));
        EXPECT_FALSE(timeline.MoveClip(clip.Get(), track.Get(), 1.0, &whole));
        EXPECT_FALSE(timeline.RemoveClip(clip.Get(), track.Get()));
    });
    // Both outputs keep their start value, as no position may be reported for a clip that was not
    // placed.
    EXPECT_EQ(at, -1);
    EXPECT_EQ(whole, -1);
}

TEST(MediaResourceList, NotifiesEachAdditionAndRemovalFirst)
{
    TSourceFactory factory;
    TMediaResourceList list;
    std::vector<std::pair<TMediaResource*, TMediaResourceList::TListNotification>> heard;
    list.OnNotify = [&](TMediaResource* item, TMediaResourceList::TListNotification action) {
        heard.emplace_back(item, action);
    };
    auto photo = factory.CreatePhotoResource(fixtures::Wide(fixtures::Png()));
    // Taken before the move, since photo gives up its resource to the list. After Clear the
    // pointer is only compared and must not be dereferenced.
    TMediaResource* raw = photo.get();
    EXPECT_EQ(list.Add(std::move(photo)), 0);
    EXPECT_EQ(list.GetItem(0), raw);
    // An index past the end gives null and does not throw.
    EXPECT_EQ(list.GetItem(1), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    using N = TMediaResourceList::TListNotification;
    // Clear reports the removal of the entry with the same pointer that was added, so a listener
    // can match the two.
    EXPECT_EQ(heard, (std::vector<std::pair<TMediaResource*, N>>{{raw, N::Added}, {raw, N::Deleted}}));
}

} // namespace
