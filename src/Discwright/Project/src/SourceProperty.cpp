/*
 * Gathers the facts about a media file, a slideshow or a whole title and shows them in a small
 * modal dialog. The two Show functions go through ShowModalDialog and CreatePropertyDialog to the
 * form, whose constructor lays out the controls and then asks one of three text builders for the
 * captions. Those builders know nothing of the form: they return plain strings, and information
 * that cannot be read leaves an empty or zero value instead of stopping the dialog. The form can
 * also be built with neither a source nor a title, which the registration of its form resource
 * uses.
 */
#include "Project/SourceProperty.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "Guarded.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/SkinForm.h"
#include "Shell/CommonFun.h"
#include "base/Format.h"
#include "base/WString.h"

using namespace vcl;

namespace project {

namespace {

// The form's client height is 30 less than the height given here. In both layouts that leaves 12
// below the button, which is 25 high: 447 - 30 - 380 - 25 for a source and 220 - 30 - 153 - 25 for
// a title.
constexpr int kSourceHeight = 447, kSourceCloseTop = 380;
constexpr int kTitleHeight = 220, kTitleCloseTop = 153;

// The lines of one section; a key the language file lacks leaves its part empty.
class TLines {
public:
    TLines& Add(const char16_t* key, const String& value)
    {
        // The break goes in front of a line, not behind it, so the text never ends in an empty
        // line.
        if (!m_text.empty()) m_text += u"\r\n";
        m_text += lx::Translate(key) + value;
        return *this;
    }
    String Text() const { return m_text; }

private:
    String m_text;
};

String Number(std::int64_t n)
{
    return base::WFormat(u"%I64d", static_cast<long long>(n));
}

// A code of 0 is a stream the platform names no code for.
String CodeText(int code)
{
    return code ? shell::FourCCToText(static_cast<std::uint32_t>(code)) : String();
}

String FrameRateText(double fps)
{
    return base::WFormat(u"%.2fFps", fps);
}

String ResolutionText(int width, int height)
{
    return base::WFormat(u"%d*%d", width, height);
}

// Goes from a track to its stream interface and on to the stream's information. The result is
// empty if the owner is null or a step fails, so callers test it before use.
com::ComPtr<IStreamInfo> StreamInfoOf(IUnknown* streamOwner)
{
    com::ComPtr<IStreamInfo> info;
    com::ComPtr<IMediaStream> stream;
    if (!streamOwner ||
        FAILED(Guarded(u"TFrmVideoProperty.QueryInterface",
                       [&] { return streamOwner->QueryInterface(IID_IMediaStream, stream.OutVoid()); })) ||
        !stream)
        return info;
    Guarded(u"IMediaStream.GetStreamInfo", [&] { return stream->GetStreamInfo(info.Out()); });
    return info;
}

// Linux keeps a file's birth time only on some file systems; elsewhere the
// last change of its content stands in.
bool FileFacts(const String& path, std::uint64_t& size, std::time_t& created)
{
    const std::string file = base::Utf16ToUtf8(path);
    struct statx facts {};
    // With flags of 0 a symbolic link is followed, so the figures are those of its target. On
    // failure size and created are left untouched.
    if (statx(AT_FDCWD, file.c_str(), 0, STATX_SIZE | STATX_BTIME | STATX_MTIME, &facts) != 0) return false;
    size = facts.stx_size;
    // The kernel reports in stx_mask which fields it really filled; asking for the birth time does
    // not mean getting it.
    created = (facts.stx_mask & STATX_BTIME) ? facts.stx_btime.tv_sec : facts.stx_mtime.tv_sec;
    return true;
}

// Counts photo clips alone, so other kinds on the track do not add to the number. A clip that
// cannot be fetched is left out, and a null track gives 0.
int PictureCount(ITrack* track)
{
    INT count = 0;
    if (!track || FAILED(Guarded(u"ITrack.GetClipCount", [&] { return track->GetClipCount(&count); }))) return 0;
    int pictures = 0;
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IClip> clip;
        if (SUCCEEDED(Guarded(u"ITrack.GetClip", [&] { return track->GetClip(i, clip.Out()); })) && clip &&
            GuardedValue(u"IClip.GetClipType", 0, [&] { return clip->GetClipType(); }) == CLIP_KIND_PHOTO)
            ++pictures;
    }
    return pictures;
}

// Shows either a title or a source; a title takes precedence if both are set. The row and title
// are borrowed and are read while the constructor runs, so the captions are a snapshot that does
// not follow later changes. The controls are created with the form as their owner, which frees
// them along with itself.
class TFrmVideoProperty : public lx::TSkinForm {
public:
    TFrmVideoProperty(TComponent* owner, TMediaScrItem* row, TTitleSetItem* title)
        : lx::TSkinForm(owner, 0), m_row(row), m_title(title)
    {
        shell::SetUpDialog(*this, {.name = u"FrmVideoProperty",
                                   .caption = u"Video Property",
                                   .clientWidth = 340,
                                   .fontSize = 8,
                                   .unownedPosition = poMainFormCenter});
        // Each box starts 18 below its heading's top, and the next heading follows 8 below the
        // box: 8 + 18 + 100 + 8 = 134, then 134 + 18 + 112 + 8 = 272. A change to one height has
        // to move the sections after it and the button.
        lblFilepro = AddSection(u"lblFile", u"Shape1", u"lblFilepro", u"File", 8, 100);
        lblvideopro = AddSection(u"lblVideo", u"Shape2", u"lblvideopro", u"Video", 134, 112);
        lblAudiopro = AddSection(u"lblAudio", u"Shape3", u"lblAudiopro", u"Audio", 272, 80);
        btnOk = new lx::TLxButton(this);
        btnOk->SetName(u"btnOk");
        btnOk->SetSkinName(u"Button");
        btnOk->SetCaption(u"Close");
        // As both default and cancel button it answers Enter and Escape alike, so either key
        // closes the dialog with mrOk.
        btnOk->SetModalResult(mrOk);
        btnOk->SetDefault(true);
        btnOk->SetCancel(true);
        btnOk->SetParent(this);
        // These passes come after the controls have been created and before FillTexts, so file
        // names and figures are not yet in the labels when the form is translated.
        lx::TranslateForm(this);
        shell::MakeLabelsTransparent(this);
        shell::ScaleControlFonts(this);
        if (m_title)
            ShowAsTitle();
        else
            ShowAsSource();
        // Without a source or title (the generator of language files) the boxes stay empty.
        if (m_title || m_row) FillTexts();
    }

    lx::TLxLabel* lblFilepro = nullptr;
    lx::TLxLabel* lblvideopro = nullptr;
    lx::TLxLabel* lblAudiopro = nullptr;
    lx::TLxButton* btnOk = nullptr;

private:
    // A heading over a framed box that holds the section's text.
    lx::TLxLabel* AddSection(const String& headingName, const String& boxName, const String& textName,
                             const String& heading, int top, int height)
    {
        auto* label = new lx::TLxLabel(this);
        label->SetName(headingName);
        label->SetCaption(heading);
        label->Font()->SetStyle(1u << fsBold);
        label->SetTransparent(true);
        label->SetParent(this);
        label->SetBounds(16, top, 300, 16);
        auto* box = new lx::TLxPanel(this);
        box->SetName(boxName);
        box->SetParent(this);
        box->SetBounds(16, top + 18, 308, height);
        auto* text = new lx::TLxLabel(this);
        text->SetName(textName);
        // A fixed size with word wrap keeps a long path inside the box instead of letting the
        // label grow past it.
        text->SetAutoSize(false);
        text->SetWordWrap(true);
        text->SetTransparent(true);
        text->SetParent(box);
        // Relative to the box, not the form: 10 is left free on both sides (308 - 288 = 20), 8
        // above and 6 below.
        text->SetBounds(10, 8, 288, height - 14);
        // ShowAsTitle depends on this order, in which the file section has index 0.
        m_boxes.push_back({label, box});
        return text;
    }

    void ShowAsSource()
    {
        SetClientHeight(kSourceHeight - 30);
        btnOk->SetBounds(244, kSourceCloseTop, 80, 25);
    }

    // Only the file section shows.
    void ShowAsTitle()
    {
        SetClientHeight(kTitleHeight - 30);
        // Starts at 1 to leave the file section visible; heading and box are hidden together, and
        // the text goes with the box that is its parent.
        for (size_t i = 1; i < m_boxes.size(); ++i) {
            m_boxes[i].first->SetVisible(false);
            m_boxes[i].second->SetVisible(false);
        }
        btnOk->SetBounds(244, kTitleCloseTop, 80, 25);
    }

    // Needs a title or a row, since without a title the row is dereferenced unchecked; the
    // constructor tests for this.
    void FillTexts()
    {
        const TPropertyTexts texts = m_title ? TitleTexts(*m_title)
                                     : m_row->Entry().MediaKind == TMediaKind::Slideshow
                                         ? SlideshowTexts(m_row->Entry())
                                         : FileSourceTexts(m_row->Entry());
        lblFilepro->SetCaption(texts.File);
        lblvideopro->SetCaption(texts.Video);
        lblAudiopro->SetCaption(texts.Audio);
    }

    TMediaScrItem* m_row;
    TTitleSetItem* m_title;
    std::vector<std::pair<lx::TLxLabel*, lx::TLxPanel*>> m_boxes;
};

// The dialog is destroyed on return, not left to its owner. A refused combination of row and title
// gives false without showing anything.
bool ShowModalDialog(TComponent* owner, TMediaScrItem* row, TTitleSetItem* title)
{
    std::unique_ptr<TCustomForm> dialog(CreatePropertyDialog(owner, row, title));
    return dialog && dialog->ShowModal() == mrOk;
}

} // namespace

// Counts in steps of 1024 and divides as floating point to keep the decimal: 1572864 bytes give
// "1.5M".
String FileSizeText(std::uint64_t bytes)
{
    return base::WFormat(u"%.1fM", static_cast<double>(bytes) / 1024.0 / 1024.0);
}

// The time is shown in UTC, not local time, and without leading zeros: 0 gives "1970/1/1/  0:0".
// The C library counts years from 1900 and months from 0, hence the two additions.
String CreatedTimeText(std::time_t utc)
{
    std::tm t{};
    gmtime_r(&utc, &t);
    return base::WFormat(u"%d/%d/%d/  %d:%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

// Divides by 1000, unlike the file size with its 1024: 128000 gives "128.0Kbps".
String KbpsText(std::int64_t bitsPerSecond)
{
    return base::WFormat(u"%.1fKbps", static_cast<double>(bitsPerSecond) / 1000.0);
}

// Draws on two independent sources, the file system and the entry's stream information, so either
// can be missing while the other still fills its lines. Without file facts size and date stay
// empty; without stream information the codes stay empty and the rates show 0.
TPropertyTexts FileSourceTexts(const TMediaSrcEntry& entry)
{
    TPropertyTexts texts;
    IStreamInfo* info = entry.FileInfo.Get();
    std::uint64_t size = 0;
    std::time_t created = 0;
    const bool facts = FileFacts(entry.FilePath, size, created);
    base::Bstr format;
    if (info) Guarded(u"IStreamInfo.GetText1", [&] { return info->GetText1(format.Out()); });
    texts.File = TLines()
                     .Add(u"FrmVideoProperty_Location", entry.FilePath)
                     .Add(u"FrmVideoProperty_Type", format.Str())
                     .Add(u"FrmVideoProperty_Size", facts ? FileSizeText(size) : String())
                     .Add(u"FrmVideoProperty_Created", facts ? CreatedTimeText(created) : String())
                     .Text();

    // Zeroed first, so a record that is not filled in shows as "0*0" and "0.00Fps" rather than as
    // random values.
    VideoFormat video{};
    entry.GetVideoInfoRecord(video);
    const int videoCode = info ? GuardedValue(u"IStreamInfo.GetFourCC", 0, [&] { return info->GetFourCC(); }) : 0;
    const int videoRate = info ? GuardedValue(u"IStreamInfo.GetParam3", 0, [&] { return info->GetParam3(); }) : 0;
    texts.Video = TLines()
                      .Add(u"FrmVideoProperty_VideoType", CodeText(videoCode))
                      .Add(u"FrmVideoProperty_OriginalDuration", entry.TimeText)
                      .Add(u"FrmVideoProperty_Bitrate", KbpsText(videoRate))
                      .Add(u"FrmVideoProperty_Resolution", ResolutionText(video.width, video.height))
                      .Add(u"FrmVideoProperty_FrameRate", FrameRateText(video.frameRate))
                      .Text();

    // The sound as the file holds it: the source's decoder hands it out
    // converted (48 kHz stereo PCM), which would hide the file's own figures.
    AudioFormat audio{};
    const AudioFormat* sound = info ? GuardedValue<const AudioFormat*>(u"IStreamInfo.GetAudioFormat", nullptr,
                                                                       [&] { return info->GetAudioFormat(); })
                                    : nullptr;
    // The copy lets the lines below read the fields without a null test; with no sound format they
    // show zeros and an empty type.
    if (sound) audio = *sound;
    const std::int64_t audioRate =
        info ? GuardedValue<std::int64_t>(u"IStreamInfo.GetLongParam1", 0, [&] { return info->GetLongParam1(); }) : 0;
    texts.Audio = TLines()
                      .Add(u"FrmVideoProperty_AudioType", CodeText(audio.reserved[0]))
                      .Add(u"FrmVideoProperty_Sample", Number(audio.sampleRate))
                      .Add(u"FrmVideoProperty_Bitrate", Number(audioRate))
                      .Add(u"FrmVideoProperty_Channel", Number(audio.channels))
                      .Text();
    return texts;
}

// A slideshow has no file to ask, so the figures come from its two tracks. Each section is filled
// on its own, and a track without stream information leaves its section empty.
TPropertyTexts SlideshowTexts(const TMediaSrcEntry& entry)
{
    TPropertyTexts texts;
    texts.File = TLines()
                     .Add(u"FrmVideoProperty_SlideShowName", entry.Alias)
                     .Add(u"FrmVideoProperty_Duration", entry.TimeText)
                     .Add(u"FrmVideoProperty_PictureCount", Number(PictureCount(entry.VideoTrack.Get())))
                     .Text();
    if (const com::ComPtr<IStreamInfo> info = StreamInfoOf(entry.VideoTrack.Get())) {
        // The format may be null, in which case just the lines that depend on it lose their value.
        const VideoFormat* video = info->GetVideoFormat();
        texts.Video = TLines()
                          .Add(u"FrmVideoProperty_VideoType", CodeText(info->GetFourCC()))
                          .Add(u"FrmVideoProperty_OriginalDuration", entry.TimeText)
                          .Add(u"FrmVideoProperty_Bitrate", KbpsText(info->GetParam3()))
                          .Add(u"FrmVideoProperty_Resolution",
                               video ? ResolutionText(video->width, video->height) : String())
                          .Add(u"FrmVideoProperty_FrameRate", video ? FrameRateText(video->frameRate) : String())
                          .Text();
    }
    if (const com::ComPtr<IStreamInfo> info = StreamInfoOf(entry.AudioTrack.Get())) {
        const AudioFormat* audio = info->GetAudioFormat();
        texts.Audio = TLines()
                          .Add(u"FrmVideoProperty_AudioType", CodeText(info->GetFourCC()))
                          .Add(u"FrmVideoProperty_OriginalDuration",
                               shell::SecondsToTimeText(static_cast<unsigned>(std::lround(info->GetDuration()))))
                          .Add(u"FrmVideoProperty_Bitrate", KbpsText(info->GetParam3()))
                          .Add(u"FrmVideoProperty_Channel", audio ? Number(audio->channels) : String())
                          .Text();
    }
    return texts;
}

// Fills the file section alone, as the form hides the other two for a title.
TPropertyTexts TitleTexts(const TTitleSetItem& title)
{
    TPropertyTexts texts;
    // Turns milliseconds into whole seconds, so 90500 gives 91. The lower bound of 0 comes before
    // the cast because a negative value would wrap to a huge unsigned one.
    const auto seconds = static_cast<unsigned>(
        std::max<long long>(0, std::llround(title.Entry.GetDuration() / 1000.0)));
    texts.File = TLines()
                     .Add(u"FrmTitleProperty_Files", Number(title.GetItemCount()))
                     .Add(u"FrmTitleProperty_Duration", shell::SecondsToTimeText(seconds))
                     .Add(u"FrmTitleProperty_Videos", Number(title.CountFiles()))
                     .Add(u"FrmTitleProperty_Slideshows", Number(title.CountSlideshows()))
                     .Text();
    return texts;
}

// Builds the form directly with neither row nor title, a combination that CreatePropertyDialog
// refuses.
void RegisterPropertyFormResource()
{
    lx::RegisterFormResource(u"TFrmVideoProperty", [] {
        return lx::FormResourceOfNew<TFrmVideoProperty>(nullptr, static_cast<TMediaScrItem*>(nullptr),
                                                        static_cast<TTitleSetItem*>(nullptr));
    });
}

// The caller receives the dialog and may delete it, as ShowModalDialog does; otherwise it lives as
// long as its owner, which is the application if none is given.
TCustomForm* CreatePropertyDialog(TComponent* owner, TMediaScrItem* row, TTitleSetItem* title)
{
    // The two sides are equal when both pointers are null or both are set, so exactly one of row
    // and title has to be given.
    if (!row == !title) return nullptr;
    auto* dialog = new TFrmVideoProperty(owner ? owner : Application(), row, title);
    // Called by hand once the constructor has returned and the object is complete; a C++ new
    // expression does not do this by itself.
    dialog->AfterConstruction();
    return dialog;
}

// A null row gives false without opening a dialog. Otherwise the result is true once the dialog
// closes with mrOk, so it tells nothing about a change to the source.
bool ShowSourceProperties(TComponent* page, TMediaScrItem* row)
{
    return row && ShowModalDialog(page, row, nullptr);
}

bool ShowTitleProperties(TComponent* page, TTitleSetItem* title)
{
    return title && ShowModalDialog(page, nullptr, title);
}

} // namespace project
