// The data check of the shipped default skin: every file loads, every picture
// exists, every state and slice lies inside its picture, and every item and
// part that the program's windows and controls ask for by name is there.
#include <gtest/gtest.h>

#include <QImageReader>

#include <filesystem>
#include <set>

#include "LxControls/SkinEngine.h"
#include "base/Path.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

using namespace lx;

namespace {

// Gives the folder as a narrow string without a closing slash. The engine and XML calls get it
// through Utf8ToUtf16, while directory_iterator takes it as it is.
std::string SkinFolder()
{
    return testsupport::ProgramFolder() + "/Skin/Default";
}

// The files the program loads at start-up, in its order.
const char* const kStartupFiles[] = {"MainFrm.xml",        "Controls.xml",    "CommonFrm.xml",
                                     "ChapterEditFrm.xml", "MenuPreview.xml", "MenuBG.xml",
                                     "SlideShow.xml",      "VideoEdit.xml",   "Commonform.xml"};

// One row of the table that WantedItems returns. The name points at a string literal, so a row
// owns only its list of part ids.
struct Wanted {
    const char* item;
    std::vector<int> parts; // part ids that must exist with at least one state
};

// Part 1 is left out on purpose of the list: a form row passes whether or not its item has a part
// 1, but fails if any of 0 or 2 to 6 is missing.
const std::vector<int> kFormParts = {0, 2, 3, 4, 5, 6};
// For items of which only part 0 is looked up.
const std::vector<int> kOne = {0};

// Every item the controls and windows ask for by name.
const std::vector<Wanted>& WantedItems()
{
    // Built once, on the first call, and handed out by reference afterwards. Each row copies its
    // part list, so kFormParts and kOne must already be filled. They are, as they stand earlier in
    // this file and the first call comes from a running test.
    static const std::vector<Wanted> items = {
        // Standard controls, with the parts they draw.
        {"Button", kOne},
        {"CheckBox", {0, 1}},
        {"RadioButton", {0, 1}},
        {"Edit", kOne},
        {"ButtonEdit", {0, 1, 2}},
        {"SpinEdit", {0, 1, 2, 3, 4}},
        {"TimeSpinEditUp", kOne},
        {"TimeSpinEditDown", kOne},
        {"ComboBox", {0, 1, 2}},
        {"ScrollBar", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"SizeGrid", {0, 1}},
        {"TabControl", {0, 1}},
        {"VTabControl", {0, 1}},
        {"ETabControl", {0, 1}},
        {"ProgressBar", kOne},
        {"Header", kOne},
        {"Panel", kOne},
        {"Panel2", kOne},
        {"Panel4", kOne},
        {"GroupBox", kOne},
        {"CategoryPanelGroup", {0, 1, 2, 3, 4, 5, 6}},
        {"VideoTrackBar", {0, 1, 2, 3}},
        {"VideoTrackBar_EditChapter", {0, 1, 2, 3}},
        {"VideoTrackBar_ForCut", {0, 1, 2, 3}},
        {"VolTrackBar", {0, 1}},
        {"vTrackBar", {0, 1}},
        {"vEdit", kOne},
        {"pEdit", kOne},
        {"vButtonEdit", {0, 1, 2}},
        // Forms and pages.
        {"SkinForm", kFormParts},
        {"CommonForm", kFormParts},
        {"CommonSkinForm2", kFormParts},
        {"EditChapterForm", kFormParts},
        {"FrmSlideShow", kFormParts},
        {"VideoEditFrm", kFormParts},
        {"BurnFrm", kFormParts},
        {"MainForm", kOne},
        {"SplashFrm", kOne},
        {"FontSetPnl", kOne},
        {"pnlMediaSrc", kOne},
        {"pnlBurnPreset", kOne},
        {"MainFrm", {21}},
        // Rows, lists and pictures.
        {"MediaSrcItem", kOne},
        {"MediaSrcBtnEdit", kOne},
        {"TitleSet", kOne},
        {"TitleBtnImport", kOne},
        {"MediaItem", kOne},
        {"CreateChapters", {0, 1}},
        {"MarkItem", kOne},
        {"Ratio", {0, 1}},
        {"ExpandNormalSkinName", kOne},
        {"ExpandSelectedSkinName", kOne},
        {"ExpandbtnHotSkinName", kOne},
        {"UnExpandNormalSkinName", kOne},
        {"UnExpandSelectedSkinName", kOne},
        {"UnExpandbtnHotSkinName", kOne},
        {"imgExpand", kOne},
        {"imgUnExpand", kOne},
        {"imgDvd", kOne},
        {"ImgReg", kOne},
        {"ImgBurn", kOne},
        {"NoteImage", kOne},
        {"IconInfo", kOne},
        {"IconQuest", kOne},
        {"IconError", kOne},
        {"IconWarning", kOne},
        {"ImgDVDCapacityBg", kOne},
        {"ImgDVDOverRapacity", kOne},
        {"ImgMenuCapacity", kOne},
        {"ImgSlideshowCapacity", kOne},
        {"ImgVideoCapacity", kOne},
        {"ImgVolume", kOne},
        {"pnlAudioImage", kOne},
        {"PnlBurnBg", kOne},
        {"pnlEditChapterLeft", kOne},
        {"pnlHelp", kOne},
        {"pnlBrightness", kOne},
        {"pnlBrightness_100", kOne},
        {"pnlConTrast_0", kOne},
        {"pnlContrast_100", kOne},
        {"pnlSaturation", kOne},
        {"pnlSaturation_100", kOne},
        {"pnlVolume", kOne},
        {"pnlVolume_100", kOne},
    };
    return items;
}

// Buttons: each needs a face part 0.
const char* const kButtons[] = {"BtnReset",
                                "FrmCloseBtn",
                                "RefreshDev",
                                "BtnNewPrj",
                                "BtnSavePrj",
                                "BtnClosePrj",
                                "BtnBurnStart",
                                "BtnBurn",
                                "BtnMediaSrcPage",
                                "BtnMenuEdit",
                                "BtnPreview",
                                "BtnBurnpreSet",
                                "BtnMediaSrcPage1",
                                "BtnMenuEdit1",
                                "BtnPreview1",
                                "BtnBurnpreset1",
                                "BtnMainMenu",
                                "BtnOption",
                                "BtnHelp",
                                "BtnMin",
                                "BtnMax",
                                "BtnRestore",
                                "BtnClose",
                                "btnShowSafeRgn",
                                "btnSetBG",
                                "btnSetChapter",
                                "btnAddLabel",
                                "btnMenuPre",
                                "BtnMenuNext",
                                "BtnDownURL",
                                "BtnAdd",
                                "BtnMute",
                                "BtnUnMute",
                                "BtnFontstyle_Bold",
                                "BtnFontStyle_UnBold",
                                "BtnFontStyle_Staic",
                                "BtnFontStyle_UnStaic",
                                "BtnFontStyle_Underline",
                                "BtnFontStyle_UnUnderline",
                                "TempLeftArrow",
                                "TempRightArrow",
                                "VBtnPlay",
                                "vBtnPause",
                                "vBtnStop",
                                "BtnNextFrame",
                                "btnChapterHelp",
                                "BtnPlay",
                                "BtnPause",
                                "BtnStop",
                                "BtnPre",
                                "BtnNext",
                                "BtnHome",
                                "BtnBackupArrow",
                                "BtnUpArrow",
                                "BtnDownArrow",
                                "BtnLeftArrow",
                                "BtnRightArrow",
                                "BtnEnterArrow",
                                "EBtnPlay",
                                "EBtnPause",
                                "EBtnStop",
                                "EBtnNextFrame",
                                "EBtnPre",
                                "EBtnNext",
                                "BtnMutex",
                                "BtnUnMutex",
                                "pBtnMoveup",
                                "pBtnMoveDowm",
                                "pBtnDelete",
                                "LeftRotation",
                                "RightRotation",
                                "btnPtDurationUp",
                                "btnPtDurationDown",
                                "BtnAddMusic",
                                "BtnDeleteMusic",
                                "AudioBtnPlay",
                                "AudioBtnPause",
                                "AudilBtnStop",
                                "vBtnPlaySet",
                                "btnCounterclockwise",
                                "btnClockwise",
                                "btnHorzFlip",
                                "btnVertFlip"};

// Googletest makes a new fixture for each test, so every test starts with its own engine and a
// freshly loaded skin, and nothing one test does to the engine reaches the next.
class DefaultSkinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to be set before the loop, because the files are then asked for by bare
        // names such as MainFrm.xml.
        engine.SetSkinPath(base::Utf8ToUtf16(SkinFolder()));
        // A failed fatal assertion in SetUp keeps the test body from running, so the tests below
        // may count on all the listed files being loaded. The message names the file that stopped
        // it.
        for (const char* file : kStartupFiles) ASSERT_TRUE(engine.LoadSkinFile(base::Utf8ToUtf16(file))) << file;
    }
    TLxSkinEngine engine;
};

// Goes by what lies in the folder, not by kStartupFiles, and compares the two counts at the end.
// That way an XML file added to the folder but not to the list is noticed too.
TEST_F(DefaultSkinTest, EveryFileIsWellFormedAndHoldsItems)
{
    int files = 0;
    // The iterator doesn't descend into subfolders, so only files directly in the skin folder are
    // counted.
    for (const auto& entry : std::filesystem::directory_iterator(SkinFolder())) {
        // The comparison is case-sensitive: a file ending in .XML would be passed over and not
        // counted.
        if (entry.path().extension() != ".xml") continue;
        ++files;
        // Parsing the file as plain XML first tells a malformed document apart from one that
        // parses but that TSkinFile refuses. The first ends the test, the second is reported and
        // the loop goes on.
        IXMLDocument document = LoadXMLDocument(base::Utf8ToUtf16(entry.path().string()));
        ASSERT_TRUE(document) << entry.path();
        // A separate object for each pass, apart from the files the fixture has already loaded
        // into the engine.
        TSkinFile file(&engine);
        EXPECT_TRUE(file.LoadFromFile(base::Utf8ToUtf16(entry.path().string()))) << entry.path();
    }
    // The list has nine names, so a tenth XML file in the folder gives 10 against 9 and fails.
    EXPECT_EQ(files, static_cast<int>(std::size(kStartupFiles)));
    // Pictures the program opens by path beside the skin folders.
    for (const char* picture : {"Default.png", "Loading.bmp", "Sync2.gif"}) {
        // A missing file and one that can't be decoded both give a null image, so one check covers
        // both.
        QImageReader reader(QString::fromStdString(testsupport::ProgramFolder() + "/Skin/" + picture));
        EXPECT_FALSE(reader.read().isNull()) << picture;
    }
    QImageReader spinner(QString::fromStdString(testsupport::ProgramFolder() + "/Skin/Sync2.gif"));
    // More than one image means the GIF is really animated. A still GIF fails, and so does a
    // reader that can't tell the count, since Qt then returns 0.
    EXPECT_GT(spinner.imageCount(), 1);
}

// rect (with all its animation frames) inside a width x height picture.
bool Inside(const RECT& r, const TSkinAnimation* animation, int width, int height)
{
    // Frames are numbered from 0, so the last of 5 is frame 4. Without an animation, as for
    // slices, the last frame is r itself and the second half of the test adds nothing.
    RECT last = animation ? animation->FrameRect(animation->FrameCount - 1, r) : r;
    // Right and bottom are exclusive, hence <= and not <: in a picture 100 wide, a rectangle from
    // 80 to 100 fits, its last column being 99.
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && last.right <= width &&
           last.bottom <= height;
}

// Walks every file, item, part and state the engine holds, whether or not the item appears in the
// tables above.
TEST_F(DefaultSkinTest, EveryPictureExistsAndHoldsEveryRectangle)
{
    // Counts only the states that were measured against a picture. Skipped states and slices don't
    // add to it.
    int states = 0;
    for (int f = 0; f < engine.FileCount(); ++f)
        for (const auto& item : engine.Files(f)->Items) {
            const std::string name = base::Utf16ToUtf8(item->Name);
            for (const auto& part : item->Parts)
                for (const auto& state : part->States) {
                    // IsRectEmpty is true when right <= left or bottom <= top, so a rectangle such
                    // as 10,10,10,30 is skipped as well.
                    if (state->DrawType != sdtImage || IsRectEmpty(&state->Rect))
                        continue; // shapes and font-only states need no picture
                    // The picture reference is asked of the part, so the states of one part are
                    // all measured against the picture that part refers to.
                    const TSkinImageRef* ref = part->GetImageRef();
                    ASSERT_NE(ref, nullptr) << name;
                    vcl::TBitmap* picture = ref->GetBitmap();
                    // Fatal, because the next check reads the picture's size through this pointer.
                    ASSERT_NE(picture, nullptr) << name << ": " << base::Utf16ToUtf8(ref->Name);
                    // Not fatal, so that one run lists every rectangle that sticks out, with its
                    // part and coordinates, and not just the first.
                    EXPECT_TRUE(Inside(state->Rect, &state->Animation, picture->Width(), picture->Height()))
                        << name << " part " << part->Id << " (" << state->Rect.left << "," << state->Rect.top << ","
                        << state->Rect.right << "," << state->Rect.bottom << ") in " << base::Utf16ToUtf8(ref->Name);
                    ++states;
                }
            // Slices have their own pictures and no frames, hence the null animation.
            for (const auto& slice : item->Slices) {
                vcl::TBitmap* picture = slice->GetBitmap();
                ASSERT_NE(picture, nullptr) << name;
                EXPECT_TRUE(Inside(slice->Rect, nullptr, picture->Width(), picture->Height())) << name;
            }
        }
    // Guards against an empty pass: if nothing was loaded or every state was skipped, the loops
    // above would succeed without checking anything. At least 301 measured states are needed.
    EXPECT_GT(states, 300);
}

TEST_F(DefaultSkinTest, EveryItemTheProgramAsksForIsThere)
{
    for (const Wanted& wanted : WantedItems()) {
        // Looked up by name across the whole engine, so it doesn't matter which of the files holds
        // the item.
        TSkinItem* item = engine.GetItem(base::Utf8ToUtf16(wanted.item));
        ASSERT_NE(item, nullptr) << wanted.item;
        for (int id : wanted.parts) {
            TSkinItemPart* part = item->FindPart(id);
            ASSERT_NE(part, nullptr) << wanted.item << " part " << id;
            // A part that is present but has no states fails here, though FindPart has found it.
            EXPECT_TRUE(part->HasStates()) << wanted.item << " part " << id;
        }
    }
    // Buttons need no part list, as only part 0 is looked up, but they have the stricter demand of
    // at least four states.
    for (const char* button : kButtons) {
        TSkinItem* item = engine.GetItem(base::Utf8ToUtf16(button));
        ASSERT_NE(item, nullptr) << button;
        TSkinItemPart* face = item->FindPart(0);
        ASSERT_NE(face, nullptr) << button;
        // Normal, hot, pressed and disabled looks, each visibly its own.
        ASSERT_GE(face->StateCount(), 4) << button;
    }
}

// Draws the same button face in four states and compares single pixels, so two states that exist
// in the data but look alike at those points are caught.
TEST_F(DefaultSkinTest, ButtonStatesLookDifferent)
{
    vcl::TBitmap shots[4];
    TSkinItemPart* face = engine.GetItemPart(u"Button", 0);
    ASSERT_NE(face, nullptr);
    // Each row holds the three arguments of one SelectState call. No two rows are equal; the first
    // three set the first flag and the last clears all of them.
    const bool flags[4][3] = {{true, false, false}, {true, true, false}, {true, false, true}, {false, false, false}};
    for (int i = 0; i < 4; ++i) {
        // The bitmap needs its size before it is drawn on or read. It matches the rectangle drawn
        // below, so the points read later, at x 30 and y 0 or 12, lie inside it.
        shots[i].SetSize(60, 24);
        face->SelectState(flags[i][0], flags[i][1], flags[i][2])->Draw(shots[i].Canvas(), RECT{0, 0, 60, 24});
    }
    // Reads a row as four bytes a pixel and drops the top byte, which is no part of the colour:
    // 0xFF102030 and 0x00102030 both count as 0x102030.
    auto pixel = [&](int i, int x, int y) { return static_cast<DWORD*>(shots[i].ScanLine(y))[x] & 0xFFFFFF; };
    // A set keeps equal colours once, so its size is the number of different looks: if two of the
    // four states share a colour, it holds 3.
    std::set<DWORD> faces, borders;
    for (int i = 0; i < 4; ++i) {
        // The middle of the 60 x 24 face.
        faces.insert(pixel(i, 30, 12));
        // The same column in the topmost row, where the border is expected.
        borders.insert(pixel(i, 30, 0));
    }
    EXPECT_EQ(faces.size(), 4u);
    // Checked apart from the faces, so a failure tells whether the fill or the border is shared
    // between states.
    EXPECT_EQ(borders.size(), 4u);
}

} // namespace
