#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QTemporaryDir>

#include <fstream>

#include "win32/CommDlg.h"
#include "win32/Surface.h"
#include "win32/Windows.h"

namespace {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win32::EnsureApplication();
        for (const char* name : {"a.txt", "b.txt", "c.doc"})
            std::ofstream(dir.filePath(QString::fromLatin1(name)).toStdString()) << "x";
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
    }
    void TearDown() override { win32::SetDialogAnswer(nullptr); }
    std::u16string Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdU16String(); }

    QTemporaryDir dir;
};

// A person picks two files with the second filter in force.
TEST_F(DialogTest, OpenFilesWithFiltersAndMultiSelect)
{
    QStringList filtersSeen;
    win32::SetDialogAnswer([&](QDialog* d) {
        auto* f = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(f, nullptr);
        filtersSeen = f->nameFilters();
        EXPECT_EQ(f->selectedNameFilter(), QStringLiteral("Text files (*.txt)"));
        EXPECT_EQ(f->fileMode(), QFileDialog::ExistingFiles);
        f->selectFile(QStringLiteral("\"a.txt\" \"b.txt\""));
        d->accept();
    });
    WCHAR buffer[512] = {};
    std::u16string initialDir = dir.path().toStdU16String();
    OPENFILENAMEW ofn;
    ofn.lpstrFilter = u"Documents\0*.doc;*.rtf\0Text files\0*.txt\0";
    ofn.nFilterIndex = 2;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 512;
    ofn.lpstrInitialDir = initialDir.c_str();
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(filtersSeen, (QStringList{QStringLiteral("Documents (*.doc *.rtf)"), QStringLiteral("Text files (*.txt)")}));
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    std::u16string folder(buffer);
    EXPECT_EQ(folder, QDir::toNativeSeparators(dir.path()).toStdU16String());
    const WCHAR* p = buffer + folder.size() + 1;
    std::u16string first(p);
    std::u16string second(p + first.size() + 1);
    EXPECT_EQ(first + u"," + second, u"a.txt,b.txt");
    EXPECT_EQ(p[first.size() + 1 + second.size() + 1], 0);
    EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);

    // Too small a buffer is an error the caller can tell from a cancel.
    OPENFILENAMEW small = ofn;
    WCHAR tiny[8] = {};
    small.lpstrFile = tiny;
    small.nMaxFile = 8;
    EXPECT_FALSE(GetOpenFileNameW(&small));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);

    win32::SetDialogAnswer([](QDialog* d) { d->reject(); });
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(DialogTest, SaveAddsTheDefaultExtension)
{
    win32::SetDialogAnswer([](QDialog* d) {
        auto* f = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->acceptMode(), QFileDialog::AcceptSave);
        f->selectFile(QStringLiteral("project"));
        d->accept();
    });
    WCHAR buffer[512] = {};
    std::u16string initialDir = dir.path().toStdU16String();
    OPENFILENAMEW ofn;
    ofn.lpstrFilter = u"Projects\0*.dwp\0";
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 512;
    ofn.lpstrInitialDir = initialDir.c_str();
    ofn.lpstrDefExt = u"dwp";
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(std::u16string(buffer), QDir::toNativeSeparators(dir.filePath(QStringLiteral("project.dwp"))).toStdU16String());
    EXPECT_EQ(std::u16string(buffer + ofn.nFileExtension), u"dwp");
}

TEST_F(DialogTest, ColourWithCustomColours)
{
    COLORREF custom[16] = {};
    custom[0] = RGB(255, 0, 0);
    win32::SetDialogAnswer([](QDialog* d) {
        auto* c = qobject_cast<QColorDialog*>(d);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->currentColor(), QColor(0, 128, 0));
        EXPECT_EQ(QColorDialog::customColor(0), QColor(255, 0, 0));
        QColorDialog::setCustomColor(1, QColor(1, 2, 3));   // the person adds a custom colour
        c->setCurrentColor(QColor(0, 0, 255));
        d->accept();
    });
    CHOOSECOLORW cc;
    cc.rgbResult = RGB(0, 128, 0);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(0, 0, 255));
    EXPECT_EQ(custom[1], RGB(1, 2, 3));
    EXPECT_EQ(custom[0], RGB(255, 0, 0));
}

TEST_F(DialogTest, FontStartsFromAndReturnsALogFont)
{
    QString family;
    int weight = 0;
    win32::SetDialogAnswer([&](QDialog* d) {
        auto* f = qobject_cast<QFontDialog*>(d);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->currentFont().italic());
        family = f->currentFont().family();
        QFont chosen = f->currentFont();
        chosen.setPointSize(20);
        chosen.setBold(true);
        chosen.setItalic(false);
        f->setCurrentFont(chosen);
        weight = f->currentFont().weight();   // the weights the installed family has decide
        d->accept();
    });
    LOGFONTW lf;
    lf.lfHeight = -16;
    lf.lfItalic = 1;
    CHOOSEFONTW cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS;
    ASSERT_TRUE(ChooseFontW(&cf));
    EXPECT_EQ(cf.iPointSize, 200);
    EXPECT_EQ(lf.lfWeight, weight);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(std::u16string(lf.lfFaceName), family.toStdU16String());
}

TEST_F(DialogTest, BrowseForFolder)
{
    win32::SetDialogAnswer([&](QDialog* d) {
        auto* f = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->fileMode(), QFileDialog::Directory);
        f->setDirectory(dir.path());
        f->selectFile(QStringLiteral("sub"));
        d->accept();
    });
    WCHAR name[MAX_PATH] = {};
    BROWSEINFOW bi;
    bi.pszDisplayName = name;
    bi.lpszTitle = u"Pick a folder";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    ASSERT_NE(pidl, nullptr);
    WCHAR path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListW(pidl, path));
    EXPECT_EQ(std::u16string(path), QDir::toNativeSeparators(dir.filePath(QStringLiteral("sub"))).toStdU16String());
    EXPECT_EQ(std::u16string(name), u"sub");
    ILFree(pidl);
}

} // namespace
