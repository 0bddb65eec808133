// The skinned form: its form from the program folder, the "xforms" folder
// or the compiled form; its skin item by component name, then by SkinName;
// frame metrics, client band, window shape and child layout from the item's
// parts; a skin reload rebuilding all of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../samples/SkinFormSample.h"
#include "LxControls/SkinForm.h"
#include "ScriptedUser.h"
#include "base/Path.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "vcl/StdCtrls.h"

using namespace vcl;
using samples::TCompiledSkinForm;

namespace {

// Paths are narrow UTF-8 strings here, while the engine takes String.
String W(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The stream does not create folders, and files such as xforms/TCompiledSkinForm.xfm need one.
    // Opening an existing file replaces its content, which the reload test relies on.
    std::filesystem::create_directories(base::FolderOf(path));
    std::ofstream(path, std::ios::binary) << text;
}

// A form class without any form description.
class TNoFormSkinForm : public lx::TSkinForm {
public:
    // The class record is built on the first call and shared afterwards. Its name is the one the
    // failed form lookup reports.
    static TClass& Class()
    {
        static TClass cls(u"TNoFormSkinForm", &lx::TSkinForm::Class());
        return cls;
    }
    // Without this override an object would answer with the class of its base, and the form would
    // be looked up under that name.
    const TClass& ClassType() const override { return Class(); }
    using lx::TSkinForm::TSkinForm;
};

// Every test starts from the default skin and ends with it.
class SkinFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder and the skin path belong to the whole process, so the old folder is
        // kept here and put back in TearDown.
        m_savedProgramFolder = base::ProgramFolder();
        lx::SkinEngine()->SetSkinPath(W(DW_SKIN_FOLDER));
    }
    void TearDown() override
    {
        // The forms go first, while the skin they took is still set. Only then is the engine moved
        // off m_skin, whose folder disappears when the fixture is destroyed after TearDown.
        for (TCustomForm* form : m_forms) delete form;
        base::SetProgramFolder(m_savedProgramFolder);
        lx::SkinEngine()->SetSkinPath(W(DW_SKIN_FOLDER));
        user.WaitIdle();
    }
    // Takes over ownership, so callers must not delete the form. If New throws, Keep is not
    // reached and nothing is recorded.
    template <typename T>
    T* Keep(T* form)
    {
        m_forms.push_back(form);
        return form;
    }
    TCompiledSkinForm* MakeForm() { return Keep(New<TCompiledSkinForm>(nullptr)); }
    // A skin folder of our own: the default skin's pictures and the given file.
    void UseSkin(const std::string& fileName, const std::string& xml)
    {
        // FrameSkin and the item without a frame part both draw from Frame.png, so it has to be in
        // the folder. Overwriting lets a test call UseSkin more than once.
        for (const char* picture : {"Frame.png", "CaptionButtons.png"})
            std::filesystem::copy_file(std::string(DW_SKIN_FOLDER) + "/" + picture, m_skin.File(picture),
                                       std::filesystem::copy_options::overwrite_existing);
        WriteFile(m_skin.File(fileName), xml);
        // The path is set last, so the engine finds the folder complete when it starts to read.
        lx::SkinEngine()->SetSkinPath(W(m_skin.Path()));
    }
    // Coordinates count from the corner of the window, frame included, not from the client area.
    // Waiting first lets pending paints finish before the pixel is read.
    COLORREF WindowPixel(TCustomForm* form, int x, int y)
    {
        user.WaitIdle();
        HDC dc = GetWindowDC(form->Handle());
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(form->Handle(), dc);
        return c;
    }

    testsupport::ScriptedUser user;
    testsupport::TempFolder m_program;
    testsupport::TempFolder m_skin;
    std::string m_savedProgramFolder;
    std::vector<TCustomForm*> m_forms;
};

// A frame item of our own: borders of 5, a 40-pixel top margin, and what
// the case adds inside the frame part and after it.
std::string FrameSkin(const std::string& itemName, const std::string& framePartExtra, const std::string& moreParts = "")
{
    // The two states take the left and the right 64 pixels of Frame.png. Their own margins, 4 and
    // 30, differ from the part's 5 and 40, so the tests can tell which of them the frame is built
    // from. The arguments are pasted in as they are and must be valid XML.
    return R"(<?xml version="1.0" encoding="utf-8"?><Skin><Item name=")" + itemName + R"(">
        <Graphic Name="Frame.png"/>
        <Part Name="Frame" FillMode="stretch">
          <Margins Left="5" Top="40" Right="5" Bottom="5"/>)" +
           framePartExtra + R"(
          <State Left="0" Top="0" Width="64" Height="64"><Margins Left="4" Top="30" Right="4" Bottom="4"/><Color>$00F6F4F3</Color></State>
          <State Left="64" Top="0" Width="64" Height="64"><Margins Left="4" Top="30" Right="4" Bottom="4"/><Color>$00F6F4F3</Color></State>
        </Part>)" +
           moreParts + R"(</Item></Skin>)";
}

TEST_F(SkinFormTest, TheCompiledFormBuildsTheFormWhenTheProgramFolderHasNone)
{
    // An empty folder, so neither of the two places for form files has one and the compiled form
    // is used.
    base::SetProgramFolder(m_program.Path());
    TCompiledSkinForm* form = MakeForm();
    EXPECT_EQ(form->Caption(), u"Burn settings");
    auto* edit = dynamic_cast<TEdit*>(form->FindComponent(u"edtVolume"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->MaxLength(), 40);
    EXPECT_EQ(edit->Parent(), form);
    // The loading flag must be gone once the constructor has returned.
    EXPECT_EQ(form->ComponentState() & csLoading, 0u);
    // Skinned by the item its SkinName names.
    EXPECT_EQ(form->SkinName(), u"CommonForm");
    EXPECT_TRUE(form->SkinActive());
}

TEST_F(SkinFormTest, FormFilesOfTheProgramFolderComeFirst)
{
    base::SetProgramFolder(m_program.Path());
    const std::string form =
        R"(<?xml version="1.0"?><xform><TCompiledSkinForm Name="CommonFrm" Caption="%s"/></xform>)";
    // Works on a copy, so the template keeps its placeholder for the second file.
    auto withCaption = [&](const std::string& caption) {
        std::string text = form;
        return text.replace(text.find("%s"), 2, caption);
    };
    WriteFile(m_program.File("xforms/TCompiledSkinForm.xfm"), withCaption("From xforms"));
    EXPECT_EQ(MakeForm()->Caption(), u"From xforms");
    // The xforms file stays in place, so the second form has both to choose from. Writing this one
    // first would hide whether the xforms folder is read at all.
    WriteFile(m_program.File("TCompiledSkinForm.xfm"), withCaption("From the program folder"));
    EXPECT_EQ(MakeForm()->Caption(), u"From the program folder");
}

TEST_F(SkinFormTest, AFormClassWithoutAnyFormIsAnError)
{
    base::SetProgramFolder(m_program.Path());
    try {
        Keep(New<TNoFormSkinForm>(nullptr));
        // Reached only when the constructor did not throw. A try block is used because the message
        // of the exception is checked as well.
        ADD_FAILURE() << "no error";
    } catch (const lx::EResNotFound& e) {
        EXPECT_EQ(e.Message(), u"Resource TNoFormSkinForm not found");
    }
    // Built in code, it needs none.
    TNoFormSkinForm* built = Keep(New<TNoFormSkinForm>(nullptr, 0));
    EXPECT_TRUE(built->SkinActive()); // the default skin's "SkinForm" item
    ASSERT_NE(built->Item(), nullptr);
    // Neither a component name nor a SkinName was set, so this is the item a form falls back to.
    EXPECT_EQ(built->Item()->Name, u"SkinForm");
}

TEST_F(SkinFormTest, TheFramePartGivesTheFrameMetrics)
{
    UseSkin("Framed.xml", FrameSkin("Framed", ""));
    auto* form = Keep(New<lx::TSkinForm>(nullptr, 0));
    form->SetBounds(10, 10, 300, 200);
    form->SetSkinName(u"Framed");
    form->Show();
    user.WaitIdle();
    ASSERT_TRUE(form->IsCustomFrame());
    const lx::TNCMetrics& nc = *form->NCMetrics();
    // Read from the form rather than written as a number, since the height of the top border
    // depends on the system.
    const int top = form->SystemMetrics()->Top();
    // The top margin of 40 is shared between border and caption: with a top border of 4 the
    // caption would be 36 high. The other three sides are taken from the margins directly.
    EXPECT_EQ((std::vector<int>{nc.Left(), nc.Top(), nc.Right(), nc.Bottom(), nc.CaptionHeight()}),
              (std::vector<int>{5, top, 5, 5, 40 - top}));
    RECT window;
    GetWindowRect(form->Handle(), &window);
    const POINT origin = form->ClientOrigin();
    // Measured on the real window, to show that the metrics are applied and not merely stored.
    EXPECT_EQ(origin.x - window.left, 5);
    EXPECT_EQ(origin.y - window.top, 40);
    EXPECT_EQ(form->Color(), static_cast<TColor>(0x00F6F4F3)); // the frame part's colour
}

TEST_F(SkinFormTest, AFormNamedLikeAnItemTakesItBeforeItsSkinName)
{
    UseSkin("Named.xml", FrameSkin("Named", ""));
    auto* form = Keep(New<lx::TSkinForm>(nullptr, 0));
    form->SetName(u"Named");
    form->SetSkinName(u"NoSuchItem");
    // The item Named exists and matches the component name, yet setting the two names has not
    // taken it. The broadcast below is what makes the form look by component name.
    EXPECT_FALSE(form->SkinActive());
    BroadcastSkinChanged(form); // looked up again: by name first
    EXPECT_TRUE(form->SkinActive());
    ASSERT_NE(form->Item(), nullptr);
    EXPECT_EQ(form->Item()->Name, u"Named");
}

// An item whose first part draws, but which has no frame part 0.
TEST_F(SkinFormTest, AnItemWithoutAFramePartLeavesTheFormUnskinned)
{
    // PartIdStart="1" numbers the Caption part 1, so a lookup of part 0, the frame, comes back
    // empty.
    UseSkin("NoFrame.xml", R"(<?xml version="1.0" encoding="utf-8"?><Skin><Item name="NoFrame" PartIdStart="1">
        <Graphic Name="Frame.png"/>
        <Part Name="Caption"><State Left="0" Top="0" Width="64" Height="30"/></Part>
      </Item></Skin>)");
    auto* form = Keep(New<lx::TSkinForm>(nullptr, 0));
    form->SetSkinName(u"NoFrame");
    form->Show();
    user.WaitIdle();
    // Finding an item and being skinned are separate: the item is kept, while SkinActive stays
    // false because the frame is missing.
    EXPECT_NE(form->Item(), nullptr);
    EXPECT_FALSE(form->SkinActive());
    EXPECT_FALSE(form->IsCustomFrame());
    EXPECT_EQ(form->Color(), clBtnFace);
    // The platform's frame.
    RECT window;
    GetWindowRect(form->Handle(), &window);
    EXPECT_EQ(form->ClientOrigin().y - window.top, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME));
}

TEST_F(SkinFormTest, AnExtendFrameSkinsABandOfTheClientArea)
{
    UseSkin("Band.xml", FrameSkin("Band", R"(<Padding Left="10" Top="10" Right="10" Bottom="10"/>)"));
    auto* form = Keep(New<lx::TSkinForm>(nullptr, 0));
    form->SetBounds(10, 10, 300, 200);
    form->SetSkinName(u"Band");
    // Set after the skin name, because taking a skin gives the form the frame part's colour, which
    // would replace a white set earlier.
    form->SetColor(clWhite);
    form->Show();
    user.WaitIdle();
    EXPECT_EQ(form->ExtendFrame()->Left(), 10);
    ASSERT_TRUE(form->IsClientSkinned());
    // The padding of 10 comes off each side of the client area; what remains is the part the form
    // paints itself.
    const RECT inner = form->InnerRect();
    const RECT client = form->ClientRect();
    EXPECT_EQ((std::vector<LONG>{inner.left, inner.top, inner.right, inner.bottom}),
              (std::vector<LONG>{10, 10, client.right - 10, client.bottom - 10}));
    // In the band the skin's face colour, inside it the form's own colour.
    const POINT origin = form->ClientOrigin();
    RECT window;
    GetWindowRect(form->Handle(), &window);
    // Offset of the client area inside the window, needed because WindowPixel counts from the
    // window's corner.
    const int cx = origin.x - window.left, cy = origin.y - window.top;
    // 5 pixels in lies within the 10-pixel band, and 60 lies past it. The side frame is 5 wide, so
    // x = 2 is a pixel of the frame itself.
    EXPECT_EQ(WindowPixel(form, cx + 5, cy + 60), WindowPixel(form, 2, 100)); // band = frame side
    EXPECT_EQ(WindowPixel(form, cx + 60, cy + 60), ColorToRGB(clWhite));
}

TEST_F(SkinFormTest, AnAllZeroPaddingLeavesTheExtendFrameAlone)
{
    UseSkin("Zero.xml", FrameSkin("Zero", R"(<Padding Left="0" Top="0" Right="0" Bottom="0"/>)"));
    auto* form = Keep(New<lx::TSkinForm>(nullptr, 0));
    // Set before the skin is taken, so a padding of zeros that was applied would show as 0 here.
    // All zeros count as no padding given.
    form->ExtendFrame()->SetLeft(7);
    form->SetSkinName(u"Zero");
    EXPECT_TRUE(form->SkinActive());
    EXPECT_EQ(form->ExtendFrame()->Left(), 7);
}

TEST_F(SkinFormTest, NamedPartsLayOutTheFormsControls)
{
    // A part places the control whose component name it bears. Part 8 names none of the form's
    // controls and has to be passed over without an error.
    UseSkin("Layout.xml", FrameSkin("Layout", "", R"(
        <Part Id="7" Name="memNotes"><Position RelPos="0" X="20" Y="30" Width="120" Height="50"/></Part>
        <Part Id="8" Name="NoSuchControl"><Position RelPos="0" X="1" Y="1" Width="1" Height="1"/></Part>)"));
    base::SetProgramFolder(m_program.Path());
    // The compiled form is needed because it brings the memNotes control; a form built in code
    // would have nothing to place.
    TCompiledSkinForm* form = MakeForm();
    form->SetSkinName(u"Layout");
    auto* memo = dynamic_cast<TMemo*>(form->FindComponent(u"memNotes"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ((std::vector<int>{memo->Left(), memo->Top(), memo->Width(), memo->Height()}),
              (std::vector<int>{20, 30, 120, 50}));
}

TEST_F(SkinFormTest, TheShapeBecomesTheWindowRegion)
{
    UseSkin("Round.xml", FrameSkin("Round", R"(<Shape Type="ellipse"/>)"));
    auto* form = Keep(New<lx::TSkinForm>(nullptr, 0));
    form->SetBounds(10, 10, 300, 200);
    form->SetSkinName(u"Round");
    form->Show();
    user.WaitIdle();
    EXPECT_EQ(form->FormShape()->ShapeType(), lx::fstEllipse);
    // GetWindowRgn copies into a region that already exists, so an empty one is made first. It
    // belongs to the test and is deleted at the end.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(form->Handle(), region), ERROR);
    // The ellipse has its centre at (150, 100) with radii 150 and 100. For (2, 2) the sum
    // (148/150)² + (98/100)² is about 1.93, above 1 and so outside.
    EXPECT_FALSE(PtInRegion(region, 2, 2));    // a corner is cut off
    EXPECT_TRUE(PtInRegion(region, 150, 100)); // the middle stays
    form->FormShape()->SetShapeType(lx::fstNormal);
    // ERROR is the answer for a window without a region, so going back to the normal shape must
    // remove the region rather than set a rectangular one.
    EXPECT_EQ(GetWindowRgn(form->Handle(), region), ERROR); // no region any more
    DeleteObject(region);
}

// A reload notifies the forms, which take the new skin at once: no queued
// message runs meanwhile.
TEST_F(SkinFormTest, AReloadRebuildsTheFrameWithoutRunningQueuedMessages)
{
    UseSkin("Reload.xml", FrameSkin("Reload", ""));
    auto* form = Keep(New<lx::TSkinForm>(nullptr, 0));
    form->SetBounds(10, 10, 300, 200);
    form->SetSkinName(u"Reload");
    form->Show();
    user.WaitIdle();
    ASSERT_TRUE(form->IsCustomFrame());
    const RECT client = form->ClientRect();
    constexpr UINT kProbe = WM_USER + 77;
    bool probed = false;
    const TWndMethod old = form->WindowProc;
    // The lambda refers to probed and old, which are locals, while the form lives until TearDown.
    // The old procedure must therefore be put back before the test returns.
    form->WindowProc = [&](TMessage& m) {
        if (m.Msg == kProbe) probed = true;
        old(m);
    };
    std::string thicker = FrameSkin("Reload", "");
    // Top="40" is 8 characters long and occurs once, in the margins of the part; the states have 0
    // and 30.
    thicker.replace(thicker.find("Top=\"40\""), 8, "Top=\"50\"");
    WriteFile(m_skin.File("Reload.xml"), thicker);
    // Posted before the reload, so the message is waiting in the queue all the while the skin is
    // rebuilt.
    PostMessageW(form->Handle(), kProbe, 0, 0);
    lx::SkinEngine()->Reload();
    EXPECT_FALSE(probed);
    EXPECT_EQ(form->NCMetrics()->Top() + form->NCMetrics()->CaptionHeight(), 50);
    // The frame grew by 10 pixels at the top, so with an unchanged client area the window itself
    // has to become taller.
    EXPECT_EQ(form->ClientRect().right, client.right); // the client size is kept
    EXPECT_EQ(form->ClientRect().bottom, client.bottom);
    user.WaitIdle();
    // Shows that the probe was really queued and arrives later; without this the earlier
    // EXPECT_FALSE could pass for a message that was lost.
    EXPECT_TRUE(probed);
    // The skin file gone: the platform frame.
    std::filesystem::remove(m_skin.File("Reload.xml"));
    // The item can no longer be found, and the form must let go of the frame it had, not keep the
    // last one.
    lx::SkinEngine()->Reload();
    EXPECT_FALSE(form->SkinActive());
    EXPECT_FALSE(form->IsCustomFrame());
    form->WindowProc = old;
}

TEST_F(SkinFormTest, TheFrameShowsItsActiveAndInactiveLooks)
{
    base::SetProgramFolder(m_program.Path());
    TCompiledSkinForm* form = MakeForm();
    form->Show();
    user.WaitIdle();
    ASSERT_TRUE(form->IsCustomFrame());
    // Sent directly, so the look does not depend on which window has the focus while the tests
    // run.
    SendMessageW(form->Handle(), WM_NCACTIVATE, TRUE, 0);
    const COLORREF active = WindowPixel(form, form->Width() / 2, 3);
    SendMessageW(form->Handle(), WM_NCACTIVATE, FALSE, 0);
    // Same pixel, in the middle of the top edge. Just the difference between the looks is checked,
    // so the default skin may change its colours.
    EXPECT_NE(WindowPixel(form, form->Width() / 2, 3), active);
}

} // namespace
