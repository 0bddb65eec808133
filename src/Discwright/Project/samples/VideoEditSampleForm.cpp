// The sample form "videoedit": the video edit dialog on a clip made by
// ffmpeg (a blue picture with a red top-left corner and a tone), opened on
// the real media source manager and editing platform of the program folder.
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <string>

#include "LxControls/LxLanguage.h"
#include "LxControls/LxPageControl.h"
#include "LxControls/SkinEngine.h"
#include "Project/LatchkitLib.h"
#include "Project/VideoEditForm.h"
#include "SampleForms.h"
#include "Wellspring.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace projectsample {

namespace {

// Returns the clip's path, encoding it on the first run only: 3 seconds at 25 frames, so 75
// frames. The red box of 80 by 60 covers a quarter of the width and of the height. After a change
// to the arguments the old file has to be deleted.
std::string Clip()
{
    const auto path = std::filesystem::temp_directory_path() / "dw-videoedit-sample" / "corner.mp4";
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(path.parent_path());
        // The call returns when ffmpeg has ended, so LoadFile does not meet a half-written clip.
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=320x240:rate=25:duration=3,"
                                          "drawbox=x=0:y=0:w=80:h=60:color=red:t=fill"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=48000:duration=3"), QStringLiteral("-c:v"),
                           QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                           QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"),
                           QString::fromStdString(path.string())});
    }
    return path.string();
}

// The watermark page shows a text watermark the clip already carries.
void MarkWithText(IMediaSrc* source)
{
    com::ComPtr<ISlideShow> show;
    com::ComPtr<ITrack> track;
    com::ComPtr<IClip> clip;
    com::ComPtr<IVideoClipProcessor> processor;
    // The tests stop at the first failure, so each step can rely on the pointer got before it. A
    // null source or a failed step leaves the clip without a watermark, and the dialog is still
    // made.
    if (!source || FAILED(source->QueryInterface(IID_ISlideShow, show.OutVoid())) ||
        FAILED(show->GetVideoTrack(track.Out())) || FAILED(track->GetClip(0, clip.Out())) ||
        FAILED(clip.As(IID_IVideoClipProcessor, processor)))
        return;
    processor->SetTextWatermark(base::Bstr(u"DejaVu Sans").Get(), 0x00FFFFFF, 20, TEXT_STYLE_BOLD,
                                base::Bstr(u"Discwright").Get());
    processor->SetWatermarkRect(0.5f, 0.78f, 0.95f, 0.93f);
    processor->SetWatermarkOpacity(80);
}

// Does the work for the four page functions below; page is the index of the dialog page to open
// on. The skin, the languages and the library are loaded before the source and the dialog are
// created.
project::TVideoEditForm* MakeVideoEditOn(int page)
{
#ifdef DW_SAMPLE_PROGRAM_FOLDER
    base::SetProgramFolder(DW_SAMPLE_PROGRAM_FOLDER);
#endif
    // Read after SetProgramFolder, since the skin and language paths are both built on it.
    const String program = base::Utf8ToUtf16(base::ProgramFolder());
    lx::SkinEngine()->SetSkinPath(program + u"/Skin/Default");
    for (const char16_t* file :
         {u"Controls.xml", u"CommonFrm.xml", u"ChapterEditFrm.xml", u"MenuBG.xml", u"VideoEdit.xml"})
        lx::SkinEngine()->LoadSkinFile(file);
    lx::LoadLanguages(program + u"/Languages/*.dat");
    lx::SelectLanguage(testsupport::SampleLanguage());
    project::LatchkitLib.Load();
    // Lives as long as the sample tool.
    static com::ComPtr<IMediaSrc> source;
    // The source is static because it must outlive this function: the dialog goes on working on it
    // after the return.
    com::ComPtr<IFileSrc> file;
    // The object is created as IMediaSrc and then asked for IFileSrc, the interface that loads
    // files. If either step fails, Clip() is not called and nothing is loaded.
    if (SUCCEEDED(project::CreateProgramObject(u"Wellspring.dll", CLSID_FileSrcObj, IID_IMediaSrc, source.OutVoid())) &&
        SUCCEEDED(source.As(IID_IFileSrc, file)))
        file->LoadFile(base::Bstr(base::Utf8ToUtf16(Clip())).Get());
    // Has to come after LoadFile, which brings in the clip to mark, and before the dialog is
    // created on the source. The other pages open on an unmarked clip.
    if (page == 3) MarkWithText(source.Get());
    project::TVideoEditForm* form = project::CreateVideoEditForm(source.Get(), Application());
    // The form may be null; the page is then not set and the caller gets the null.
    if (form) form->pcEdit->SetActivePageIndex(page);
    return form;
}

// Registration takes a function without arguments, so each page has a small function that fixes
// its index.
TCustomForm* MakeCropPage()
{
    return MakeVideoEditOn(0);
}
TCustomForm* MakeEffectPage()
{
    return MakeVideoEditOn(1);
}
TCustomForm* MakeTrimPage()
{
    return MakeVideoEditOn(2);
}
TCustomForm* MakeWatermarkPage()
{
    // Index 3 is also the value that MakeVideoEditOn tests for to add the text watermark, so the
    // two have to change together.
    return MakeVideoEditOn(3);
}

// One name per page of the dialog, for the screenshots.
const bool kRegistered = testsupport::RegisterSampleForm("videoedit", &MakeCropPage) &&
                         testsupport::RegisterSampleForm("videoedit-effect", &MakeEffectPage) &&
                         testsupport::RegisterSampleForm("videoedit-trim", &MakeTrimPage) &&
                         testsupport::RegisterSampleForm("videoedit-watermark", &MakeWatermarkPage);

} // namespace

} // namespace projectsample
