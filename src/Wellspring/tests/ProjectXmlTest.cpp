// The media sources' part of the project document.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "Fixtures.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace {

using namespace fixtures;

// Sends thumbnails to a temporary folder for the length of a test. The path set through this
// manager also holds for sources of other managers, as the test of odd ids shows. Tests declare it
// first so that it is destroyed last, after the sources that use the folder; within it, the
// manager goes before the folder for the same reason.
struct ThumbnailFolder {
    testsupport::TempFolder folder;
    ComPtr<IWellspring> manager = NewManager();
    ThumbnailFolder() { EXPECT_EQ(manager->SetTempPath(Text(folder.Path() + "/").Get()), S_OK); }
    std::string Path() const { return folder.Path() + "/"; }
};

// The search goes on behind the inserted text, so a `to` that contains `from` cannot loop: "aa"
// with "a" replaced by "aa" becomes "aaaa" and stops. An empty `from` would match everywhere and
// therefore leaves the text unchanged.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The written part in a form that does not depend on the run: media ids in
// order of appearance become {ID1}, {ID2}...; folders become {THUMBS} and
// {MEDIA}; the platform's track elements go (their content is its own).
std::string Normalized(const std::u16string& xml, const std::string& thumbs)
{
    std::string text = base::Utf16ToUtf8(xml);
    // The back-reference \1 pairs a Video start tag with a Video end tag. [\s\S] is used because a
    // dot does not match line breaks, and the lazy *? stops at the first end tag. The leading \s*
    // also takes the indentation, so no blank line stays behind.
    text = std::regex_replace(text, std::regex(R"(\s*<SlideShow(Video|Audio)Track>[\s\S]*?</SlideShow\1Track>)"), "");
    // Carriage returns go both as a character reference and as plain characters, so line endings
    // do not affect the comparison.
    text = ReplaceAll(text, "&#13;", "");
    text = ReplaceAll(text, "\r", "");
    text = ReplaceAll(text, thumbs, "{THUMBS}");
    text = ReplaceAll(text, base::FolderOf(Video2s()) + "/", "{MEDIA}");
    std::map<std::string, std::string> ids;
    // Only upper-case digits match. An id written in lower case would stay in the text and make
    // the comparison fail.
    const std::regex guid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    std::string out;
    std::smatch m;
    while (std::regex_search(text, m, guid)) {
        // An id seen before keeps its first placeholder, because emplace does not overwrite. The
        // number is worked out before the insertion, so ids X, Y, X become {ID1}, {ID2}, {ID1}.
        auto [it, added] = ids.emplace(m.str(), "{ID" + std::to_string(ids.size() + 1) + "}");
        out += m.prefix().str() + it->second;
        // The match refers into `text`, so the prefix has to be saved before this assignment.
        // Placeholders go to `out` and are not searched again.
        text = m.suffix().str();
    }
    return out + text;
}

// Callers pass pointers of temporaries that die at the end of their statement, so the manager's
// own references are what keep the sources alive afterwards.
ComPtr<IWellspring> ManagerWith(const std::vector<IMediaSrc*>& sources)
{
    ComPtr<IWellspring> manager = NewManager();
    for (IMediaSrc* s : sources) EXPECT_EQ(manager->AddMediaSrc(&s, 1), S_OK);
    return manager;
}

// Trailing line breaks are cut because the written part ends without one, while a text file
// usually has one.
std::u16string Golden()
{
    std::string text;
    EXPECT_TRUE(base::ReadFileText(testsupport::SourceFolder() + "/src/Wellspring/tests/data/MediaSources.xml", text));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return base::Utf8ToUtf16(text);
}

TEST(ProjectXml, WrittenPartMatchesTheGoldenFileBothWays)
{
    ThumbnailFolder thumbs;
    ComPtr<IMediaSrc> a = NewFile(Video2s()), b = NewFile(Video1s());
    // The alias holds characters that XML must escape, so the golden file also fixes how they are
    // written.
    a->SetAlias(base::Bstr(u"Clip & <A>").Get());
    b->SetAlias(base::Bstr(u"Clip B").Get());
    ComPtr<IMediaSrc> title = NewTitle({a.Get(), b.Get()});
    title->SetAlias(base::Bstr(u"Title1").Get());
    title->SetPreviewDuration(100, 900, 1);
    ASSERT_EQ(a->AddChapter(1500), S_OK);
    ComPtr<IWellspring> manager = ManagerWith({title.Get()});
    const std::string golden = base::Utf16ToUtf8(Golden());
    EXPECT_EQ(Normalized(WriteProject(manager.Get()), thumbs.Path()), golden);

    // The golden file, with its placeholders filled, reads into the same model.
    std::string filled = ReplaceAll(golden, "{THUMBS}", thumbs.Path());
    filled = ReplaceAll(filled, "{MEDIA}", base::FolderOf(Video2s()) + "/");
    // Three ids occur: the title and its two files. The filled-in values have the shape Normalized
    // looks for, so they turn back into the same placeholders when the part is written again.
    // Another source in the golden file needs a higher bound here.
    for (int i = 1; i <= 3; ++i) {
        filled = ReplaceAll(filled, "{ID" + std::to_string(i) + "}",
                            "{0000000" + std::to_string(i) + "-AAAA-4BBB-8CCC-DDDDEEEEFFFF}");
    }
    HRESULT hr = E_FAIL;
    ComPtr<IWellspring> read = ReadProject(base::Utf8ToUtf16(filled), &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Normalized(WriteProject(read.Get()), thumbs.Path()), golden);
    ComPtr<IMediaSrc> first;
    ASSERT_EQ(read->GetAllMediaSrc(0, first.Out()), S_OK);
    // {ID1} is the first id in the document and belongs to the title. It must be kept as read, not
    // replaced by a new one.
    EXPECT_EQ(Id(first.Get()), "{00000001-AAAA-4BBB-8CCC-DDDDEEEEFFFF}");
}

// A title with a file and a slideshow plus a second title go through write, read and write. The
// model is compared as a description and the document character by character, without Normalized,
// since ids and paths have to survive as they are.
TEST(ProjectXml, ReadingBackGivesTheSameModel)
{
    ThumbnailFolder thumbs;
    ComPtr<IMediaSrc> file = NewFile(Video2s()), show = NewSlideShow({Jpeg(), Png()}, true, 1);
    ComPtr<ISlideShow> values;
    show.As(IID_ISlideShow, values);
    values->SetUserValue(base::Bstr(u"SlideShowIndex").Get(), 2);
    show->SetAlias(base::Bstr(u"Photos").Get());
    // Pictures last five seconds each, so this chapter starts with the second one.
    show->AddChapter(5000);
    file->SetPreviewDuration(0, 1000, 0);
    ComPtr<IMediaSrc> one = NewTitle({file.Get(), show.Get()});
    ComPtr<IMediaSrc> two = NewTitle({NewFile(Video1s()).Get()});
    one->SetChapterLabel(1, base::Bstr(u"Photos").Get());
    ComPtr<IWellspring> manager = ManagerWith({one.Get(), two.Get()});
    const std::u16string xml = WriteProject(manager.Get());
    // ValueKeeper carries the values in name order.
    EXPECT_NE(base::Utf16ToUtf8(xml).find(R"(<ValueKeeper AutoRepeat="1" SlideShowIndex="2"/>)"), std::string::npos);

    HRESULT hr = E_FAIL;
    ComPtr<IWellspring> read = ReadProject(xml, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Describe(read.Get()), Describe(manager.Get()));
    EXPECT_EQ(WriteProject(read.Get()), xml);

    // After a load the chapters see the source's real duration.
    ComPtr<IMediaSrc> title;
    read->GetAllMediaSrc(0, title.Out());
    LONGLONG second = 0;
    // DeleteChapter takes a start time, not an index, so the time of chapter 1 is asked for first.
    ASSERT_EQ(title->GetChapterStartTime(1, &second), S_OK);
    EXPECT_EQ(title->DeleteChapter(second), S_OK);
}

TEST(ProjectXml, ReadingReplacesTheListInsteadOfAddingToIt)
{
    ThumbnailFolder thumbs;
    ComPtr<IWellspring> manager = ManagerWith({NewTitle({NewFile(Video1s()).Get()}).Get()});
    const std::u16string xml = WriteProject(manager.Get());
    // The document holds the very title that is already in the list, ids included. If reading
    // appended, the count would be 3 after these two calls; it must stay 1.
    ASSERT_EQ(ReadProjectInto(manager.Get(), xml), S_OK);
    ASSERT_EQ(ReadProjectInto(manager.Get(), xml), S_OK);
    int count = 0;
    ASSERT_EQ(manager->GetAllMediaSrcCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(WriteProject(manager.Get()), xml);
}

// A part of an older project: sources at the top level.
std::u16string OlderPart(const std::string& body)
{
    return base::Utf8ToUtf16("<Project><MediaSources>" + body + "</MediaSources></Project>");
}

// The path and the chapters go in unescaped, so they must already be valid XML. The element
// carries no id, and its alias "old" is the text that the entity checks replace.
std::string FileElement(const std::string& path, const std::string& chapters)
{
    return "<MediaSrc><MediaSrcType>1</MediaSrcType><Alias>old</Alias><FilePath>" + path + "</FilePath>" + chapters +
           "</MediaSrc>";
}

// The start is in milliseconds. The label "x" lets a test see whether a label was kept or made
// anew.
std::string Chapter(int start)
{
    return "<Chapter><StartTime>" + std::to_string(start) + "</StartTime><Label>x</Label><ThumbnailPath/></Chapter>";
}

// A file at the top level is wrapped in a title, and its chapters move from the file to that title
// with new labels. The video lasts about 2000 ms, so of the starts 0, 500, 1500 and 2500 the last
// is dropped.
TEST(ProjectXml, OlderProjectsBecomeTitles)
{
    ThumbnailFolder thumbs;
    HRESULT hr = E_FAIL;
    const std::string chapters = Chapter(0) + Chapter(500) + Chapter(1500) + Chapter(2500);
    ComPtr<IWellspring> read = ReadProject(
        OlderPart(FileElement(Video2s(), chapters) + FileElement(Video1s(), Chapter(0))), &hr);
    EXPECT_EQ(hr, S_OK);
    INT n = 0;
    read->GetAllMediaSrcCount(&n);
    ASSERT_EQ(n, 2);
    ComPtr<IMediaSrc> first, second, member;
    read->GetAllMediaSrc(0, first.Out());
    read->GetAllMediaSrc(1, second.Out());
    EXPECT_EQ(Alias(first.Get()), "Title1");
    EXPECT_EQ(Alias(second.Get()), "Title2");
    // The chapter past the end is dropped; the single one of the second too.
    EXPECT_EQ(Chapters(first.Get()), (std::vector<std::string>{"0:Chapter1", "500:Chapter2", "1500:Chapter3"}));
    EXPECT_TRUE(Chapters(second.Get()).empty());
    ComPtr<ITitleSet> title;
    first.As(IID_ITitleSet, title);
    ASSERT_EQ(title->GetMediaSrc(0, member.Out()), S_OK);
    // The chapters were moved, not copied: the file inside the title has none left.
    EXPECT_TRUE(Chapters(member.Get()).empty());

    // A title set first and a file second: the file becomes Title2.
    const std::u16string current = WriteProject(ManagerWith({NewTitle({NewFile(Video1s()).Get()}).Get()}).Get());
    std::string mixed = base::Utf16ToUtf8(current);
    // Inserting before the end tag makes the bare file the last source. It is the only one
    // converted, yet its name is Title2, so the number is not a count of conversions.
    mixed.insert(mixed.find("</MediaSources>"), FileElement(Video1s(), ""));
    read = ReadProject(base::Utf8ToUtf16(mixed), &hr);
    read->GetAllMediaSrc(1, second.Out());
    EXPECT_EQ(Alias(second.Get()), "Title2");
}

// A project whose media has gone must lose nothing when it is opened and saved. Both the video and
// one of the slideshow's pictures are removed, and the second write has to equal the first.
TEST(ProjectXml, MissingFilesAreListedAndSavedBackUnchanged)
{
    ThumbnailFolder thumbs;
    testsupport::TempFolder media;
    const std::string video = media.File("video.mp4"), jpeg = media.File("photo.jpg");
    // Copies are used because the media files are shared by the tests and these ones get deleted.
    ASSERT_TRUE(testsupport::Run({"cp", Video2s(), video}));
    ASSERT_TRUE(testsupport::Run({"cp", Jpeg(), jpeg}));
    ComPtr<IMediaSrc> file = NewFile(video), show = NewSlideShow({jpeg, Png()}, true, 1);
    ComPtr<IMediaSrc> title = NewTitle({file.Get(), show.Get()});
    // This chapter has to come through a load that cannot read the video's length.
    file->AddChapter(1000);
    const std::u16string xml = WriteProject(ManagerWith({title.Get()}).Get());
    // The sources are let go before their files are removed, so the load below starts from the
    // document alone.
    file.Reset();
    show.Reset();
    title.Reset();
    ASSERT_TRUE(base::RemoveFile(video));
    ASSERT_TRUE(base::RemoveFile(jpeg));

    static ProjectErrorList errors;
    HRESULT hr = E_FAIL;
    ComPtr<IWellspring> read = ReadProject(xml, &hr, &errors);
    // Any success code will do here; the losses are checked through the error list.
    EXPECT_GE(hr, 0);
    std::vector<std::string> lost;
    for (const auto& r : errors.Records()) {
        EXPECT_EQ(r.code, PROJECT_ERROR_FILE_MISSING);
        lost.push_back(base::Utf16ToUtf8(r.path));
    }
    // Sorting keeps the test independent of the order in which the missing files are found.
    std::sort(lost.begin(), lost.end());
    EXPECT_EQ(lost, (std::vector<std::string>{jpeg, video}));
    EXPECT_EQ(WriteProject(read.Get()), xml);
}

TEST(ProjectXml, SourcesThatCannotBeReadAreReported)
{
    ThumbnailFolder thumbs;
    testsupport::TempFolder folder;
    const std::string junk = folder.File("junk.mp4");
    // The file exists but holds no media, so the expected code is the one for an unreadable
    // source, not for a missing file.
    ASSERT_TRUE(base::WriteFileText(junk, "not a video"));
    static ProjectErrorList errors;
    HRESULT hr = E_FAIL;
    // A damaged file and a slideshow without pictures; the good file stays.
    const std::string show = "<MediaSrc><MediaSrcType>2</MediaSrcType><Alias>empty show</Alias></MediaSrc>";
    ComPtr<IWellspring> read = ReadProject(OlderPart(FileElement(junk, "") + show + FileElement(Video1s(), "") + show),
                                           &hr, &errors);
    // S_FALSE means that the load went through but left something out. Of the four sources only
    // the good video stays, and three records are expected.
    EXPECT_EQ(hr, S_FALSE);
    INT n = 0;
    read->GetAllMediaSrcCount(&n);
    EXPECT_EQ(n, 1);
    std::vector<std::string> names;
    for (const auto& r : errors.Records()) {
        EXPECT_EQ(r.code, PROJECT_ERROR_SOURCE_UNREADABLE);
        // The record names a file source by its path and a slideshow without pictures by its
        // alias.
        names.push_back(base::Utf16ToUtf8(r.path));
    }
    // Each failure is its own record, also when two read alike.
    EXPECT_EQ(names, (std::vector<std::string>{junk, "empty show", "empty show"}));
}

TEST(ProjectXml, ASourceWhoseOwnReadFailsUnexpectedlyIsLeftOutAlone)
{
    ThumbnailFolder thumbs;
    testsupport::TempFolder folder;
    // A video under 50 ms: its source's own reading ends with E_UNEXPECTED.
    const std::string tiny = folder.File("tiny.mp4");
    // One frame at 25 frames per second lasts 40 ms, just below the limit.
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-frames:v", "1", "-c:v",
                                     "libx264", "-pix_fmt", "yuv420p", tiny}));
    static ProjectErrorList errors;
    // The same two files are read once at the top level and once inside a title, because the two
    // places report the failure differently.
    for (const bool inTitle : {false, true}) {
        // The list is static and shared by both rounds, so without this the second round would
        // count the first one's record.
        errors.Clear();
        const std::string body = FileElement(tiny, "") + FileElement(Video1s(), "");
        const std::string part = inTitle
                                     ? "<MediaSrc><MediaSrcType>3</MediaSrcType><Alias>T</Alias>" + body + "</MediaSrc>"
                                     : body;
        HRESULT hr = E_FAIL;
        ComPtr<IWellspring> read = ReadProject(OlderPart(part), &hr, &errors);
        // A loss inside a title still gives S_OK; only a loss at the top level gives S_FALSE. A
        // caller who wants to know about every loss has to look at the error list.
        EXPECT_EQ(hr, inTitle ? S_OK : S_FALSE) << inTitle;
        ASSERT_TRUE(read);
        INT n = 0;
        read->GetAllMediaSrcCount(&n);
        // One title in both rounds: either the good file was wrapped in its own, or title T stayed
        // with the good file as its one member.
        EXPECT_EQ(n, 1) << inTitle;
        ComPtr<IMediaSrc> title;
        ASSERT_EQ(read->GetAllMediaSrc(0, title.Out()), S_OK);
        ComPtr<ITitleSet> set;
        title.As(IID_ITitleSet, set);
        INT members = 0;
        set->GetMediaSrcCount(&members);
        EXPECT_EQ(members, 1) << inTitle;
        const auto records = errors.Records();
        ASSERT_EQ(records.size(), 1u) << inTitle;
        EXPECT_EQ(records[0].code, PROJECT_ERROR_SOURCE_UNREADABLE);
        EXPECT_EQ(base::Utf16ToUtf8(records[0].path), tiny);
    }
}

// Three kinds of odd input: ids that are no plain GUID, attributes of a megabyte, and documents
// that declare entities. The first two still load, with the value replaced; the third is refused
// as a whole.
TEST(ProjectXml, HostileInputIsRefusedOrNeutralised)
{
    ThumbnailFolder thumbs;
    HRESULT hr = E_FAIL;
    // Ids that would steer file names get a new GUID.
    for (const std::string& id :
         std::vector<std::string>{"../../../etc/evil", "{..\\..\\x}", "{00000000-0000-0000-0000-000000000000}/x",
                                  std::string(1 << 20, 'A')}) {
        // The ids cover relative paths, a GUID with extra text behind it, which a check of the
        // beginning alone would accept, and about a million characters.
        const std::string body = "<MediaSrc><MediaSrcType>1</MediaSrcType><MediaSrcID>" + id +
                                 "</MediaSrcID><FilePath>" + Video1s() + "</FilePath></MediaSrc>";
        ComPtr<IWellspring> read = ReadProject(OlderPart(body), &hr);
        ComPtr<IMediaSrc> title, member;
        ASSERT_EQ(read->GetAllMediaSrc(0, title.Out()), S_OK);
        ComPtr<ITitleSet> set;
        title.As(IID_ITitleSet, set);
        ASSERT_EQ(set->GetMediaSrc(0, member.Out()), S_OK);
        // The whole id must match: 32 digits and 4 hyphens make the 36 characters between the
        // braces.
        EXPECT_TRUE(std::regex_match(Id(member.Get()), std::regex(R"(\{[0-9A-F-]{36}\})")));
        ComPtr<IThumbnail> thumbnail;
        member.As(IID_IThumbnail, thumbnail);
        base::Bstr path;
        thumbnail->GetThumbnail(path.Out());
        // The thumbnail must lie directly in the thumbnail folder, so nothing of the id has turned
        // into a folder. The slash is added because the folder is returned without one.
        EXPECT_EQ(base::FolderOf(Utf8(path)) + "/", thumbs.Path());
    }

    // A megabyte attribute reads as a value of 0.
    const std::string show = base::Utf16ToUtf8(
        WriteProject(ManagerWith({NewTitle({NewSlideShow({Jpeg()}, false, 1).Get()}).Get()}).Get()));
    // The inserted text closes its own quotes and opens a second attribute, so the document stays
    // well formed and the long value really reaches the code that reads it.
    const std::string big = ReplaceAll(show, "AutoRepeat=\"1\"",
                                       "AutoRepeat=\"" + std::string(1 << 20, '9') + "x\" Junk=\"" +
                                           std::string(1 << 20, 'z') + "\"");
    ComPtr<IWellspring> read = ReadProject(base::Utf8ToUtf16(big), &hr);
    EXPECT_EQ(hr, S_OK);
    ComPtr<IMediaSrc> title, member;
    ASSERT_EQ(read->GetAllMediaSrc(0, title.Out()), S_OK);
    ComPtr<ITitleSet> set;
    title.As(IID_ITitleSet, set);
    EXPECT_EQ(set->GetMediaSrc(0, member.Out()), S_OK);

    // Entities: the document reader refuses any document with a document type
    // declaration (E_ABORT from the fixture's load), so nothing comes from
    // outside and nothing expands; the manager is left without sources.
    testsupport::TempFolder folder;
    const std::string secret = folder.File("secret.txt");
    ASSERT_TRUE(base::WriteFileText(secret, "TOPSECRET"));
    // The alias refers to the entity, so if it were resolved, the file's content would end up in
    // the model and be written out again below.
    const std::string external = "<!DOCTYPE Project [<!ENTITY x SYSTEM \"file://" + secret + "\">]>" +
                                 base::Utf16ToUtf8(OlderPart(ReplaceAll(FileElement(Video1s(), ""), "old", "&x;")));
    read = ReadProject(base::Utf8ToUtf16(external), &hr);
    EXPECT_EQ(hr, E_ABORT);
    // Starting at -1 tells a count of 0 that was really reported from one that was never set.
    INT count = -1;
    read->GetAllMediaSrcCount(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(base::Utf16ToUtf8(WriteProject(read.Get())).find("TOPSECRET"), std::string::npos);
    std::string laughs = "<!DOCTYPE Project [<!ENTITY a \"ha\">";
    // Each entity consists of ten references to the one before it. From b to k that is ten levels,
    // so k would expand to 10^10 copies of "ha", about 20 GB of text.
    for (char c = 'b'; c <= 'k'; ++c) {
        std::string ref = std::string("&") + char(c - 1) + ";";
        laughs += std::string("<!ENTITY ") + c + " \"" + ref + ref + ref + ref + ref + ref + ref + ref + ref + ref +
                  "\">";
    }
    laughs += "]>" + base::Utf16ToUtf8(OlderPart(ReplaceAll(FileElement(Video1s(), ""), "old", "&k;")));
    read = ReadProject(base::Utf8ToUtf16(laughs), &hr);
    EXPECT_EQ(hr, E_ABORT);
    count = -1;
    read->GetAllMediaSrcCount(&count);
    EXPECT_EQ(count, 0);
}

} // namespace
