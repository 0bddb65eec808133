// The skinned message box: its layout in each style, "Config.xml", the one
// box at a time rule, and the boxes, error list and confirmation dialog as a
// person answers them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/SkinEngine.h"
#include "ScriptedUser.h"
#include "Shell/MsgBox.h"
#include "base/WString.h"
#include "vcl/StdCtrls.h"

namespace fs = std::filesystem;
using shell::TMsgBoxLayout;

namespace {

// right and bottom lie just outside the rectangle, so the plain difference is the size.
int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}

TEST(MsgBoxLayout, YesNoCancelInStyleOne)
{
    // The third argument is the number of text lines: two lines of 13 and the 100 that style 1
    // adds give the height of 126.
    const TMsgBoxLayout l = shell::LayoutMsgBox(shell::mkYesNoCancel, 1, 2, u"Save the project?", false, {});
    EXPECT_EQ(l.FormWidth, 355);
    EXPECT_EQ(l.FormHeight, 126);
    ASSERT_EQ(l.Buttons.size(), 3u);
    EXPECT_EQ(l.Buttons[0].first, IDYES);
    EXPECT_EQ(l.Buttons[1].first, IDNO);
    EXPECT_EQ(l.Buttons[2].first, IDCANCEL);
    // Three buttons of 80 with two gaps of 4 take 248 of the 355, which leaves 107. That is odd,
    // so the two margins may differ by one, and the check for the centre below allows for it.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(l.Buttons[i].second.bottom, 126 - 42);
        EXPECT_EQ(Width(l.Buttons[i].second), 80);
        if (i > 0) {
            EXPECT_EQ(l.Buttons[i].second.left - l.Buttons[i - 1].second.right, 4);
        }
    }
    // Centred on the form.
    EXPECT_NEAR(l.Buttons[0].second.left + l.Buttons[2].second.right, 355, 1);
    EXPECT_EQ(l.IconSkin, u"IconQuest");
    EXPECT_EQ(l.InfoColor, 0x00000000);
}

TEST(MsgBoxLayout, StylesGiveTheirSizes)
{
    // The heights are three lines of 13 plus a fixed part for the style. The calls below pass the
    // same arguments except for the style, yet only style 2 shows the link.
    const struct {
        int style, width, height, infoWidth;
        bool link;
    } cases[] = {
        {1, 355, 3 * 13 + 100, 295, false}, {2, 350, 3 * 13 + 120, 290, true}, {3, 350, 3 * 13 + 100, 285, false}};
    for (const auto& c : cases) {
        const TMsgBoxLayout l = shell::LayoutMsgBox(shell::mkInfo, c.style, 3, u"Done.", true, {});
        EXPECT_EQ(l.FormWidth, c.width) << c.style;
        EXPECT_EQ(l.FormHeight, c.height) << c.style;
        EXPECT_EQ(Width(l.Info), c.infoWidth) << c.style;
        EXPECT_EQ(Height(l.Info), 39) << c.style;
        EXPECT_EQ(l.LinkVisible, c.link) << c.style;
    }
}

TEST(MsgBoxLayout, ALongFirstLineWidensTheBoxUpTo700)
{
    // The same 130 characters are laid out twice. Followed by a line break they widen the form to
    // its limit of 700, and the two lines count 26 each, 52 in all. Without a break the form stays
    // at 355 and two lines of 13 make 26: the label has to wrap the text.
    const std::u16string longLine(130, u'x');
    const TMsgBoxLayout wide = shell::LayoutMsgBox(shell::mkInfo, 1, 2, longLine + u"\nsecond", false, {});
    EXPECT_EQ(wide.FormWidth, 700);
    EXPECT_EQ(Height(wide.Info), 2 * 26);
    EXPECT_EQ(Width(wide.Info), 700 - 50 - 6 + 1);
    const TMsgBoxLayout plain = shell::LayoutMsgBox(shell::mkInfo, 1, 2, longLine, false, {});
    EXPECT_EQ(plain.FormWidth, 355);
    EXPECT_EQ(Height(plain.Info), 26);
}

TEST(MsgBoxLayout, UnknownKindShowsNoButtonAndTheListKindNoIcon)
{
    // A kind that is not known still gives a layout, only without buttons.
    EXPECT_TRUE(shell::LayoutMsgBox(42, 1, 2, u"?", false, {}).Buttons.empty());
    const TMsgBoxLayout list = shell::LayoutMsgBox(shell::mkFileList, 1, 1, u"Missing:", false, {});
    EXPECT_FALSE(list.IconVisible);
    EXPECT_TRUE(list.ListVisible);
    EXPECT_EQ(list.FormHeight, 63 + 270 + 50);
    ASSERT_EQ(list.Buttons.size(), 1u);
    EXPECT_EQ(list.Buttons[0].first, IDOK);
}

TEST(MsgBoxLayout, StyleZeroReadsConfigXmlOrFallsBackToStyleOne)
{
    const fs::path dir = fs::temp_directory_path() / "msgbox-config-test";
    fs::create_directories(dir);
    const fs::path file = dir / "Config.xml";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when it is read below.
    std::ofstream(file) << "<Config><MessageForm><Item FormWidth=\"400\" FormHeight=\"160\" BtnWidth=\"90\" "
                           "BtnHeight=\"24\" BtnSpace=\"8\" BtnBottomOffset=\"40\" InfoLeft=\"70\"><Font "
                           "Color=\"$00112233\"/></Item></MessageForm></Config>";
    const auto metrics = shell::ReadMsgBoxConfig(base::Utf8ToUtf16(file.string()));
    ASSERT_TRUE(metrics.has_value());
    const TMsgBoxLayout l = shell::LayoutMsgBox(shell::mkYesNo, 0, 2, u"Go on?", false, metrics);
    EXPECT_EQ(l.FormWidth, 400);
    EXPECT_EQ(l.Info.left, 70);
    // The colour is written in the file as hexadecimal after a dollar sign.
    EXPECT_EQ(l.InfoColor, 0x00112233);
    ASSERT_EQ(l.Buttons.size(), 2u);
    EXPECT_EQ(l.Buttons[1].second.left - l.Buttons[0].second.right, 8);
    // The offset is measured from the lower edge of the form: 160 - 40 puts the bottom of the
    // buttons at 120.
    EXPECT_EQ(l.Buttons[0].second.bottom, 160 - 40);
    EXPECT_FALSE(l.LinkVisible);

    // This file can be read but has no MessageForm. That gives no metrics, just as a missing file
    // does, and style 0 then takes the width of style 1.
    std::ofstream(file) << "<Config><Nothing/></Config>";
    EXPECT_FALSE(shell::ReadMsgBoxConfig(base::Utf8ToUtf16(file.string())).has_value());
    EXPECT_FALSE(shell::ReadMsgBoxConfig(u"/no/such/Config.xml").has_value());
    const TMsgBoxLayout fallback = shell::LayoutMsgBox(shell::mkYesNo, 0, 2, u"Go on?", false, std::nullopt);
    EXPECT_EQ(fallback.FormWidth, 355);
    fs::remove_all(dir);
}

TEST(MsgBoxLayout, ATallerTextGrowsTheBoxAndMovesWhatIsBelowIt)
{
    const TMsgBoxLayout before = shell::LayoutMsgBox(shell::mkOkCancel, 2, 1, u"Done.", true, {});
    TMsgBoxLayout l = before;
    shell::FitMsgBoxToText(l, Height(before.Info)); // fits: nothing changes
    EXPECT_EQ(l.FormHeight, before.FormHeight);
    EXPECT_EQ(l.Info.bottom, before.Info.bottom);
    EXPECT_EQ(l.Link.top, before.Link.top);

    shell::FitMsgBoxToText(l, Height(before.Info) + 40);
    EXPECT_EQ(Height(l.Info), Height(before.Info) + 40);
    // The text grows by exactly 40, but what lies below it may move by a slightly different
    // amount. The shift is therefore taken from the link, and the form and the buttons must follow
    // by that same amount.
    const int grow = l.Link.top - before.Link.top;
    EXPECT_GT(grow, 30);
    EXPECT_GT(l.Link.top, l.Info.bottom); // the link below the text
    EXPECT_EQ(l.FormHeight, before.FormHeight + grow);
    ASSERT_EQ(l.Buttons.size(), 2u);
    EXPECT_EQ(l.Buttons[1].second.top, before.Buttons[1].second.top + grow);
    // The buttons move down only; their place across the form stays.
    EXPECT_EQ(l.Buttons[1].second.left, before.Buttons[1].second.left);
    // Never taller than the screen can show.
    shell::FitMsgBoxToText(l, 100000);
    // A text higher than the limit is cut to it, so the box stops growing there.
    EXPECT_EQ(Height(l.Info), shell::kMaxMsgBoxTextHeight);
}

class MsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skin files are named without a folder, so the skin path is set before they are
        // loaded.
        lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
        lx::SkinEngine()->LoadSkinFile(u"CommonFrm.xml");
        lx::SkinEngine()->LoadSkinFile(u"Controls.xml");
    }
    testsupport::ScriptedUser m_user;
};

TEST_F(MsgBoxTest, APersonAnswersEachLayoutStyle)
{
    for (int style : {0, 1, 2, 3}) {
        // Set by the handler, so that the test fails if no box came up and the checks inside never
        // ran.
        bool seen = false;
        m_user.AnswerNextModal([&](vcl::TCustomForm& box) {
            seen = true;
            // OpenMsgBox gives the box while it is being shown and null once it has been answered,
            // as checked after the call. The second ShowMsgBox below returns its own code at once,
            // which AnswerOf turns into IDCANCEL for callers that only know button answers.
            EXPECT_EQ(shell::OpenMsgBox(), &box);
            EXPECT_TRUE(m_user.StateOf(m_user.Control(box, u"btnYes")).showing);
            // A second box while this one is open is not shown: Cancel.
            EXPECT_EQ(shell::ShowMsgBox(u"", u"again", shell::mkInfo, 1, 1), shell::kMsgBoxAlreadyOpen);
            EXPECT_EQ(shell::AnswerOf(shell::kMsgBoxAlreadyOpen), IDCANCEL);
            m_user.Click(m_user.Control(box, u"btnNo"));
        });
        EXPECT_EQ(shell::ShowMsgBox(u"Question", u"Save the changes?", shell::mkYesNoCancel, style, 2), IDNO) << style;
        EXPECT_TRUE(seen);
        EXPECT_EQ(shell::OpenMsgBox(), nullptr);
    }
}

TEST_F(MsgBoxTest, ALongTextIsShownWholeAboveTheButtons)
{
    // A caller that counts one line for a text of several.
    const std::u16string text =
        u"Download completed. However, the program is running.\nPlease click OK to terminate the program and "
        u"install the new version. Click Cancel to install it next time.";
    for (int style : {0, 1, 2, 3}) {
        // The last argument claims one line although the text has a break and is far longer, so
        // the box has to find the needed height itself.
        std::unique_ptr<vcl::TCustomForm> box(shell::CreateMsgBox(nullptr, u"Info", text, shell::mkOkCancel, style, 1));
        auto& info = m_user.ControlAs<lx::TLxLabel>(*box, u"lblInfo");
        // The text as the label wraps it at its width, in its font.
        auto* probe = new lx::TLxLabel(box.get());
        probe->SetWordWrap(true);
        probe->SetParent(box.get());
        box->HandleNeeded();
        probe->SetBounds(0, 0, info.Width(), 10);
        probe->SetCaption(text);
        probe->SetAutoSize(true);
        EXPECT_GE(info.Height(), probe->Height()) << style;
        // Makes sure the sample is long enough: if it fitted into 39, the comparison above would
        // say little about growing.
        EXPECT_GT(probe->Height(), 13 * 3) << style << ": the text takes more than three lines";
        const vcl::TControl& ok = m_user.Control(*box, u"btnOk");
        // The button must begin below the text and still end inside the form, so the form has to
        // grow along with the label.
        EXPECT_GE(ok.Top(), info.Top() + info.Height()) << style;
        EXPECT_LE(ok.Top() + ok.Height(), box->ClientHeight()) << style;
    }
}

TEST_F(MsgBoxTest, TheCloseButtonOfTheWindowIsCancel)
{
    // Closing the window presses no button, yet the caller still gets one of the usual answers,
    // IDCANCEL.
    m_user.AnswerNextModal([&](vcl::TCustomForm& box) { box.Close(); });
    EXPECT_EQ(shell::ShowMsgBox(u"", u"Retry?", shell::mkRetryCancel, 3, 3), IDCANCEL);
}

TEST_F(MsgBoxTest, ErrorListNumbersItsLines)
{
    m_user.AnswerNextModal([&](vcl::TCustomForm& form) {
        auto& memo = m_user.ControlAs<vcl::TMemo>(form, u"lbErrorInfo");
        // Stops the handler before it reads lines by index that may not be there. The numbers put
        // before the lines start at 1, while the index starts at 0.
        ASSERT_EQ(memo.Lines()->Count(), 3);
        EXPECT_EQ(memo.Lines()->Strings(0), u"1. a");
        EXPECT_EQ(memo.Lines()->Strings(2), u"3. c");
        m_user.Click(m_user.Control(form, u"btnClose"));
    });
    EXPECT_TRUE(shell::ShowErrorList(nullptr, {u"a", u"b", u"c"}, u"INF_LostSource"));
}

TEST_F(MsgBoxTest, ConfirmationDialogReportsTheCheckBox)
{
    m_user.AnswerNextModal([&](vcl::TCustomForm& form) {
        // The box is ticked first, since the click on btnOk ends the dialog and its state is then
        // handed back through dontAsk.
        m_user.Click(m_user.Control(form, u"chkNoShow"));
        m_user.Click(m_user.Control(form, u"btnOk"));
    });
    bool dontAsk = false;
    EXPECT_TRUE(shell::ShowCustomDialog(u"Delete the title?", u"Confirm", dontAsk));
    EXPECT_TRUE(dontAsk);

    m_user.AnswerNextModal([&](vcl::TCustomForm& form) { m_user.Click(m_user.Control(form, u"BtnCancel")); });
    // dontAsk still holds true from the first dialog when it is passed in again; for the cancelled
    // one only the return value is checked.
    EXPECT_FALSE(shell::ShowCustomDialog(u"Delete the title?", u"Confirm", dontAsk));
}

} // namespace
