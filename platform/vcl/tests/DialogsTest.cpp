/*
 * Runs the modal dialogs without a user: a guard installs a prompt answerer, the dialog call
 * reaches it as a win32 prompt, and the tests compare what the prompt showed with what the dialog
 * holds afterwards. A guard has to be alive while the dialog runs, because its destructor puts the
 * earlier answerer back. Expectations in the check callback run during the call, before the answer
 * is filled in.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QTemporaryDir>

#include <fstream>

#include "vcl/Dialogs.h"
#include "win32/Automation.h"

using namespace vcl;

namespace {

// Answers every prompt while it lives: checks what the prompt shows, then
// gives `answer`.
class AnswerGuard {
public:
    AnswerGuard(win32::PromptAnswer answer, std::function<void(const win32::Prompt&)> check = {})
    {
        // Both arguments are captured by value, since the answerer is called long after the
        // constructor's parameters are gone.
        m_previous = win32::SetPromptAnswerer([answer, check](const win32::Prompt& p, win32::PromptAnswer& a) {
            if (check) check(p);
            a = answer;
            return true;
        });
    }
    ~AnswerGuard() { win32::SetPromptAnswerer(std::move(m_previous)); }

private:
    win32::PromptAnswerer m_previous;
};

TEST(DialogsTest, OpenDialogGivesEveryChosenFile)
{
    QTemporaryDir dir;
    for (const char* name : {"one.vob", "two.vob"})
        std::ofstream(dir.filePath(QString::fromLatin1(name)).toStdString()) << "x";
    AnswerGuard answer({IDOK, {{u"Files", u"one.vob\ntwo.vob"}}}, [](const win32::Prompt& p) {
        EXPECT_EQ(p.kind, u"OpenFile");
        EXPECT_EQ(p.title, u"Add video");
        EXPECT_EQ(p.fields.at(u"Filter"), u"Video (*.vob *.mpg)\nAll files (*.*)");
    });
    TOpenDialog open(nullptr);
    open.Title = u"Add video";
    // Captions and masks alternate between bars. The prompt gets one line for each pair, with the
    // masks in brackets and the semicolon turned into a space.
    open.Filter = u"Video|*.vob;*.mpg|All files|*.*";
    open.InitialDir = dir.path().toStdU16String();
    open.Options |= 1u << ofAllowMultiSelect;
    ASSERT_TRUE(open.Execute());
    ASSERT_EQ(open.Files()->Count(), 2);
    EXPECT_EQ(open.Files()->Get(1), dir.filePath(QStringLiteral("two.vob")).toStdU16String());
    EXPECT_EQ(open.FileName, open.Files()->Get(0));
    EXPECT_EQ(open.FilterIndex, 1);
}

TEST(DialogsTest, ColourAndFontDialogsKeepWhatWasChosen)
{
    {
        AnswerGuard answer({IDOK, {{u"Color", u"#ff8000"}}}, [](const win32::Prompt& p) {
            // The stored 332211 is blue 33, green 22, red 11, so in red-green-blue order the
            // prompt shows 112233.
            EXPECT_EQ(p.fields.at(u"CustomColors").substr(0, 7), u"#112233");
        });
        TColorDialog colour(nullptr);
        colour.CustomColors()->Add(u"ColorA=332211"); // $BBGGRR, as TColor
        ASSERT_TRUE(colour.Execute());
        EXPECT_EQ(ColorToRGB(colour.Color), RGB(255, 128, 0));
        EXPECT_EQ(colour.CustomColors()->Values(u"ColorA"), u"332211");
        // One entry went in, yet the list is filled up to 16 after the dialog closes.
        EXPECT_EQ(colour.CustomColors()->Count(), 16);
    }
    // The font text carries no colour, so the red set below has to survive from the dialog's own
    // font.
    AnswerGuard answer({IDOK, {{u"Font", QFont(QStringLiteral("Sans"), 18).toString().toStdU16String()}}});
    TFontDialog font(nullptr);
    font.Font()->SetColor(clRed);
    ASSERT_TRUE(font.Execute());
    EXPECT_EQ(font.Font()->Size(), 18);
    EXPECT_EQ(font.Font()->Color(), clRed);
}

TEST(DialogsTest, CancelledDialogsChangeNothing)
{
    AnswerGuard answer({IDCANCEL, {}});
    TSaveDialog save(nullptr);
    save.FileName = u"keep.dwp";
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(save.FileName, u"keep.dwp");
    String folder = u"/old";
    EXPECT_FALSE(SelectDirectory(u"Output folder", folder));
    EXPECT_EQ(folder, u"/old");
}

} // namespace
