#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QTemporaryDir>

#include <fstream>

#include "vcl/Dialogs.h"
#include "win32/Surface.h"

using namespace vcl;

namespace {

struct AnswerGuard {
    explicit AnswerGuard(win32::DialogAnswer a) { win32::SetDialogAnswer(std::move(a)); }
    ~AnswerGuard() { win32::SetDialogAnswer(nullptr); }
};

TEST(DialogsTest, OpenDialogGivesEveryChosenFile)
{
    QTemporaryDir dir;
    for (const char* name : {"one.vob", "two.vob"})
        std::ofstream(dir.filePath(QString::fromLatin1(name)).toStdString()) << "x";
    AnswerGuard answer([](QDialog* d) {
        auto* f = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Add video"));
        f->selectFile(QStringLiteral("\"one.vob\" \"two.vob\""));
        d->accept();
    });
    TOpenDialog open(nullptr);
    open.Title = u"Add video";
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
        AnswerGuard answer([](QDialog* d) {
            auto* c = qobject_cast<QColorDialog*>(d);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(QColorDialog::customColor(0), QColor(0x11, 0x22, 0x33));
            c->setCurrentColor(QColor(255, 128, 0));
            d->accept();
        });
        TColorDialog colour(nullptr);
        colour.CustomColors()->Add(u"ColorA=332211");   // $BBGGRR, as TColor
        ASSERT_TRUE(colour.Execute());
        EXPECT_EQ(ColorToRGB(colour.Color), RGB(255, 128, 0));
        EXPECT_EQ(colour.CustomColors()->Values(u"ColorA"), u"332211");
        EXPECT_EQ(colour.CustomColors()->Count(), 16);
    }
    AnswerGuard answer([](QDialog* d) {
        auto* f = qobject_cast<QFontDialog*>(d);
        ASSERT_NE(f, nullptr);
        QFont chosen = f->currentFont();
        chosen.setPointSize(18);
        f->setCurrentFont(chosen);
        d->accept();
    });
    TFontDialog font(nullptr);
    font.Font()->SetColor(clRed);
    ASSERT_TRUE(font.Execute());
    EXPECT_EQ(font.Font()->Size(), 18);
    EXPECT_EQ(font.Font()->Color(), clRed);
}

TEST(DialogsTest, CancelledDialogsChangeNothing)
{
    AnswerGuard answer([](QDialog* d) { d->reject(); });
    TSaveDialog save(nullptr);
    save.FileName = u"keep.dwp";
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(save.FileName, u"keep.dwp");
    String folder = u"/old";
    EXPECT_FALSE(SelectDirectory(u"Output folder", folder));
    EXPECT_EQ(folder, u"/old");
}

} // namespace
