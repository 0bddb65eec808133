// The video edit dialog as a person uses it, on the real media source
// manager and editing platform with a clip made by ffmpeg (blue, with a red
// top-left corner, and a tone): the trim set by the trim bar's markers and
// by typing, the crop dragged on the source view, effects, turns and
// mirrors, a text watermark; OK writes to the source, Cancel leaves it as it
// was. The processed picture is checked on its pixels.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <memory>

#include "Fixtures.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxComboBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxMaskEdit.h"
#include "LxControls/LxPageControl.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTrackBar.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SkinAnimators.h"
#include "LxControls/SkinEngine.h"
#include "Project/VideoEditForm.h"
#include "base/Path.h"
#include "ScriptedUser.h"
#include "Shell/MsgBox.h"
#include "Wellspring.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "win32/Windows.h"

namespace {

using namespace project;
using fixtures::Wide;

// 160 x 120 at 25 frames a second for four seconds.
const std::string& Corner()
{
    static testsupport::TempFolder folder;
    static const std::string path = [] {
        const std::string p = folder.File("corner.mp4");
        EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i",
                                         "color=c=blue:size=160x120:rate=25:duration=4,"
                                         "drawbox=x=0:y=0:w=40:h=30:color=red:t=fill",
                                         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-c:v",
                                         "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest", p}));
        return p;
    }();
    return path;
}

struct Yuv {
    int y, u, v;
    bool Red() const { return v > 190 && u < 128; }
    bool Blue() const { return u > 190 && v < 160; }
    bool Grey() const { return std::abs(u - 128) < 12 && std::abs(v - 128) < 12; }
};

// One frame of the clip's processed picture, read from a copy of the clip
// (its settings go with the copy), so that the dialog's player is not disturbed.
class ProcessedFrame {
public:
    ProcessedFrame(IClip* clip, double seconds)
    {
        com::ComPtr<IClip> copy;
        EXPECT_EQ(clip->Clone(copy.Out()), S_OK);
        EXPECT_EQ(copy.As(IID_IMediaStream, m_stream), S_OK);
        m_stream->Seek(seconds, 0);
        m_sample = m_stream->ReadSample();
    }
    bool Valid() const { return m_sample && m_sample->kind == MEDIA_SAMPLE_VIDEO; }
    int Width() const { return m_sample->width; }
    int Height() const { return m_sample->height; }
    Yuv At(int x, int y) const
    {
        return {m_sample->y[y * m_sample->yStride + x], m_sample->u[(y / 2) * m_sample->uStride + x / 2],
                m_sample->v[(y / 2) * m_sample->vStride + x / 2]};
    }
    // The four corners, 10 pixels in: top-left, top-right, bottom-left, bottom-right.
    std::array<Yuv, 4> Corners() const
    {
        const int r = Width() - 11, b = Height() - 11;
        return {At(10, 10), At(r, 10), At(10, b), At(r, b)};
    }
    // Which corner is red (-1 for none or more than one).
    int RedCorner() const
    {
        int found = -1;
        const auto corners = Corners();
        for (int i = 0; i < 4; ++i) {
            if (!corners[i].Red()) continue;
            if (found >= 0) return -1;
            found = i;
        }
        return found;
    }

private:
    com::ComPtr<IMediaStream> m_stream;
    MediaSample* m_sample = nullptr;
};

// A clip that answers as the platform's clip, except that its time scale
// can no longer be read after the first time: the dialog's OK must still
// write the person's trim.
class ForgetfulClip : public IClip {
public:
    explicit ForgetfulClip(IClip* inner) : m_inner(inner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IClip || iid == IID_IUnknown) {
            *out = static_cast<IClip*>(this);
            AddRef();
            return S_OK;
        }
        return m_inner->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    INT GetClipType() override { return m_inner->GetClipType(); }
    HRESULT GetTimeScale(INT* scale) override { return m_reads++ ? E_FAIL : m_inner->GetTimeScale(scale); }
    LONGLONG GetLength() override { return m_inner->GetLength(); }
    LONGLONG GetFullLength() override { return m_inner->GetFullLength(); }
    HRESULT SetStart(LONGLONG v, LONGLONG* applied) override { return m_inner->SetStart(v, applied); }
    HRESULT SetEnd(LONGLONG v, LONGLONG* applied) override { return m_inner->SetEnd(v, applied); }
    HRESULT GetStart(LONGLONG* v) override { return m_inner->GetStart(v); }
    HRESULT GetEnd(LONGLONG* v) override { return m_inner->GetEnd(v); }
    HRESULT Clone(IClip** copy) override { return m_inner->Clone(copy); }
    HRESULT GetResource(IMediaResource** r) override { return m_inner->GetResource(r); }
    HRESULT SetThumbnailSize(INT w, INT h) override { return m_inner->SetThumbnailSize(w, h); }
    HRESULT GetThumbnail(const BitmapInfoHeader** h, const BYTE** b) override { return m_inner->GetThumbnail(h, b); }
    HRESULT SetUserValue(BSTR n, INT v) override { return m_inner->SetUserValue(n, v); }
    HRESULT GetUserValue(BSTR n, INT* v) override { return m_inner->GetUserValue(n, v); }

private:
    IClip* m_inner;
    ULONG m_refs = 1;
    int m_reads = 0;
};

class VideoEditFormTest : public ::testing::Test {
protected:
    // The program folder's skin and texts, as the program loads them.
    static void SetUpTestSuite()
    {
        const String program = Wide(base::ProgramFolder());
        lx::SkinEngine()->SetSkinPath(program + u"/Skin/Default");
        for (const char16_t* file :
             {u"Controls.xml", u"CommonFrm.xml", u"ChapterEditFrm.xml", u"MenuBG.xml", u"VideoEdit.xml"})
            lx::SkinEngine()->LoadSkinFile(file);
        lx::LoadLanguages(program + u"/Languages/*.dat");
        lx::SelectLanguage(u"ENU");
    }
    // The buttons' hover fades run on a worker that must end while the
    // application still runs, as at the program's end.
    static void TearDownTestSuite() { lx::FreeSkinAnimatorThread(); }

    void SetUp() override
    {
        m_source = fixtures::NewFile(Corner());
        ASSERT_TRUE(m_source);
        com::ComPtr<ISlideShow> show;
        ASSERT_EQ(m_source.As(IID_ISlideShow, show), S_OK);
        com::ComPtr<ITrack> track;
        ASSERT_EQ(show->GetVideoTrack(track.Out()), S_OK);
        ASSERT_EQ(track->GetClip(0, m_video.Out()), S_OK);
        ASSERT_EQ(show->GetAudioTrack(track.Out()), S_OK);
        ASSERT_EQ(track->GetClip(0, m_audio.Out()), S_OK);
        ASSERT_EQ(m_video.As(IID_IVideoClipProcessor, m_processor), S_OK);
        ASSERT_EQ(m_video->GetTimeScale(&m_scale), S_OK);
    }

    // Opens the dialog modally and runs the steps in it; they end it.
    // `video` stands in for the source's video clip when given.
    int Run(const std::function<void(TVideoEditForm&)>& steps, IClip* video = nullptr)
    {
        std::unique_ptr<TVideoEditForm> form(CreateVideoEditForm(m_source.Get(), nullptr));
        EXPECT_TRUE(form);
        if (!form) return -1;
        if (video) form->SetVideoClip(video);
        form->OnTrimLengthText = [this](const String& text) { m_trimText = text; };
        form->OnModified = [this](bool modified) { m_modifiedEvents += modified ? 1 : 0; };
        m_user.AnswerNextModal([&](vcl::TCustomForm& shown) {
            auto& dialog = static_cast<TVideoEditForm&>(shown);
            m_user.WaitIdle();
            // Playback starts by itself; the steps work on a still picture.
            m_user.WaitUntil([&] { return dialog.btnPause->Visible() || dialog.btnStop->Enabled(); }, "playback");
            m_user.Click(*dialog.btnStop);
            m_user.WaitIdle();
            steps(dialog);
        });
        return form->ShowModal();
    }

    // Drags a marker of the trim bar to the bar value nearest `value`.
    void DragMarker(lx::TLxVideoTrackBar& bar, lx::TCutPointer pointer, int value)
    {
        const RECT r = bar.CutRect(pointer);
        // Below the thumb, which may stand over the marker.
        const POINT from{(r.left + r.right) / 2, r.bottom - 2};
        int best = from.x;
        for (int x = 0; x < bar.Width(); ++x)
            if (std::abs(bar.CutValueAt(x, pointer) - value) < std::abs(bar.CutValueAt(best, pointer) - value))
                best = x;
        m_user.Drag(bar, bar, from, POINT{best, from.y}, 6);
    }

    // The message box the next step shows is read and closed from its own
    // modal loop (the scripted user's modal answers do not nest).
    void CloseNextBox(String& shown)
    {
        auto* poll = new QTimer(QCoreApplication::instance());
        QObject::connect(poll, &QTimer::timeout, [poll, &shown] {
            vcl::TCustomForm* box = shell::OpenMsgBox();
            if (!box) return;
            for (int i = 0; i < box->ComponentCount(); ++i)
                if (box->Components(i)->Name() == u"lblInfo")
                    shown = static_cast<vcl::TControl*>(box->Components(i))->Text();
            box->Close();
            poll->deleteLater();
            poll->stop();
        });
        poll->start(20);
    }

    void ShowPage(TVideoEditForm& dialog, int index)
    {
        const RECT tab = dialog.pcEdit->TabRect(index);
        m_user.Click(*dialog.pcEdit, POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
        ASSERT_EQ(dialog.pcEdit->ActivePageIndex(), index);
    }

    void TypeTime(lx::TLxMaskEdit& edit, const std::u16string& digits)
    {
        m_user.Click(edit, POINT{3, 10});
        edit.SetCursor(0);
        m_user.Type(digits);
    }

    LONGLONG Start(IClip* clip)
    {
        LONGLONG v = -1;
        clip->GetStart(&v);
        return v;
    }
    LONGLONG End(IClip* clip)
    {
        LONGLONG v = -1;
        clip->GetEnd(&v);
        return v;
    }

    testsupport::ScriptedUser m_user{std::chrono::seconds(15)};
    com::ComPtr<IMediaSrc> m_source;
    com::ComPtr<IClip> m_video, m_audio;
    com::ComPtr<IVideoClipProcessor> m_processor;
    INT m_scale = 0;
    String m_trimText;
    int m_modifiedEvents = 0;
};

TEST_F(VideoEditFormTest, TrimByMarkersAndTypingIsWrittenAtOk)
{
    const int result = Run([&](TVideoEditForm& dialog) {
        auto& bar = *dialog.vtbPlayProgress;
        ASSERT_NEAR(bar.Max(), 400, 5);
        EXPECT_DOUBLE_EQ(dialog.CutStart(), 0);
        EXPECT_DOUBLE_EQ(dialog.CutEnd(), bar.Max());
        ShowPage(dialog, 2);
        // The end marker dragged to 3 s.
        DragMarker(bar, lx::cpCutEnd, 300);
        EXPECT_NEAR(dialog.CutEnd(), 300, 4);
        EXPECT_EQ(dialog.meCutEnd->EditText(), u"00:00:03");
        // Dragged to within half a second of the start, it keeps a second from it.
        DragMarker(bar, lx::cpCutEnd, 40);
        EXPECT_DOUBLE_EQ(dialog.CutEnd(), 100);
        EXPECT_EQ(bar.CutEndPos(), 100);
        // An end past the clip, and one at the start, are refused with a message.
        String shown;
        CloseNextBox(shown);
        TypeTime(*dialog.meCutEnd, u"000009");
        m_user.Click(*dialog.btnSetCutEnd);
        EXPECT_EQ(shown, u"The end time is past the end of the video.");
        EXPECT_EQ(dialog.meCutEnd->EditText(), u"00:00:01");
        CloseNextBox(shown);
        TypeTime(*dialog.meCutEnd, u"000000");
        m_user.Click(*dialog.btnSetCutEnd);
        EXPECT_EQ(shown, u"The end time must be after the start time.");
        EXPECT_EQ(dialog.meCutEnd->EditText(), u"00:00:01");
        // Typed: 3 s to the end, then 1 s to the start.
        TypeTime(*dialog.meCutEnd, u"000003");
        m_user.Click(*dialog.btnSetCutEnd);
        EXPECT_NEAR(dialog.CutEnd(), 300, 1);
        TypeTime(*dialog.meCutStart, u"000001");
        m_user.Click(*dialog.btnSetCutStart);
        EXPECT_NEAR(dialog.CutStart(), 100, 1);
        EXPECT_EQ(dialog.meCutLength->EditText(), u"00:00:02");
        m_user.Click(*dialog.btnOk);
    });
    EXPECT_EQ(result, vcl::mrOk);
    EXPECT_EQ(m_trimText, u"00:00:02");
    EXPECT_EQ(m_modifiedEvents, 1);
    EXPECT_NEAR(static_cast<double>(Start(m_video.Get())) / m_scale, 1.0, 0.02);
    EXPECT_NEAR(static_cast<double>(End(m_video.Get())) / m_scale, 3.0, 0.02);
    INT audioScale = 0;
    ASSERT_EQ(m_audio->GetTimeScale(&audioScale), S_OK);
    EXPECT_NEAR(static_cast<double>(Start(m_audio.Get())) / audioScale, 1.0, 0.02);
    EXPECT_NEAR(static_cast<double>(End(m_audio.Get())) / audioScale, 3.0, 0.02);
}

TEST_F(VideoEditFormTest, OkAfterAFailedTimeScaleReadKeepsTheTrim)
{
    ForgetfulClip forgetful(m_video.Get());
    const int result = Run(
        [&](TVideoEditForm& dialog) {
            ShowPage(dialog, 2);
            TypeTime(*dialog.meCutEnd, u"000002");
            m_user.Click(*dialog.btnSetCutEnd);
            TypeTime(*dialog.meCutStart, u"000001");
            m_user.Click(*dialog.btnSetCutStart);
            m_user.Click(*dialog.btnOk);
        },
        &forgetful);
    EXPECT_EQ(result, vcl::mrOk);
    EXPECT_NEAR(static_cast<double>(Start(m_video.Get())) / m_scale, 1.0, 0.02);
    EXPECT_NEAR(static_cast<double>(End(m_video.Get())) / m_scale, 2.0, 0.02);
}

TEST_F(VideoEditFormTest, SectionPlayStopsAtTheEndMarker)
{
    const int result = Run([&](TVideoEditForm& dialog) {
        ShowPage(dialog, 2);
        TypeTime(*dialog.meCutEnd, u"000002");
        m_user.Click(*dialog.btnSetCutEnd);
        TypeTime(*dialog.meCutStart, u"000001");
        m_user.Click(*dialog.btnSetCutStart);
        m_user.Click(*dialog.btnPlaySect);
        m_user.WaitUntil([&] { return dialog.Player()->IsStopped(); }, "the end of the section");
        const double stoppedAt = dialog.Player()->GetPosition();
        EXPECT_GE(stoppedAt, 1.95);
        EXPECT_LT(stoppedAt, 2.5);
        EXPECT_TRUE(dialog.btnPlay->Visible());
        // Play goes on from there, not from the start.
        m_user.Click(*dialog.btnPlay);
        m_user.WaitUntil([&] { return dialog.Player()->GetPosition() > stoppedAt + 0.1; }, "playing on");
        m_user.Click(*dialog.btnCancel);
    });
    EXPECT_EQ(result, vcl::mrCancel);
}

TEST_F(VideoEditFormTest, AClipWithoutSoundTrimsItsPictureOnly)
{
    testsupport::TempFolder folder;
    const std::string silent = folder.File("silent.mp4");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=160x120:rate=25:duration=3", "-c:v",
                                     "libx264", "-pix_fmt", "yuv420p", silent}));
    m_source = fixtures::NewFile(silent);
    ASSERT_TRUE(m_source);
    com::ComPtr<ISlideShow> show;
    ASSERT_EQ(m_source.As(IID_ISlideShow, show), S_OK);
    com::ComPtr<ITrack> track;
    ASSERT_EQ(show->GetVideoTrack(track.Out()), S_OK);
    ASSERT_EQ(track->GetClip(0, m_video.Out()), S_OK);
    const int result = Run([&](TVideoEditForm& dialog) {
        auto& volume = *dialog.effectBars[3];
        EXPECT_FALSE(volume.Enabled());
        EXPECT_EQ(volume.Position(), 0);
        EXPECT_EQ(dialog.effectLabels[3]->Caption(), u"0");
        ShowPage(dialog, 2);
        TypeTime(*dialog.meCutStart, u"000001");
        m_user.Click(*dialog.btnSetCutStart);
        m_user.Click(*dialog.btnOk);
    });
    EXPECT_EQ(result, vcl::mrOk);
    EXPECT_NEAR(static_cast<double>(Start(m_video.Get())) / m_scale, 1.0, 0.02);
    EXPECT_NEAR(static_cast<double>(End(m_video.Get())) / m_scale, 3.0, 0.05);
}

TEST_F(VideoEditFormTest, TurnsAndMirrorsShowTheRightPicture)
{
    const int result = Run([&](TVideoEditForm& dialog) {
        // Stretched, a quarter turn keeps the corners in the frame's corners.
        dialog.cbZoom->SetItemIndex(0);
        dialog.cbZoom->OnChange(dialog.cbZoom);
        EXPECT_EQ(ProcessedFrame(m_video.Get(), 0.5).RedCorner(), 0);
        struct Step {
            lx::TLxSkinButton* button;
            int mirror, angle, corner;
        } steps[] = {
            {dialog.btnHorzFlip, MIRROR_HORIZONTAL, 0, 1},
            {dialog.btnClockwise, MIRROR_HORIZONTAL, 90, 3},
            // Back again: the cell that used to give the vertical mirror's picture.
            {dialog.btnCounterclockwise, MIRROR_HORIZONTAL, 0, 1},
            {dialog.btnVertFlip, MIRROR_BOTH, 0, 3},
            {dialog.btnClockwise, MIRROR_NONE, 90, 2},
        };
        for (const Step& step : steps) {
            m_user.Click(*step.button);
            INT mirror = -1, angle = -1, a = 0, b = 0;
            m_processor->GetMirror(&mirror);
            m_processor->GetRotation(&angle, &a, &b);
            EXPECT_EQ(mirror, step.mirror) << step.button->Name().size();
            EXPECT_EQ(angle, step.angle);
            const ProcessedFrame frame(m_video.Get(), 0.5);
            ASSERT_TRUE(frame.Valid());
            EXPECT_EQ(frame.RedCorner(), step.corner)
                << "after " << testsupport::ScriptedUser::Narrow(step.button->Name());
        }
        m_user.Click(*dialog.btnOk);
    });
    EXPECT_EQ(result, vcl::mrOk);
    // The turns alone are no change the title needs to know of (the zoom is).
    EXPECT_EQ(m_modifiedEvents, 1);
}

TEST_F(VideoEditFormTest, CropDraggedAndEffectsOnThePixels)
{
    const int result = Run([&](TVideoEditForm& dialog) {
        TMPVCroper& crop = *dialog.Player()->Croper();
        ASSERT_TRUE(crop.Visible());
        EXPECT_EQ(crop.VideoWidth(), 160);
        // The bottom-right grip dragged up and left onto the red corner.
        TMPVResizeHandler& grip = *crop.Grip(7);
        const int dx = static_cast<int>(std::lround(120 / crop.ScaleX()));
        const int dy = static_cast<int>(std::lround(90 / crop.ScaleY()));
        // The grip hangs half outside the view at its corner: pressed on its inner quarter.
        m_user.Drag(grip, grip, POINT{1, 1}, POINT{1 - dx, 1 - dy}, 8);
        EXPECT_NEAR(crop.CropWidth(), 40, 2);
        EXPECT_NEAR(crop.CropHeight(), 30, 2);
        EXPECT_EQ(dialog.cropBars[2]->Position(), crop.CropWidth());
        INT l = -1, t = -1, r = -1, b = -1;
        m_processor->GetCropRect(&l, &t, &r, &b);
        EXPECT_EQ(r, crop.CropWidth());
        EXPECT_EQ(b, crop.CropHeight());
        {
            const ProcessedFrame frame(m_video.Get(), 0.5);
            ASSERT_TRUE(frame.Valid());
            EXPECT_TRUE(frame.At(80, 60).Red());
        }
        // Saturation at its left end takes the colour out.
        ShowPage(dialog, 1);
        auto& saturation = *dialog.effectBars[2];
        m_user.Click(saturation, POINT{1, saturation.Height() / 2});
        EXPECT_EQ(saturation.Position(), -100);
        INT value = 0;
        m_processor->GetSaturation(&value);
        EXPECT_EQ(value, -100);
        EXPECT_TRUE(ProcessedFrame(m_video.Get(), 0.5).At(80, 60).Grey());
        // Brightness up raises the luma.
        const int before = ProcessedFrame(m_video.Get(), 0.5).At(80, 60).y;
        auto& brightness = *dialog.effectBars[0];
        m_user.Click(brightness, POINT{brightness.Width() - 2, brightness.Height() / 2});
        m_processor->GetBrightness(&value);
        EXPECT_EQ(value, 100);
        EXPECT_GT(ProcessedFrame(m_video.Get(), 0.5).At(80, 60).y, before + 60);
        // The effect reset puts the picture back to red.
        m_user.Click(*dialog.btnEffectReset);
        EXPECT_TRUE(ProcessedFrame(m_video.Get(), 0.5).At(80, 60).Red());
        m_user.Click(*dialog.btnOk);
    });
    EXPECT_EQ(result, vcl::mrOk);
    INT l = -1, t = -1, r = -1, b = -1;
    m_processor->GetCropRect(&l, &t, &r, &b);
    EXPECT_NEAR(r, 40, 2);
}

TEST_F(VideoEditFormTest, CancelLeavesTheSourceAsItWas)
{
    LONGLONG start = 0, end = 0;
    ASSERT_EQ(m_video->SetStart(m_scale / 2, &start), S_OK);
    ASSERT_EQ(m_video->SetEnd(3 * m_scale, &end), S_OK);
    const int result = Run([&](TVideoEditForm& dialog) {
        // The whole source plays while the dialog is open.
        EXPECT_EQ(Start(m_video.Get()), 0);
        EXPECT_NEAR(dialog.CutStart(), 50, 1);
        EXPECT_NEAR(dialog.CutEnd(), 300, 1);
        dialog.Player()->Croper()->SetWidth(60);
        m_user.Click(*dialog.btnClockwise);
        ShowPage(dialog, 1);
        m_user.Click(*dialog.effectBars[0], POINT{2, 10});
        ShowPage(dialog, 2);
        m_user.Click(*dialog.btnResetTrim);
        m_user.Click(*dialog.btnCancel);
    });
    EXPECT_EQ(result, vcl::mrCancel);
    EXPECT_EQ(m_modifiedEvents, 0);
    EXPECT_EQ(Start(m_video.Get()), start);
    EXPECT_EQ(End(m_video.Get()), end);
    INT l = -1, t = -1, r = -1, b = -1, value = -1, mirror = -1, angle = -1, va = 0, vb = 0;
    m_processor->GetCropRect(&l, &t, &r, &b);
    EXPECT_EQ(r, 0);
    m_processor->GetBrightness(&value);
    EXPECT_EQ(value, 0);
    m_processor->GetMirror(&mirror);
    m_processor->GetRotation(&angle, &va, &vb);
    EXPECT_EQ(mirror, 0);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(ProcessedFrame(m_video.Get(), 0.5).RedCorner(), 0);
}

// Escape pressed in a time edit with nothing typed reaches the dialog's
// Cancel button.
TEST_F(VideoEditFormTest, EscapeCancelsFromATimeEdit)
{
    const int result = Run([&](TVideoEditForm& dialog) {
        m_user.Click(*dialog.btnClockwise);
        ShowPage(dialog, 2);
        m_user.Click(*dialog.meCutStart, POINT{3, 10});
        m_user.Key(Qt::Key_Escape);
    });
    EXPECT_EQ(result, vcl::mrCancel);
    EXPECT_EQ(m_modifiedEvents, 0);
    INT angle = -1, va = 0, vb = 0;
    m_processor->GetRotation(&angle, &va, &vb);
    EXPECT_EQ(angle, 0);
}

TEST_F(VideoEditFormTest, TextWatermarkPlacedAndItsOpacityKept)
{
    int result = Run([&](TVideoEditForm& dialog) {
        ShowPage(dialog, 3);
        m_user.Click(*dialog.chbWatermark);
        EXPECT_TRUE(dialog.rbTextWM->Checked());
        // A system colour goes to the processor as the colour it stands for,
        // the one the text was measured with.
        dialog.MarkFontDialog->Font()->SetColor(vcl::clWindowText);
        m_user.Click(*dialog.edtMarkText, POINT{10, 10});
        m_user.Type(u"HI");
        BSTR face = nullptr, text = nullptr;
        INT colour = -1, size = 0, style = 0;
        ASSERT_EQ(m_processor->GetTextWatermark(&face, &colour, &size, &style, &text), S_OK);
        SysFreeString(face);
        SysFreeString(text);
        EXPECT_EQ(colour, static_cast<INT>(vcl::ColorToRGB(vcl::clWindowText)));
        dialog.MarkFontDialog->Font()->SetColor(vcl::clWhite);
        m_user.Type(u"!");
        m_user.Key(Qt::Key_Backspace);
        INT kind = 0;
        m_processor->GetWatermarkKind(&kind);
        EXPECT_EQ(kind, WATERMARK_TEXT);
        EXPECT_GE(dialog.sedMarkImageWidth->Value(), 14);
        // Placed by the position bars: 100 pixels across, 60 down.
        dialog.tbMarkLeft->SetPosition(100);
        dialog.tbMarkTop->SetPosition(60);
        FLOAT l = 0, t = 0, r = 0, b = 0;
        m_processor->GetWatermarkRect(&l, &t, &r, &b);
        EXPECT_NEAR(l, 100.0 / 160, 1e-4);
        EXPECT_NEAR(t, 60.0 / 120, 1e-4);
        EXPECT_GT(r, l);
        // The white text shows inside its rectangle and nowhere else.
        const ProcessedFrame frame(m_video.Get(), 0.5);
        int bright = 0;
        for (int y = static_cast<int>(t * 120); y < static_cast<int>(b * 120); ++y)
            for (int x = static_cast<int>(l * 160); x < static_cast<int>(r * 160); ++x)
                bright += frame.At(x, y).y > 200;
        EXPECT_GT(bright, 10);
        EXPECT_TRUE(frame.At(20, 100).Blue());
        // Fully transparent.
        dialog.tbMarkTrans->SetPosition(100);
        INT opacity = -1;
        m_processor->GetWatermarkOpacity(&opacity);
        EXPECT_EQ(opacity, 0);
        m_user.Click(*dialog.btnOk);
    });
    ASSERT_EQ(result, vcl::mrOk);
    // Opened again, the watermark is still invisible.
    result = Run([&](TVideoEditForm& dialog) {
        EXPECT_TRUE(dialog.chbWatermark->Checked());
        EXPECT_EQ(dialog.tbMarkTrans->Position(), 100);
        EXPECT_EQ(dialog.edtMarkText->Text(), u"HI");
        EXPECT_EQ(dialog.sedMarkLeft->Value(), 100);
        m_user.Click(*dialog.btnCancel);
    });
    EXPECT_EQ(result, vcl::mrCancel);
    INT opacity = -1;
    m_processor->GetWatermarkOpacity(&opacity);
    EXPECT_EQ(opacity, 0);
}

TEST_F(VideoEditFormTest, PictureWatermarkTakesSizesFromItsMinimum)
{
    testsupport::TempFolder folder;
    const std::string picture = folder.File("mark.png");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=white:size=32x32", "-frames:v", "1", picture}));
    const int result = Run([&](TVideoEditForm& dialog) {
        ShowPage(dialog, 3);
        m_user.Click(*dialog.chbWatermark);
        m_user.Click(*dialog.lbImage);
        EXPECT_TRUE(dialog.rbImageWM->Checked());
        m_user.AnswerNextPrompt(u"OpenFile", {IDOK, {{u"FileName", Wide(picture)}}});
        m_user.Click(*dialog.edtMarkImage, POINT{dialog.edtMarkImage->Width() - 6, 10});
        INT kind = 0;
        m_processor->GetWatermarkKind(&kind);
        EXPECT_EQ(kind, WATERMARK_IMAGE);
        EXPECT_EQ(dialog.sedMarkImageWidth->Value(), 32);
        // 20 pixels is below the text's minimum but above a picture's.
        m_user.Click(*dialog.sedMarkImageWidth, POINT{5, 10});
        m_user.Key(Qt::Key_End);
        m_user.Key(Qt::Key_Backspace);
        m_user.Key(Qt::Key_Backspace);
        m_user.Type(u"20");
        FLOAT l = 0, t = 0, r = 0, b = 0;
        m_processor->GetWatermarkRect(&l, &t, &r, &b);
        EXPECT_NEAR((r - l) * 160, 20, 0.01);
        EXPECT_NEAR((b - t) * 120, 32, 0.01);
        // The white square shows at the top left, over the red corner.
        EXPECT_GT(ProcessedFrame(m_video.Get(), 0.5).At(5, 5).y, 200);
        m_user.Click(*dialog.btnOk);
    });
    EXPECT_EQ(result, vcl::mrOk);
}

} // namespace
