// The slideshow editor driven by the scripted user on real slideshows of the
// media source manager, with photos and music made by ffmpeg: durations,
// transitions, captions, order, removal, music and the preview checked on the
// picture it shows and on the sound the slideshow plays; the music's trim
// rules; and the opener's undo step.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "Fixtures.h"
#include "Project/LedgerlyMgr.h"
#include "Project/MediaSrcPage.h"
#include "Project/SlideEditor.h"
#include "Project/TitleRows.h"
#include "Project/WellspringMgr.h"
#include "ScriptedUser.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "testing/HeifFixture.h"
#include "vcl/Forms.h"
#include "win32/WinBase.h"

namespace {

using namespace project;

// Pictures of one colour each (320x240) and a tone, made once per run.
std::string Still(const char* name, const char* colour)
{
    static testsupport::TempFolder folder;
    const std::string path = folder.File(name);
    if (!std::filesystem::exists(path)) {
        EXPECT_TRUE(testsupport::Ffmpeg(
            {"-f", "lavfi", "-i", std::string("color=c=") + colour + ":size=320x240", "-frames:v", "1", path}));
    }
    return path;
}

std::string Tone(int seconds)
{
    static testsupport::TempFolder folder;
    const std::string path = folder.File("tone" + std::to_string(seconds) + ".wav");
    if (!std::filesystem::exists(path)) {
        EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
                                         "-ac", "2", "-c:a", "pcm_s16le", path}));
    }
    return path;
}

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
        if (kind < 0 || clip->GetClipType() == kind)
            spans.emplace_back(std::round(UnitsToSeconds(start, scale) * 100) / 100,
                               std::round(UnitsToSeconds(end - start, scale) * 100) / 100);
    }
    return spans;
}

// The loudness of the slideshow's sound around a moment (0 silent .. 32767).
double Loudness(IMediaSrc* source, double seconds)
{
    MediaSample* sample = nullptr;
    if (FAILED(source->GetAudioFrame(static_cast<LONGLONG>(seconds * 1000), &sample)) || !sample || sample->length <= 0)
        return -1;
    const int count = sample->length / 2;
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += static_cast<double>(sample->data[i]) * sample->data[i];
    return std::sqrt(sum / count);
}

TEST(SlideMusicTrim, MarkersKeepTheSectionWithinTheSlideshowAndNeverEmpty)
{
    // Music of 60 s under a 20 s slideshow: the slideshow is 3333 units, 0.1 s is 16.
    struct Case {
        TTrimMarkers before;
        bool startMoved;
        TTrimMarkers after;
    } cases[] = {
        {{0, 9000}, false, {5667, 9000}},     // the end dragged out pulls the start along
        {{0, 9000}, true, {0, 3333}},         // the start dragged back pulls the end along
        {{5000, 5000}, true, {5000, 5016}},   // never shorter than 0.1 s
        {{6000, 5000}, false, {4984, 5000}},  // the start never passes the end
        {{9990, 10000}, true, {9984, 10000}}, // a section pushed off the bar moves back whole
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustTrim(c.before, c.startMoved, 3333, 16), c.after)
            << c.before.Start << "-" << c.before.End << (c.startMoved ? " start" : " end");
}

// A slideshow's picture track that notes the threads which count its clips,
// and otherwise is the real track.
class CountingThreadsTrack final : public ITrack {
public:
    explicit CountingThreadsTrack(com::ComPtr<ITrack> track) : m_track(std::move(track)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid != IID_IUnknown && iid != IID_ITrack) return m_track->QueryInterface(iid, out);
        *out = static_cast<ITrack*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetTimeScale(INT* scale) override { return m_track->GetTimeScale(scale); }
    HRESULT GetClipCount(INT* count) override
    {
        {
            std::lock_guard guard(m_lock);
            m_counters.insert(GetCurrentThreadId());
        }
        return m_track->GetClipCount(count);
    }
    HRESULT GetClip(INT index, IClip** clip) override { return m_track->GetClip(index, clip); }
    HRESULT InsertClip(IClip* clip, LONGLONG start, LONGLONG* actual) override
    {
        return m_track->InsertClip(clip, start, actual);
    }
    HRESULT RemoveClip(IClip* clip) override { return m_track->RemoveClip(clip); }
    HRESULT MoveClip(IClip* clip, LONGLONG start, LONGLONG* actual) override
    {
        return m_track->MoveClip(clip, start, actual);
    }
    HRESULT GetClipSpan(IClip* clip, LONGLONG* start, LONGLONG* end) override
    {
        return m_track->GetClipSpan(clip, start, end);
    }
    HRESULT ReleaseTrackResources() override { return m_track->ReleaseTrackResources(); }

    std::set<DWORD> Counters()
    {
        std::lock_guard guard(m_lock);
        return m_counters;
    }

private:
    ~CountingThreadsTrack() = default;
    com::ComPtr<ITrack> m_track;
    std::atomic<ULONG> m_refs{0};
    std::mutex m_lock;
    std::set<DWORD> m_counters;
};

class SlideEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WellspringMgr = &manager;
        ASSERT_TRUE(manager.SetTempPath(fixtures::Wide(folder.File("Thumbnail"))));
    }
    void TearDown() override
    {
        m_editor.reset();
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
    TFrmEditPhoto& Open(TMediaSrcEntry& entry)
    {
        m_editor.reset(new TFrmEditPhoto(vcl::Application(), entry));
        m_editor->AfterConstruction();
        m_editor->OnChanged = [this](vcl::TObject*) { ++m_changes; };
        m_form = m_editor.get();
        m_editor->Show();
        m_user.WaitUntil([this] { return m_editor->Loaded(); }, "the slides are loaded");
        return *m_editor;
    }
    vcl::TControl& Control(const char16_t* name) { return m_user.Control(*m_form, name); }
    void ShowPage(int index)
    {
        auto& pages = m_user.ControlAs<lx::TLxPageControl>(*m_form, u"pgControl");
        const RECT tab = pages.TabRect(index);
        m_user.Click(pages, POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
        m_user.WaitIdle();
        ASSERT_EQ(pages.ActivePageIndex(), index);
    }
    void SetDuration(const char16_t* edit, const std::u16string& text)
    {
        ShowPage(1);
        m_user.Click(Control(edit));
        m_user.Key(Qt::Key_End);
        while (!m_user.Text(Control(edit)).empty()) m_user.Key(Qt::Key_Backspace);
        m_user.Type(text);
        m_user.WaitIdle();
    }
    // By its first letter, as a person picks from a closed list.
    void ChooseEffect(const std::u16string& name)
    {
        ShowPage(1);
        auto& combo = m_user.ControlAs<lx::TLxComboBox>(*m_form, u"cbxTransEffect");
        m_user.Click(combo);
        if (combo.DroppedDown()) m_user.Key(Qt::Key_Escape);
        m_user.Type(name.substr(0, 1));
        m_user.WaitIdle();
        ASSERT_EQ(combo.Items()->Strings(combo.ItemIndex()), name);
    }
    void ClickSlide(int index)
    {
        auto* slide = m_editor->Slides().at(static_cast<size_t>(index));
        m_user.Click(*slide);
        m_user.WaitIdle();
    }

    testsupport::ScriptedUser m_user{std::chrono::seconds(20)};
    TWellspring manager;
    testsupport::TempFolder folder;
    std::unique_ptr<TFrmEditPhoto> m_editor;
    vcl::TCustomForm* m_form = nullptr;
    int m_changes = 0;
};

TEST_F(SlideEditorTest, DurationsTransitionsOrderAndRemovalGoIntoTheTrack)
{
    auto show = Slideshow({Still("red.jpg", "red"), Still("green.jpg", "green"), Still("blue.jpg", "blue")});
    TFrmEditPhoto& editor = Open(*show);
    ASSERT_EQ(editor.Slides().size(), 3u);
    EXPECT_EQ(m_user.Text(Control(u"lblPlayedLength")), u"1/3");

    // Every slide takes the typed duration; a transition longer than it is cut to it.
    SetDuration(u"edtPhotoDuration", u"3");
    EXPECT_EQ(Spans(show->VideoTrack.Get(), CLIP_KIND_PHOTO),
              (std::vector<std::pair<double, double>>{{0, 3}, {3, 3}, {6, 3}}));
    SetDuration(u"edtTransDuration", u"45");
    EXPECT_EQ(m_user.Text(Control(u"edtTransDuration")), u"3");
    SetDuration(u"edtTransDuration", u"2.3");
    EXPECT_EQ(m_user.Text(Control(u"edtTransDuration")), u"2.5");
    for (const auto& span : Spans(show->VideoTrack.Get(), CLIP_KIND_TRANSITION)) EXPECT_DOUBLE_EQ(span.second, 2.5);

    // "None" takes every transition away and the transition duration with it.
    ChooseEffect(u"None");
    EXPECT_TRUE(Spans(show->VideoTrack.Get(), CLIP_KIND_TRANSITION).empty());
    EXPECT_FALSE(Control(u"edtTransDuration").Enabled());
    // Random effects give every slide one.
    ShowPage(1);
    m_user.Click(Control(u"btnApplyEffectRandom"));
    m_user.WaitIdle();
    EXPECT_EQ(Spans(show->VideoTrack.Get(), CLIP_KIND_TRANSITION).size(), 3u);
    for (TClipItem* slide : editor.Slides()) EXPECT_TRUE(slide->Transition());

    // The last slide moves to the front: the track follows the list.
    ClickSlide(2);
    EXPECT_EQ(m_user.Text(Control(u"lblPlayedLength")), u"3/3");
    IClip* blue = editor.Slides()[2]->Clip.Get();
    m_user.Click(Control(u"btnMoveup"));
    m_user.Click(Control(u"btnMoveup"));
    m_user.WaitIdle();
    EXPECT_EQ(editor.Slides().front()->Clip.Get(), blue);
    LONGLONG start = -1;
    show->VideoTrack->GetClipSpan(blue, &start, nullptr);
    EXPECT_EQ(start, 0);

    for (LONGLONG start : {1000, 3000, 7000}) ASSERT_TRUE(SUCCEEDED(show->MediaSrc->AddChapter(start)));
    base::Bstr beach(u"Beach");
    ASSERT_TRUE(SUCCEEDED(show->MediaSrc->SetChapterLabel(2, beach.Get())));

    // Removing every slide is refused; removing one closes the gap.
    m_user.Click(*editor.Slides()[0]);
    m_user.Key(Qt::Key_A, Qt::ControlModifier);
    m_user.AnswerNextModal([](vcl::TCustomForm& box) { box.SetModalResult(vcl::mrOk); });
    m_user.Click(Control(u"btnRemove"));
    m_user.WaitIdle();
    EXPECT_EQ(editor.Slides().size(), 3u);
    ClickSlide(1);
    m_user.Click(Control(u"btnRemove"));
    m_user.WaitIdle();
    ASSERT_EQ(editor.Slides().size(), 2u);
    EXPECT_EQ(Spans(show->VideoTrack.Get(), CLIP_KIND_PHOTO), (std::vector<std::pair<double, double>>{{0, 3}, {3, 3}}));
    EXPECT_EQ(Spans(show->VideoTrack.Get(), CLIP_KIND_TRANSITION).size(), 2u);
    EXPECT_GT(m_changes, 5);

    // Closing drops the chapters the shorter slideshow no longer reaches.
    editor.Close();
    m_user.WaitIdle();
    // The manager itself refuses to delete past the end; the chapters that
    // stay keep their places and labels.
    INT chapters = 0;
    show->MediaSrc->GetChapterCount(&chapters);
    ASSERT_EQ(chapters, 3);
    LONGLONG last = 0;
    base::Bstr label;
    show->MediaSrc->GetChapterStartTime(2, &last);
    show->MediaSrc->GetChapterLabel(2, label.Out());
    EXPECT_EQ(last, 3000);
    EXPECT_EQ(label.Str(), u"Beach");
    EXPECT_EQ(show->TimeText, u"00:00:06");
}

TEST_F(SlideEditorTest, CaptionRotationMusicAndThePreviewPlayWhatWasSet)
{
    auto show = Slideshow({Still("red.jpg", "red"), Still("green.jpg", "green"), Still("blue.jpg", "blue")});
    TFrmEditPhoto& editor = Open(*show);
    SetDuration(u"edtPhotoDuration", u"3");
    ChooseEffect(u"None");

    // A caption on the second slide, bold, kept in its clip.
    ClickSlide(1);
    ShowPage(0);
    m_user.Click(Control(u"MmImageText"));
    m_user.Type(u"Summer");
    // Each style is a pair of buttons of which the one showing tells the style.
    const std::pair<const char16_t*, const char16_t*> pairs[] = {
        {u"sbtnBlod", u"sbtnNoBlod"}, {u"sbtnStatic", u"sbtnNoStatic"}, {u"sbtnUnderline", u"sbtnNoUnderline"}};
    for (const auto& [on, off] : pairs) {
        EXPECT_FALSE(Control(on).Visible()) << base::Utf16ToUtf8(on);
        EXPECT_TRUE(Control(off).Visible()) << base::Utf16ToUtf8(off);
    }
    m_user.Click(Control(u"sbtnNoBlod"));
    m_user.WaitIdle();
    EXPECT_TRUE(Control(u"sbtnBlod").Visible());
    EXPECT_FALSE(Control(u"sbtnNoBlod").Visible());
    m_user.Click(Control(u"btnRotationRight"));
    m_user.WaitIdle();
    auto* second = dynamic_cast<TPhotoClip*>(editor.Slides()[1]);
    ASSERT_TRUE(second);
    second->Settings = {};
    ASSERT_TRUE(second->ReadSettings());
    EXPECT_EQ(second->Settings.Text, u"Summer");
    EXPECT_EQ(second->Settings.Style, TEXT_STYLE_BOLD);
    // The font list names families as a person knows them, and the slide keeps that name.
    EXPECT_EQ(second->Settings.FontName, editor.cbxName->Text());
    for (int i = 0; i < editor.cbxName->Items()->Count(); ++i)
        EXPECT_EQ(editor.cbxName->Items()->Get(i).find(u" ["), String::npos);
    // Back on the first slide the pairs show its own styles: none.
    ClickSlide(0);
    EXPECT_TRUE(Control(u"sbtnNoBlod").Visible());
    EXPECT_FALSE(Control(u"sbtnBlod").Visible());
    ClickSlide(1);
    EXPECT_TRUE(Control(u"sbtnBlod").Visible());
    EXPECT_EQ(second->Settings.Rotation, 90);

    // Music of 4 s under 9 s of pictures, repeated: the manager lays three copies, the last cut.
    ShowPage(2);
    m_user.AnswerNextPrompt(u"OpenFile", {IDOK, {{u"FileName", fixtures::Wide(Tone(4))}}});
    m_user.Click(Control(u"btnAddMusic"));
    m_user.WaitIdle();
    ASSERT_TRUE(editor.Music().HasMusic());
    // Delete shows at once, just after the song's name; the mute picture works with the music.
    EXPECT_TRUE(Control(u"btnDelMusic").Visible());
    vcl::TControl& name = Control(u"lbMusicName");
    EXPECT_EQ(name.Text(), fixtures::Wide(std::filesystem::path(Tone(4)).filename().string()));
    EXPECT_EQ(Control(u"btnDelMusic").Left(), name.Left() + name.Width() + 10);
    EXPECT_TRUE(Control(u"imgMute").Enabled());
    EXPECT_EQ(Spans(show->AudioTrack.Get(), -1), (std::vector<std::pair<double, double>>{{0, 4}, {4, 4}, {8, 1}}));
    // Unchecking repeat leaves the first clip alone.
    m_user.Click(Control(u"cbAutoRepeat"));
    m_user.WaitIdle();
    EXPECT_EQ(Spans(show->AudioTrack.Get(), -1), (std::vector<std::pair<double, double>>{{0, 4}}));
    // The slideshow's sound is the tone, faded in at its start.
    ASSERT_TRUE(SUCCEEDED(show->MediaSrc->ReCreateVADecoder()));
    const double middle = Loudness(show->MediaSrc.Get(), 2.0);
    EXPECT_GT(middle, 500);
    EXPECT_LT(Loudness(show->MediaSrc.Get(), 6.0), 50);
    EXPECT_LT(Loudness(show->MediaSrc.Get(), 0.05), middle / 4);

    // The preview plays the slideshow in the editor: the first photo is red.
    m_user.Click(Control(u"sbtnPlay"));
    m_user.WaitUntil([&] { return editor.Preview()->IsPlaying() && editor.Preview()->GetPosition() > 0.3; },
                     "the preview plays");
    EXPECT_FALSE(Control(u"MrPhotoClipList").Enabled());
    EXPECT_TRUE(Control(u"pnlPlayView").Visible());
    const QImage shown = m_user.Pixels(Control(u"pnlPlayView"));
    const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(qRed(centre), 180);
    EXPECT_LT(qGreen(centre), 80);
    m_user.Click(Control(u"sbtnStop"));
    m_user.WaitIdle();
    EXPECT_TRUE(Control(u"MrPhotoClipList").Enabled());
    EXPECT_TRUE(Control(u"ImgEdit").Visible());

    // Deleting the music empties the audio track; the sound goes with it.
    m_user.Click(Control(u"btnDelMusic"));
    m_user.WaitIdle();
    EXPECT_TRUE(Spans(show->AudioTrack.Get(), -1).empty());
    EXPECT_FALSE(editor.Music().HasMusic());
    EXPECT_FALSE(Control(u"btnDelMusic").Visible());
    EXPECT_FALSE(Control(u"imgMute").Enabled());
}

// A long slideshow opens without holding the program up: its track is read
// on a thread of the editor's own, while the items are made on the GUI thread.
TEST_F(SlideEditorTest, SlidesAreReadOffTheGuiThreadAndMadeOnIt)
{
    auto show = Slideshow({Still("red.jpg", "red"), Still("green.jpg", "green"), Still("blue.jpg", "blue")});
    auto* track = new CountingThreadsTrack(show->VideoTrack);
    show->VideoTrack = com::ComPtr<ITrack>(track);
    TFrmEditPhoto& editor = Open(*show);
    ASSERT_EQ(editor.Slides().size(), 3u);
    const std::set<DWORD> counters = track->Counters();
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_NE(*counters.begin(), GetCurrentThreadId());
    // The slides are the track's, in its order, with their pictures.
    for (TClipItem* slide : editor.Slides()) {
        auto* photo = dynamic_cast<TPhotoClip*>(slide);
        ASSERT_TRUE(photo);
        EXPECT_TRUE(photo->HasThumbnail());
    }
    EXPECT_DOUBLE_EQ(editor.Slides()[2]->GetPosition(), 10.0);
}

// A phone's HEIC photo is a slide like any other: its thumbnail in the list
// and its picture in the editor, the right way round.
TEST_F(SlideEditorTest, AHeicPhotoShowsInTheListAndTheEditor)
{
    const std::string heic = folder.File("IMG_0001.HEIC");
    ASSERT_TRUE(testsupport::WriteHeic(heic, 160, 120));
    auto show = Slideshow({heic, Still("blue.jpg", "blue")});
    TFrmEditPhoto& editor = Open(*show);
    ASSERT_EQ(editor.Slides().size(), 2u);
    auto* first = dynamic_cast<TPhotoClip*>(editor.Slides()[0]);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->HasThumbnail());
    EXPECT_EQ(editor.ImgEdit->Picture()->Width(), 160);
    EXPECT_EQ(editor.ImgEdit->Picture()->Height(), 120);
    // The red half on the left of what the editor shows.
    m_user.WaitIdle();
    const QImage shown = m_user.Pixels(*editor.ImgEdit);
    const QRgb left = shown.pixel(shown.width() / 4, shown.height() / 2);
    const QRgb right = shown.pixel(shown.width() * 3 / 4, shown.height() / 2);
    EXPECT_GT(qRed(left), 180);
    EXPECT_LT(qBlue(left), 80);
    EXPECT_GT(qBlue(right), 180);
    EXPECT_LT(qRed(right), 80);
}

// A slide whose picture the editor cannot draw (WebP) still opens with the
// others: the editor is empty on it, and the other slides show.
TEST_F(SlideEditorTest, ASlideTheEditorCannotDrawLeavesTheRestUsable)
{
    const std::string webp = folder.File("photo.webp");
    ASSERT_TRUE(testsupport::Ffmpeg(
        {"-f", "lavfi", "-i", "color=c=yellow:size=320x240", "-frames:v", "1", "-c:v", "libwebp", webp}));
    auto show = Slideshow({webp, Still("blue.jpg", "blue")});
    TFrmEditPhoto& editor = Open(*show);
    ASSERT_EQ(editor.Slides().size(), 2u);
    EXPECT_EQ(editor.ImgEdit->Picture()->Width(), 0);
    ClickSlide(1);
    EXPECT_EQ(editor.ImgEdit->Picture()->Width(), 320);
}

// Neither OK nor Escape with nothing changed tells the opener of a change
// (which would mark the project modified); both close the editor.
TEST_F(SlideEditorTest, OkOrEscapeWithNothingChangedChangesNothing)
{
    auto entry = Slideshow({Still("red.jpg", "red"), Still("green.jpg", "green")});
    for (const bool escape : {false, true}) {
        std::unique_ptr<TFrmEditPhoto> editor(new TFrmEditPhoto(vcl::Application(), *entry));
        editor->AfterConstruction();
        int changes = 0;
        editor->OnChanged = [&](vcl::TObject*) { ++changes; };
        bool ran = false;
        m_user.AnswerNextModal([&](vcl::TCustomForm& form) {
            m_user.WaitUntil([&] { return editor->Loaded(); }, "the slides are loaded");
            ran = true;
            if (escape)
                m_user.Key(Qt::Key_Escape);
            else
                m_user.Click(m_user.Control(form, u"BtnOk"));
        });
        editor->ShowModal();
        EXPECT_TRUE(ran);
        EXPECT_EQ(changes, 0) << (escape ? "Escape" : "OK");
    }
}

TEST_F(SlideEditorTest, AnEditOpenedFromTheSourcePageIsUndoneAndRedoneAsOneStep)
{
    // The project as the main window holds it: the page, the project manager and the undo steps.
    TUndoRedoMgr undo;
    TLedgerly ledgerly;
    UndoRedoMgr = &undo;
    LedgerlyMgr = &ledgerly;
    ledgerly.AddProjectData(ledgerly.Options().OptionData());
    ledgerly.AddProjectData(manager.ProjectData.Get());
    std::unique_ptr<TFrmMediaSrc> page(new TFrmMediaSrc(vcl::Application()));
    page->SetBounds(20, 20, 700, 560);
    page->Show();
    page->ImportInto(page->AddTitle(),
                     {fixtures::Wide(Still("red.jpg", "red")), fixtures::Wide(Still("green.jpg", "green"))});
    m_user.WaitIdle();
    undo.Push(manager.ProjectData.Get(), false);
    undo.OnUndo = undo.OnRedo = [&] { page->RebuildFromWellspring(); };
    const std::string before = fixtures::Describe(manager.SourceManager.Get());
    TMediaScrItem* row = page->Title(0)->Row(0);
    ASSERT_EQ(row->Entry().MediaKind, TMediaKind::Slideshow);

    m_user.AnswerNextModal([this](vcl::TCustomForm& form) {
        m_form = &form;
        m_user.WaitUntil([&] { return dynamic_cast<TFrmEditPhoto&>(form).Loaded(); }, "the slides are loaded");
        SetDuration(u"edtPhotoDuration", u"6");
        m_user.Click(Control(u"BtnOk"));
    });
    ASSERT_TRUE(EditSlideshow(*row, page.get()));
    EXPECT_EQ(page->Title(0)->Row(0)->Entry().TimeText, u"00:00:12");
    const std::string after = fixtures::Describe(manager.SourceManager.Get());
    EXPECT_NE(after, before);

    undo.Undo();
    EXPECT_EQ(fixtures::Describe(manager.SourceManager.Get()), before);
    undo.Redo();
    EXPECT_EQ(fixtures::Describe(manager.SourceManager.Get()), after);
    page.reset();
    LedgerlyMgr = nullptr;
    UndoRedoMgr = nullptr;
}

} // namespace
