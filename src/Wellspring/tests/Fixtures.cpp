/*
 * Builds media sources, clips and managers for the tests and turns their state into plain text and
 * lists that can be compared. The objects come from the built Wellspring module through its class
 * ids, so tests go through the public interfaces. The New functions build on NewSource and the
 * clip makers; Describe gathers the small readers below into one text; WriteProject and the
 * ReadProject functions carry a manager through the project XML and back. Failed steps are mostly
 * recorded with EXPECT, which does not stop the test, so a helper can still return a null pointer.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

#include "base/Format.h"
#include "base/WString.h"
#include "com/Module.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"
#include "testing/TestSupport.h"

namespace fixtures {

namespace {

// The interface id has to belong to T, since the result arrives through an untyped pointer.
template <typename T>
ComPtr<T> Create(REFCLSID clsid, REFIID iid)
{
    ComPtr<T> out;
    const std::string path = testsupport::ProgramFolder() + "/Wellspring.so";
    EXPECT_EQ(com::CreateFromModule(path, clsid, nullptr, iid, out.OutVoid()), S_OK);
    return out;
}

ComPtr<ICorvanta> Service()
{
    ComPtr<ICorvanta> service;
    EXPECT_EQ(CreateServiceInstance(service.Out()), S_OK);
    return service;
}

} // namespace

ComPtr<IClip> PhotoClip(const std::string& path)
{
    ComPtr<IStockwell> factory;
    ComPtr<IMediaResource> resource;
    ComPtr<IClip> clip;
    EXPECT_EQ(CreateResourceInstance(factory.Out()), S_OK);
    EXPECT_EQ(factory->OpenPhotoResource(Text(path).Get(), resource.Out()), S_OK);
    // The arguments carry a bare pointer, so `resource` has to stay alive until CreateClip
    // returns.
    const ClipCreatingArgs args{CLIP_KIND_PHOTO, resource.Get()};
    EXPECT_EQ(Service()->CreateClip(&args, clip.Out()), S_OK);
    return clip;
}

ComPtr<IClip> TransitionClip()
{
    ComPtr<IStockwell> factory;
    ComPtr<IVideoTransMgr> transitions;
    ComPtr<ITransitionResource> fade;
    ComPtr<IClip> clip;
    EXPECT_EQ(CreateResourceInstance(factory.Out()), S_OK);
    EXPECT_EQ(factory->GetTransitionManager(transitions.Out()), S_OK);
    // The manager is initialised before a transition is asked of it.
    transitions->Init();
    EXPECT_EQ(transitions->GetTransition(1, fade.Out()), S_OK);
    const ClipCreatingArgs args{CLIP_KIND_TRANSITION, fade.Get()};
    EXPECT_EQ(Service()->CreateClip(&args, clip.Out()), S_OK);
    return clip;
}

namespace {

ComPtr<IClip> MusicClip(const std::string& path)
{
    ComPtr<IStockwell> factory;
    ComPtr<IMediaResource> resource;
    ComPtr<IClip> clip;
    EXPECT_EQ(CreateResourceInstance(factory.Out()), S_OK);
    EXPECT_EQ(factory->CreateMediaResource(Text(path).Get(), resource.Out()), S_OK);
    // Differs from PhotoClip in the factory call and the clip kind, which have to go together.
    const ClipCreatingArgs args{CLIP_KIND_MEDIA, resource.Get()};
    EXPECT_EQ(Service()->CreateClip(&args, clip.Out()), S_OK);
    return clip;
}

} // namespace

base::Bstr Text(const std::string& utf8)
{
    return base::Bstr(base::Utf8ToUtf16(utf8));
}

std::string Utf8(const base::Bstr& text)
{
    return base::Utf16ToUtf8(text.View());
}

ComPtr<IWellspring> NewManager()
{
    return Create<IWellspring>(CLSID_WellspringObj, IID_IWellspring);
}

// Any type other than a file or a slideshow gives a title set.
ComPtr<IMediaSrc> NewSource(_tagMediaSrcType type)
{
    const CLSID clsid = type == MST_FILE        ? CLSID_FileSrcObj
                        : type == MST_SLIDESHOW ? CLSID_SlideShowSrcObj
                                                : CLSID_TitleSet;
    return Create<IMediaSrc>(clsid, IID_IMediaSrc);
}

ComPtr<IMediaSrc> NewFile(const std::string& path)
{
    ComPtr<IMediaSrc> source = NewSource(MST_FILE);
    ComPtr<IFileSrc> file;
    EXPECT_EQ(source.As(IID_IFileSrc, file), S_OK);
    EXPECT_EQ(file->LoadFile(Text(path).Get()), S_OK) << path;
    return source;
}

// Lays the pictures end to end on the video track: three clips of 3000 start at 0, 3000 and 6000.
// A negative repeat leaves AutoRepeat unset, while 0 is stored as a value; the tone path is used
// only with music.
ComPtr<IMediaSrc> NewSlideShow(const std::vector<std::string>& pictures, bool music, int repeat,
                               const std::string& tone)
{
    ComPtr<IMediaSrc> source = NewSource(MST_SLIDESHOW);
    ComPtr<ITrack> video = VideoTrack(source.Get());
    LONGLONG at = 0;
    for (const auto& picture : pictures) {
        ComPtr<IClip> clip = PhotoClip(picture);
        EXPECT_EQ(video->AddClip(clip.Get(), at, nullptr), S_OK);
        at += clip->GetLength();
    }
    if (repeat >= 0) {
        ComPtr<ISlideShow> show;
        source.As(IID_ISlideShow, show);
        show->SetUserValue(base::Bstr(u"AutoRepeat").Get(), repeat);
    }
    if (music) {
        ComPtr<ITrack> audio = AudioTrack(source.Get());
        // The temporary clip lives until AddClip has returned.
        EXPECT_EQ(audio->AddClip(MusicClip(tone).Get(), 0, nullptr), S_OK);
    }
    return source;
}

ComPtr<IMediaSrc> NewTitle(const std::vector<IMediaSrc*>& members)
{
    ComPtr<IMediaSrc> source = NewSource(MST_TITLESET);
    ComPtr<ITitleSet> title;
    EXPECT_EQ(source.As(IID_ITitleSet, title), S_OK);
    // InsertMediaSrc takes a pointer to non-const entries, so it gets a copy of the list.
    std::vector<IMediaSrc*> list = members;
    // Accepts any success code, not just S_OK.
    EXPECT_GE(title->InsertMediaSrc(nullptr, list.data(), static_cast<INT>(list.size()), 1), 0);
    return source;
}

// Null for a source that does not offer ISlideShow; Clips takes that as a track without clips,
// which Describe relies on.
ComPtr<ITrack> VideoTrack(IMediaSrc* source)
{
    ComPtr<ISlideShow> show;
    ComPtr<ITrack> track;
    if (SUCCEEDED(source->QueryInterface(IID_ISlideShow, show.OutVoid()))) show->GetVideoTrack(track.Out());
    return track;
}

ComPtr<ITrack> AudioTrack(IMediaSrc* source)
{
    ComPtr<ISlideShow> show;
    ComPtr<ITrack> track;
    if (SUCCEEDED(source->QueryInterface(IID_ISlideShow, show.OutVoid()))) show->GetAudioTrack(track.Out());
    return track;
}

// One pair of start and length per clip, in track order.
std::vector<std::pair<LONGLONG, LONGLONG>> Clips(ITrack* track)
{
    std::vector<std::pair<LONGLONG, LONGLONG>> clips;
    INT n = 0;
    if (!track) return clips;
    track->GetClipCount(&n);
    for (INT i = 0; i < n; ++i) {
        ComPtr<IClip> clip;
        LONGLONG start = 0;
        track->GetClip(i, clip.Out());
        track->GetClipStart(clip.Get(), &start);
        clips.emplace_back(start, clip->GetLength());
    }
    return clips;
}

std::string Id(IMediaSrc* source)
{
    base::Bstr id;
    source->GetMediaID(id.Out());
    return Utf8(id);
}

std::string Alias(IMediaSrc* source)
{
    base::Bstr alias;
    source->GetAlias(alias.Out());
    return Utf8(alias);
}

LONGLONG Duration(IMediaSrc* source)
{
    // Stays -1 when the getter writes nothing, which tells that case from a duration of 0.
    LONGLONG d = -1;
    source->GetMediaDuration(&d);
    return d;
}

// Each entry is the start and the label, as in "5000:Intro". The picture is left out;
// ChapterPictures gives it at the same index.
std::vector<std::string> Chapters(IMediaSrc* source)
{
    std::vector<std::string> out;
    INT n = 0;
    source->GetChapterCount(&n);
    for (INT i = 0; i < n; ++i) {
        LONGLONG start = 0;
        base::Bstr label, picture;
        source->GetChapterInfo(i, &start, label.Out(), picture.Out());
        out.push_back(std::to_string(start) + ":" + Utf8(label));
    }
    return out;
}

std::vector<std::string> ChapterPictures(IMediaSrc* source)
{
    std::vector<std::string> out;
    INT n = 0;
    source->GetChapterCount(&n);
    for (INT i = 0; i < n; ++i) {
        LONGLONG start = 0;
        base::Bstr label, picture;
        source->GetChapterInfo(i, &start, label.Out(), picture.Out());
        out.push_back(Utf8(picture));
    }
    return out;
}

// Gives width and height as ffprobe prints them, such as "720,480", or an empty text when the run
// fails.
std::string ProbeSize(const std::string& path)
{
    std::string out;
    if (!testsupport::Run({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", path},
                          &out)) {
        return {};
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Puts the state of a source into one line, in a fixed order, so that two sources can be compared
// as text. Chapter pictures and the duration are not part of it. A title set adds each member on a
// line of its own in brackets, through a recursive call.
std::string Describe(IMediaSrc* source)
{
    _tagMediaSrcType type = MST_NONE;
    source->GetMediaSrcType(&type);
    std::string text = "type " + std::to_string(type) + " id " + Id(source) + " alias '" + Alias(source) + "'";
    // Zeros stand in the text when the preview cannot be read.
    LONGLONG ps = 0, pe = 0;
    LONG pr = 0;
    source->GetPreviewDuration(&ps, &pe, &pr);
    text += " preview " + std::to_string(ps) + "," + std::to_string(pe) + "," + std::to_string(pr);
    for (const auto& c : Chapters(source)) text += " chapter " + c;
    ComPtr<IFileSrc> file;
    if (SUCCEEDED(source->QueryInterface(IID_IFileSrc, file.OutVoid()))) {
        base::Bstr path;
        file->GetFilePath(path.Out());
        text += " file " + Utf8(path);
    }
    // A title's clips are told through its members further down.
    if (type != MST_TITLESET) {
        for (const auto& [start, length] : Clips(VideoTrack(source).Get())) {
            text += " v" + std::to_string(start) + "+" + std::to_string(length);
        }
        for (const auto& [start, length] : Clips(AudioTrack(source).Get())) {
            text += " a" + std::to_string(start) + "+" + std::to_string(length);
        }
    }
    if (type == MST_SLIDESHOW) {
        ComPtr<ISlideShow> show;
        source->QueryInterface(IID_ISlideShow, show.OutVoid());
        for (const char16_t* name : {u"AutoRepeat", u"SlideShowIndex", u"TitleSetIndex"}) {
            LONG value = 0;
            // A value that cannot be read is left out, so an unset one differs in the text from a
            // stored 0.
            if (SUCCEEDED(show->GetUserValue(base::Bstr(name).Get(), &value))) {
                text += " " + base::Utf16ToUtf8(name) + "=" + std::to_string(value);
            }
        }
    }
    ComPtr<ITitleSet> title;
    if (SUCCEEDED(source->QueryInterface(IID_ITitleSet, title.OutVoid()))) {
        INT n = 0;
        title->GetMediaSrcCount(&n);
        for (INT i = 0; i < n; ++i) {
            ComPtr<IMediaSrc> member;
            title->GetMediaSrc(i, member.Out());
            text += "\n  [" + Describe(member.Get()) + "]";
        }
    }
    return text;
}

// Walks the whole list, so empty titles show up here although GetMediaSrcCount does not count
// them.
std::string Describe(IWellspring* manager)
{
    std::string text;
    INT n = 0;
    manager->GetAllMediaSrcCount(&n);
    for (INT i = 0; i < n; ++i) {
        ComPtr<IMediaSrc> source;
        manager->GetAllMediaSrc(i, source.Out());
        text += Describe(source.Get()) + "\n";
    }
    return text;
}

// Wraps the manager's output in Project/MediaSources, the path that ReadProjectInto looks up.
std::u16string WriteProject(IWellspring* manager)
{
    XMLMake maker(1, u"UTF-8");
    IXMLDOMNode* root = maker.AddNode(nullptr, u"Project");
    IXMLDOMNode* part = maker.AddNode(root, u"MediaSources");
    ComPtr<IProjectData> data;
    EXPECT_EQ(manager->QueryInterface(IID_IProjectData, data.OutVoid()), S_OK);
    EXPECT_EQ(data->Write(&maker, part), S_OK);
    // The inner element is closed before the outer one, and both before the text is taken.
    maker.CloseNode(&part);
    maker.CloseNode(&root);
    std::u16string xml;
    EXPECT_TRUE(maker.GetXML(xml));
    return xml;
}

HRESULT ReadProjectInto(IWellspring* manager, const std::u16string& xml, ProjectErrorList* errors)
{
    ComPtr<IProjectData> data;
    manager->QueryInterface(IID_IProjectData, data.OutVoid());
    // Set before Read, so that sources left out during reading are reported to this list.
    if (errors) data->SetErrorHandle(errors);
    XMLParse parser;
    // E_ABORT marks text that is not loadable XML; other codes come from Read.
    if (!parser.LoadXML(xml.c_str())) return E_ABORT;
    IXMLDOMNode* part = parser.FindNode(nullptr, u"Project/MediaSources", 0);
    HRESULT hr = data->Read(&parser, part);
    // Released only after Read, which works on this node.
    parser.ReleaseNode(&part);
    return hr;
}

// The manager is returned whatever the outcome, so a test can look at what a partly failed read
// left; the result code goes to `hr`, which must not be null.
ComPtr<IWellspring> ReadProject(const std::u16string& xml, HRESULT* hr, ProjectErrorList* errors)
{
    ComPtr<IWellspring> manager = NewManager();
    *hr = ReadProjectInto(manager.Get(), xml, errors);
    return manager;
}

} // namespace fixtures
