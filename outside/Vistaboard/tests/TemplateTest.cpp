// Template files: the generated set, and files the loader must refuse.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include <QImage>

#include "Latchkit.h"
#include "MenuTemplateFormat.h"
#include "Vistaboard.h"
#include "base/Bstr.h"
#include "base/File.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "testing/TestSupport.h"

namespace {

using com::ComPtr;

// Creates the object through the library's own class table, as a client would. EXPECT_EQ is used
// because gtest's ASSERT macros can't stand in a function that returns a value.
template <typename T>
ComPtr<T> Make(REFCLSID clsid, REFIID iid)
{
    ComPtr<T> out;
    EXPECT_EQ(LkLoadComObjByPath(u"Vistaboard.dll", clsid, iid, out.OutVoid()), S_OK);
    return out;
}

// Hands back the object whether or not the file loaded, so a test that cares about the outcome
// passes hr.
ComPtr<IMenuTemplate> Load(const std::string& path, HRESULT* hr = nullptr)
{
    auto t = Make<IMenuTemplate>(CLSID_MenuTemplate, IID_IMenuTemplate);
    HRESULT r = t->LoadFromFile(base::Bstr(base::Utf8ToUtf16(path)).Get());
    if (hr) *hr = r;
    return t;
}

std::string Str(const base::Bstr& b)
{
    return base::Utf16ToUtf8(b.View());
}

std::string TemplatesFolder()
{
    return testsupport::ProgramFolder() + "/Templates";
}

// Takes every .ini file below the templates folder, so a newly added template is tested without a
// change here.
TEST(MenuTemplates, GeneratedTemplatesLoadWithPreviewsAndResources)
{
    std::map<std::string, std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TemplatesFolder())) {
        if (entry.path().extension() != ".ini") continue;
        HRESULT hr = E_FAIL;
        auto t = Load(entry.path().string(), &hr);
        ASSERT_EQ(hr, S_OK) << entry.path();
        base::Bstr name, id;
        ASSERT_EQ(t->GetName(name.Out()), S_OK);
        ASSERT_EQ(t->GetID(id.Out()), S_OK);
        // Keyed by id: two templates with the same id would count once in the size test at the
        // end.
        names[Str(id)] = Str(name);
        for (int aspect : {0, 1}) {
            base::Bstr preview;
            ASSERT_EQ(t->GetPreviewFile(aspect, preview.Out()), S_OK);
            EXPECT_TRUE(base::FileExists(Str(preview))) << Str(preview);
        }
        // The template without a menu has no resource records to ask for.
        if (Str(id) == "{F77C87AF-B9CE-4DEC-A4C5-2C964B7A05B6}") continue;
        for (int kind = 0; kind < MENU_RESOURCE_KINDS; ++kind) {
            base::Bstr picture, mask, highlight;
            // Starts zeroed, so a call that leaves the layout unfilled fails the size tests below.
            INT layout[15] = {};
            ASSERT_EQ(t->GetResourceEx(kind, picture.Out(), mask.Out(), highlight.Out(), layout), S_OK);
            EXPECT_TRUE(base::FileExists(Str(picture))) << kind;
            EXPECT_TRUE(base::FileExists(Str(highlight))) << kind;
            // Only the frame, kind 0, has a mask; for the other kinds the returned path must not
            // name an existing file.
            EXPECT_EQ(kind == 0, base::FileExists(Str(mask))) << kind;
            EXPECT_GT(layout[7], 0);
            EXPECT_GT(layout[8], 0);
        }
    }
    EXPECT_EQ(names["{F77C87AF-B9CE-4DEC-A4C5-2C964B7A05B6}"], "No Menu");
    EXPECT_GE(names.size(), 4u);
}

TEST(MenuTemplates, TemplateManagerFindsById)
{
    auto mgr = Make<IMenuTemplateMgr>(CLSID_MenuTemplateMgr, IID_IMenuTemplateMgr);
    auto none = Load(TemplatesFolder() + "/NoMenu/NoMenu.ini");
    auto full = Load(TemplatesFolder() + "/Midnight/Template.ini");
    ASSERT_EQ(mgr->AddTemplate(none.Get()), S_OK);
    ASSERT_EQ(mgr->AddTemplate(full.Get()), S_OK);
    INT count = 0;
    EXPECT_EQ(mgr->GetTemplateCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    ComPtr<IMenuTemplate> found;
    // Written in lower case on purpose: the template gives its id in upper case, and the lookup
    // has to find it all the same.
    base::Bstr id(u"{f77c87af-b9ce-4dec-a4c5-2c964b7a05b6}");
    ASSERT_EQ(mgr->GetTemplateByID(id.Get(), found.Out()), S_OK);
    // The manager has to hand out the very object that was added, not a copy of it.
    EXPECT_TRUE(::IsSameObject(found.Get(), none.Get()));
    base::Bstr unknown(u"{00000000-0000-0000-0000-000000000000}");
    EXPECT_TRUE(FAILED(mgr->GetTemplateByID(unknown.Get(), found.Out())));
    // Index 2 is one past the last of the two templates.
    EXPECT_EQ(mgr->GetTemplate(2, found.Out()), E_INVALIDARG);
    EXPECT_EQ(mgr->ClearTemplates(), S_OK);
    EXPECT_EQ(mgr->GetTemplateCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// Each case changes one line of a small valid template.
TEST(MenuTemplates, MalformedFilesAreRefused)
{
    testsupport::TempFolder folder;
    // The pictures named here are never created in the temporary folder: the loader checks where a
    // path leads, not whether the file exists. Every line that a case changes has to stand here
    // word for word.
    const std::string good =
        "[Template]\nName=T\nID={1}\n[Resource0]\nPicture=F.png\nMask=M.png\nHighLight=H.png\n"
        "Layout=6,6,188,138,1,0,0,200,150,2,0,0,200,150,3\n"
        "[TitlePage]\nPlay=1000\nFrames=1\nFrame1=10,10,200,150\nButton1=7,10,600,56,56,N.png,HN.png\n";
    // from is the piece of the valid text to replace and to is what takes its place; an empty from
    // leaves the text as it is. A case that needs an extra record puts it after the Frame1 line,
    // which it repeats.
    struct Case {
        const char* what;
        std::string from, to;
    } cases[] = {
        {"valid", "", ""},
        {"zero layout width", "0,0,200,150,2", "0,0,0,150,2"},
        {"zero layout height", "0,0,200,150,3", "0,0,200,0,3"},
        {"zero frame width", "Frame1=10,10,200,150", "Frame1=10,10,0,150"},
        {"file outside the folder", "Picture=F.png", "Picture=../../F.png"},
        {"absolute file", "Mask=M.png", "Mask=/etc/passwd"},
        {"unknown action", "Button1=7,", "Button1=9,"},
        {"negative phase", "Play=1000", "Play=-5"},
        {"no id", "ID={1}\n", "\n"},
        {"no frames", "Frames=1\n", "Frames=0\n"},
        // Counts and sizes beyond the limits stop the reading at once.
        {"frame count of the largest integer", "Frames=1\n", "Frames=2147483647\n"},
        {"frame count above the limit", "Frames=1\n", "Frames=65\n"},
        {"frame far off the page", "Frame1=10,10,", "Frame1=2147483000,10,"},
        {"frame far above the page", "Frame1=10,10,", "Frame1=10,-2147483000,"},
        {"button far off the page", "Button1=7,10,600,", "Button1=7,10,2147483000,"},
        {"frame label of the largest height", "Frame1=10,10,200,150\n",
         "Frame1=10,10,200,150\nFrameLabels=2147483647,ffffffff\n"},
        {"text of the largest height", "Frame1=10,10,200,150\n",
         "Frame1=10,10,200,150\nText1=10,10,200,40,ffffffff,2147483647,400,Sans|x\n"},
    };
    for (const Case& c : cases) {
        std::string text = good;
        // Replaces the first place where from occurs. A from that isn't in the text would give
        // npos and make replace throw, so a change to the valid text has to be carried into the
        // cases.
        if (!c.from.empty()) text.replace(text.find(c.from), c.from.size(), c.to);
        const std::string path = folder.File("t.ini");
        ASSERT_TRUE(base::WriteFileText(path, text));
        HRESULT hr = S_OK;
        Load(path, &hr);
        // Only the first case may load. what is printed because all cases share one file name.
        EXPECT_EQ(hr, std::string(c.what) == "valid" ? S_OK : E_FAIL) << c.what;
    }
    // A folder or a named pipe in place of the file: refused, not read.
    HRESULT hr = S_OK;
    Load(folder.Path(), &hr);
    EXPECT_EQ(hr, E_FAIL);
    const std::string pipe = folder.File("pipe.ini");
    // Opening a pipe that has no writer blocks a plain reader, so a loader that didn't look at the
    // file type first would hang here rather than fail.
    ASSERT_TRUE(testsupport::Run({"mkfifo", pipe}));
    Load(pipe, &hr);
    EXPECT_EQ(hr, E_FAIL);
}

// The text records of a template file's pages: every Text<n> and every
// frame's label.
struct PageText {
    std::string page;
    // The rectangle in design units, then the font height, which is smaller than h for a label.
    int x, y, w, h, height;
    unsigned argb;
};

// Reads the file with a small parser of its own, so the loader's view of it isn't taken for
// granted. Unlike the loader, it compares keys with case. The rectangles stay in design units, as
// a 4:3 page uses them.
std::vector<PageText> TextsOf(const std::string& file)
{
    std::string text;
    EXPECT_TRUE(base::ReadFileText(file, text));
    std::vector<PageText> out;
    std::istringstream lines(text);
    std::string line, page;
    int labelHeight = 0;
    unsigned labelArgb = 0;
    std::vector<std::array<int, 4>> frames;
    // Labels are worked out at the end of a section, since FrameLabels may stand after the frames
    // it applies to. The rectangle repeats the sum in BuildPage and has to change with it: frame
    // 200,200,200,150 with height 32 gives 180,354,240,48.
    auto flushLabels = [&] {
        for (const auto& f : frames)
            if (labelHeight) out.push_back({page, f[0] - 20, f[1] + f[3] + 4, f[2] + 40, labelHeight * 3 / 2,
                                            labelHeight, labelArgb});
        frames.clear();
        // Without this reset a following page that has no FrameLabels would take over the labels
        // of the page before.
        labelHeight = 0;
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.front() == '[') {
            // Has to come before page changes, or the labels would be filed under the next
            // section's name.
            flushLabels();
            // For "[TitlePage]" the bracket is at index 10, so nine characters from index 1 are
            // taken.
            page = line.substr(1, line.find(']') - 1);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        PageText t{page};
        // Eight digits and a terminator, matching the width of 8 in the scan formats.
        char colour[9] = {};
        int f[4];
        if (key.rfind("Text", 0) == 0 &&
            std::sscanf(value.c_str(), "%d,%d,%d,%d,%8[0-9A-Fa-f],%d", &t.x, &t.y, &t.w, &t.h, colour, &t.height) == 6) {
            t.argb = unsigned(std::stoul(colour, nullptr, 16));
            out.push_back(t);
        } else if (key == "FrameLabels" && std::sscanf(value.c_str(), "%d,%8[0-9A-Fa-f]", &labelHeight, colour) == 2) {
            labelArgb = unsigned(std::stoul(colour, nullptr, 16));
        } else if (key.rfind("Frame", 0) == 0 && key != "Frames" &&
                   std::sscanf(value.c_str(), "%d,%d,%d,%d", &f[0], &f[1], &f[2], &f[3]) == 4) {
            frames.push_back({f[0], f[1], f[2], f[3]});
        }
    }
    // No header follows the last section, so its labels are still waiting here.
    flushLabels();
    return out;
}

// Relative luminance of an sRGB colour, as contrast ratios take it.
double Luminance(double r, double g, double b)
{
    auto lin = [](double c) {
        c /= 255.0;
        // Undoes the sRGB curve so that the channels can be added as light. The three weights
        // below sum to 1, which puts white at 1 and black at 0.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// The mean colour's luminance of the picture (drawn over the whole 1024 x 768
// design page) under a design rectangle.
double BackgroundLuminance(const QImage& picture, int x, int y, int w, int h)
{
    // Turns design units into pixels, whatever size the picture has: at 512 x 384 both factors are
    // 0.5, and a text at 200,300 is looked up from pixel 100,150.
    const double sx = picture.width() / 1024.0, sy = picture.height() / 768.0;
    double r = 0, g = 0, b = 0;
    int n = 0;
    // Stops at the picture's right and lower edge, so a rectangle that reaches past them is
    // averaged over the part inside.
    for (int py = int(y * sy); py < int((y + h) * sy) && py < picture.height(); ++py)
        for (int px = int(x * sx); px < int((x + w) * sx) && px < picture.width(); ++px, ++n) {
            const QRgb c = picture.pixel(px, py);
            r += qRed(c), g += qGreen(c), b += qBlue(c);
        }
    // No pixel was counted when the rectangle covers none of the picture; the test avoids a
    // division by zero.
    return n ? Luminance(r / n, g / n, b / n) : 0;
}

// Every text of every template reads on a television: at least 20 lines of a
// 480-line picture high, inside the title-safe area (a tenth of the page in
// from each edge), and at least 3:1 against the background under it.
TEST(MenuTemplates, EveryTextReadsOnATelevision)
{
    int templates = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TemplatesFolder())) {
        const std::string file = (entry.path() / "Template.ini").string();
        // Folders without a Template.ini are passed over, such as NoMenu, whose file has another
        // name.
        if (!std::filesystem::exists(file)) continue;
        ++templates;
        const std::string name = entry.path().filename().string();
        const auto texts = TextsOf(file);
        EXPECT_FALSE(texts.empty()) << name;
        for (const PageText& t : texts) {
            const std::string where = name + " " + t.page + " text at " + std::to_string(t.x) + "," + std::to_string(t.y);
            // The integer division makes 32 the smallest height that passes: 32 * 480 / 768 is 20,
            // while 31 gives 19.
            EXPECT_GE(t.height * 480 / 768, 20) << where;
            // A tenth of 1024 is about 102 and a tenth of 768 about 77, so the far edges are 1024
            // - 102 = 922 and 768 - 77 = 691.
            EXPECT_TRUE(t.x >= 102 && t.y >= 77 && t.x + t.w <= 922 && t.y + t.h <= 691) << where;
            // A video background's first picture is drawn as the still one.
            const QImage picture((entry.path() / "Background43.png").string().c_str());
            // Stops the test here, because a picture that didn't load has no size or pixels to
            // measure.
            ASSERT_FALSE(picture.isNull()) << where;
            // Takes red, green and blue from the colour and leaves the alpha byte out, so the text
            // is judged as if it were opaque.
            const double fg = Luminance((t.argb >> 16) & 255, (t.argb >> 8) & 255, t.argb & 255);
            const double bg = BackgroundLuminance(picture, t.x, t.y, t.w, t.h);
            // The lighter value goes on top, so light text on dark and dark text on light are
            // judged alike. White on black gives 1.05 / 0.05 = 21, and equal colours give 1.
            EXPECT_GE((std::max(fg, bg) + 0.05) / (std::min(fg, bg) + 0.05), 3.0) << where;
        }
    }
    // Without this the test would pass on a folder in which no template was found.
    EXPECT_GT(templates, 0);
}

} // namespace

namespace {

// Integer keys of an INI section, as the resource palette reads "Res.Ini".
std::map<std::string, int> IniSection(const std::string& path, const std::string& section)
{
    std::string text;
    EXPECT_TRUE(base::ReadFileText(path, text));
    std::map<std::string, int> values;
    bool inside = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.front() == '[') {
            // The header has to match exactly, with case and without blanks around it. Any other
            // header ends the section.
            inside = line == "[" + section + "]";
            continue;
        }
        size_t eq = line.find('=');
        // Only lines of the wanted section reach std::stoi, which throws on a value that doesn't
        // begin with a number.
        if (inside && eq != std::string::npos) values[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
    }
    return values;
}

TEST(ButtonFrameResources, FoldersHoldFramesButtonsAndLayouts)
{
    const std::string root = testsupport::ProgramFolder() + "/BtnFrameRes";
    int folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        // A loose file beside the folders fails the test.
        ASSERT_TRUE(entry.is_directory());
        ++folders;
        const std::string dir = entry.path().string() + "/";
        for (const char* file : {"Frame.png", "Mask.png", "HighLight.png", "Res.Ini"})
            EXPECT_TRUE(base::FileExists(dir + file)) << dir << file;
        auto frame = IniSection(dir + "Res.Ini", "ResInfo");
        // The map's index operator adds a missing key with the value 0, so a key absent from the
        // file fails here just as a zero size does.
        for (const char* key : {"MskWidth", "MskHeight", "ImgWidth", "ImgHeight", "HLWidth", "HLHeight"})
            EXPECT_GT(frame[key], 0) << dir << key;
        // The picture's file name and the shorter name used in its section: Parent.png and
        // HLParent.png belong to "ResBtnInfo_Par".
        const std::pair<const char*, const char*> buttons[] = {
            {"Parent", "Par"}, {"First", "Fir"}, {"Last", "Las"}, {"Pre", "Pre"}, {"Next", "Nex"}};
        for (const auto& [name, section] : buttons) {
            EXPECT_TRUE(base::FileExists(dir + name + ".png")) << name;
            EXPECT_TRUE(base::FileExists(dir + "HL" + name + ".png")) << name;
            auto layout = IniSection(dir + "Res.Ini", std::string("ResBtnInfo_") + section);
            // One size of the picture and one of the highlight stand for the button's layout; a
            // missing section gives 0 for both and fails.
            EXPECT_GT(layout["ImgWidth"], 0) << name;
            EXPECT_GT(layout["HLHeight"], 0) << name;
        }
    }
    EXPECT_GE(folders, 3);
}

} // namespace
