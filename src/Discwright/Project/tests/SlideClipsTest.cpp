// The slideshow editor's slides on real slideshows of the media source
// manager: loading them from the picture track (also with a picture file
// gone), timing, transitions, photo settings and the chapters trimmed to the
// slideshow's length.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>

#include "Fixtures.h"
#include "LxControls/LxBase.h"
#include "LxControls/LxLanguage.h"
#include "Project/SlideClips.h"
#include "Project/SlideTiming.h"
#include "Project/TitleEntries.h"
#include "Project/WellspringMgr.h"
#include "ScriptedUser.h"
#include "base/WString.h"
#include "vcl/Forms.h"

namespace {

using namespace project;

struct FormDeleter {
    void operator()(vcl::TCustomForm* form) const { delete form; }
};

// Starts and lengths (seconds) of the clips of one kind on a track.
std::vector<std::pair<double, double>> Spans(ITrack* track, INT kind)
{
    std::vector<std::pair<double, double>> spans;
    INT count = 0, scale = 0;
    track->GetClipCount(&count);
    track->GetTimeScale(&scale);
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IClip> clip;
        track->GetClip(i, clip.Out());
        LONGLONG start = 0, end = 0;
        track->GetClipSpan(clip.Get(), &start, &end);
        if (clip->GetClipType() == kind)
            spans.emplace_back(UnitsToSeconds(start, scale), UnitsToSeconds(end - start, scale));
    }
    return spans;
}

std::vector<double> Starts(ITrack* track, INT kind)
{
    std::vector<double> starts;
    for (const auto& span : Spans(track, kind)) starts.push_back(span.first);
    return starts;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class SlideClipsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WellspringMgr = &manager;
        ASSERT_TRUE(manager.SetTempPath(fixtures::Wide(folder.File("Thumbnail"))));
        m_form.reset(new vcl::TForm(vcl::Application(), 0));
        m_form->SetBounds(0, 0, 300, 400);
        m_list = new lx::TMediaSrcList(m_form.get());
        m_list->SetParent(m_form.get());
        m_list->SetBounds(0, 0, 260, 380);
        m_list->SetItemHeight(75);
        m_form->Show();
        m_user.WaitIdle();
    }
    void TearDown() override
    {
        m_form.reset();
        WellspringMgr = nullptr;
    }

    std::unique_ptr<TMediaSrcEntry> Slideshow(const std::vector<std::string>& pictures)
    {
        auto entry = std::make_unique<TMediaSrcEntry>();
        EXPECT_TRUE(entry->CreateSlideshowSource(manager.CreatePhotoResource(fixtures::Wide(pictures.front())), 1, 1));
        for (size_t i = 1; i < pictures.size(); ++i)
            EXPECT_TRUE(entry->AddPhoto(manager.CreatePhotoResource(fixtures::Wide(pictures[i]))));
        return entry;
    }
    std::unique_ptr<TTransitionResource> Transition(const std::string& name)
    {
        for (int i = 0; i < manager.SourceFactory->GetTransitionCount(); ++i) {
            auto transition = manager.SourceFactory->CreateTransitionResource(i);
            if (transition && Lower(base::Utf16ToUtf8(transition->GetName())) == name) return transition;
        }
        return nullptr;
    }

    testsupport::ScriptedUser m_user;
    TWellspring manager;
    testsupport::TempFolder folder;
    std::unique_ptr<vcl::TCustomForm, FormDeleter> m_form;
    lx::TMediaSrcList* m_list = nullptr;
};

TEST_F(SlideClipsTest, SlidesLoadInTrackOrderWithTheirFadesAndTakeNewDurations)
{
    auto show = Slideshow({fixtures::Jpeg(), fixtures::Png(), fixtures::Jpeg()});
    const TSlideLoad load = LoadSlides(m_list, *show);
    EXPECT_EQ(load.Slides, 3);
    EXPECT_EQ(load.Transitions, 3);
    EXPECT_TRUE(load.MissingFiles.empty());
    const auto slides = SlidesOf(m_list);
    ASSERT_EQ(slides.size(), 3u);
    for (size_t i = 0; i < slides.size(); ++i) {
        auto* photo = dynamic_cast<TPhotoClip*>(slides[i]);
        ASSERT_TRUE(photo);
        EXPECT_DOUBLE_EQ(photo->GetPosition(), 5.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(photo->GetDuration(), 5.0);
        // The manager's fades: one second, from two seconds before the end
        // (the first one ends with its picture).
        ASSERT_TRUE(photo->Transition());
        EXPECT_DOUBLE_EQ(photo->Transition()->GetDuration(), 1.0);
        EXPECT_TRUE(photo->HasThumbnail());
        EXPECT_EQ(photo->SkinName(), u"MediaItem");
    }
    // The thumbnail is the picture, not a blank: the fixture's picture has
    // more than one colour.
    const QImage thumb = dynamic_cast<TPhotoClip*>(slides[0])->Thumbnail()->Image();
    EXPECT_NE(thumb.pixel(2, 2), thumb.pixel(thumb.width() / 2, thumb.height() / 2));

    ApplyDurations(slides, 6, 2);
    EXPECT_EQ(Starts(show->VideoTrack.Get(), CLIP_KIND_PHOTO), (std::vector<double>{0, 6, 12}));
    EXPECT_EQ(Starts(show->VideoTrack.Get(), CLIP_KIND_TRANSITION), (std::vector<double>{4, 10, 16}));
    EXPECT_DOUBLE_EQ(TotalDuration(slides), 18.0);

    // A transition longer than its slide is cut to it, a negative one to 0.
    TTransClip* fade = slides[1]->Transition();
    EXPECT_TRUE(fade->SetDuration(10));
    EXPECT_DOUBLE_EQ(fade->GetDuration(), 6.0);
    EXPECT_EQ(Spans(show->VideoTrack.Get(), CLIP_KIND_TRANSITION)[1], std::make_pair(6.0, 6.0));
    EXPECT_TRUE(fade->SetDuration(-1));
    EXPECT_DOUBLE_EQ(fade->GetDuration(), 0.0);

    // After the list reordered the slides, laying out closes them up again
    // and keeps each fade at the end of its own slide.
    fade->SetDuration(1.5);
    m_list->GetItem(1)->SetSelected(true);
    m_list->MoveSelectedUp();
    const auto moved = SlidesOf(m_list);
    LayOutSlides(moved);
    EXPECT_EQ(moved[0], slides[1]);
    EXPECT_DOUBLE_EQ(moved[1]->GetPosition(), 6.0);
    double start = 0;
    LONGLONG units = 0;
    INT scale = 0;
    show->VideoTrack->GetTimeScale(&scale);
    show->VideoTrack->GetClipSpan(moved[0]->Transition()->Clip.Get(), &units, nullptr);
    start = UnitsToSeconds(units, scale);
    EXPECT_DOUBLE_EQ(start, 4.5);
}

TEST_F(SlideClipsTest, ATransitionAttachedToAShortSlideCoversItWhole)
{
    auto show = Slideshow({fixtures::Jpeg(), fixtures::Png()});
    LoadSlides(m_list, *show);
    const auto slides = SlidesOf(m_list);
    ASSERT_EQ(slides.size(), 2u);
    for (TClipItem* slide : slides) slide->DetachTransition();
    EXPECT_TRUE(Starts(show->VideoTrack.Get(), CLIP_KIND_TRANSITION).empty());

    ApplyDurations(slides, 1.5, 2);
    auto fade = Transition("fade");
    ASSERT_TRUE(fade);
    ASSERT_TRUE(slides[1]->AttachTransition(fade->GetName(), fade->GetResource().Get(), 2));
    EXPECT_DOUBLE_EQ(slides[1]->Transition()->GetDuration(), 1.5);
    EXPECT_EQ(Spans(show->VideoTrack.Get(), CLIP_KIND_TRANSITION),
              (std::vector<std::pair<double, double>>{{1.5, 1.5}}));
    // A slide keeps one transition.
    EXPECT_FALSE(slides[1]->AttachTransition(fade->GetName(), fade->GetResource().Get(), 1));
    EXPECT_EQ(Starts(show->VideoTrack.Get(), CLIP_KIND_TRANSITION).size(), 1u);
}

TEST_F(SlideClipsTest, PhotoSettingsTravelThroughTheClip)
{
    auto show = Slideshow({fixtures::Jpeg()});
    LoadSlides(m_list, *show);
    auto* photo = dynamic_cast<TPhotoClip*>(SlidesOf(m_list).at(0));
    ASSERT_TRUE(photo);
    ASSERT_TRUE(photo->ReadSettings());
    EXPECT_EQ(photo->Settings, TPhotoSettings{});

    TPhotoSettings caption{
        90, 0.25, 0.75, u"Harbour at dusk", u"DejaVu Sans", 0x0000FF, 30, TEXT_STYLE_BOLD | TEXT_STYLE_ITALIC};
    photo->Settings = caption;
    ASSERT_TRUE(photo->WriteSettings());
    photo->Settings = {};
    ASSERT_TRUE(photo->ReadSettings());
    EXPECT_EQ(photo->Settings, caption);

    // The lines beside the picture: translated prefix, shortest duration,
    // translated unit.
    photo->SetOutPoint(4);
    EXPECT_EQ(photo->SlideLine(), lx::Translate(u"PhotoClip_SlideTxt") + u"4" + lx::Translate(u"PhotoClip_Unit"));
    EXPECT_EQ(photo->TransitionLine(), lx::Translate(u"PhotoClip_TransTxt") + u"1" + lx::Translate(u"PhotoClip_Unit"));
    photo->DetachTransition();
    EXPECT_EQ(photo->TransitionLine(), lx::Translate(u"PhotoClip_NoTransTxt"));

    photo->Settings.Rotation = 270;
    photo->Settings.Text = u"not written";
    ASSERT_TRUE(photo->WriteRotation());
    ASSERT_TRUE(photo->ReadSettings());
    EXPECT_EQ(photo->Settings.Rotation, 270);
    EXPECT_EQ(photo->Settings.Text, u"Harbour at dusk");
}

TEST_F(SlideClipsTest, ASlideWhosePictureIsGoneIsDroppedAndTheGapClosed)
{
    const std::string first = fixtures::CopyInto(folder, fixtures::Jpeg(), "a.jpg");
    const std::string second = fixtures::CopyInto(folder, fixtures::Png(), "b.png");
    const std::string third = fixtures::CopyInto(folder, fixtures::Jpeg(), "c.jpg");
    auto show = Slideshow({first, second, third});
    std::filesystem::remove(second);
    const TSlideLoad load = LoadSlides(m_list, *show);
    EXPECT_EQ(load.Slides, 2);
    ASSERT_EQ(load.MissingFiles.size(), 1u);
    EXPECT_EQ(base::Utf16ToUtf8(load.MissingFiles[0]), second);
    EXPECT_EQ(load.Transitions, 2);
    EXPECT_EQ(Starts(show->VideoTrack.Get(), CLIP_KIND_PHOTO), (std::vector<double>{0, 5}));
    // The lost picture's fade went with it; the third picture's fade moved
    // with its picture and, laid out again, ends with it.
    EXPECT_EQ(Spans(show->VideoTrack.Get(), CLIP_KIND_TRANSITION),
              (std::vector<std::pair<double, double>>{{4, 1}, {9, 1}}));
}

TEST_F(SlideClipsTest, ClosingDropsEveryChapterAtOrPastTheEnd)
{
    auto show = Slideshow({fixtures::Jpeg(), fixtures::Png(), fixtures::Jpeg()});
    for (LONGLONG start : {1000, 8000, 9000, 14000}) ASSERT_TRUE(SUCCEEDED(show->MediaSrc->AddChapter(start)));
    INT count = 0;
    show->MediaSrc->GetChapterCount(&count);
    ASSERT_EQ(count, 5); // with the one at 0 the manager adds
    LoadSlides(m_list, *show);
    // The slideshow shrinks from 15 s to 9 s: the last two chapters lie
    // at or past its new end.
    ApplyDurations(SlidesOf(m_list), 3, 1);
    LONGLONG duration = 0;
    show->MediaSrc->GetMediaDuration(&duration);
    ASSERT_EQ(duration, 9000);
    EXPECT_EQ(RemoveChaptersPastEnd(show->MediaSrc.Get(), duration), 2);
    show->MediaSrc->GetChapterCount(&count);
    ASSERT_EQ(count, 3);
    LONGLONG start = 0;
    show->MediaSrc->GetChapterStartTime(2, &start);
    EXPECT_EQ(start, 8000);
    EXPECT_EQ(RemoveChaptersPastEnd(nullptr, duration), 0);
}

} // namespace
