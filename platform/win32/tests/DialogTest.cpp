/*
 * Checks the common dialogs and message boxes in two ways. The fixture's tests install an answerer
 * that records each prompt and replies at once, so they compare what a dialog would show with what
 * the call writes back to the caller's structures. The other tests install none, so real Qt
 * windows open, and a timer set before the blocking call looks at the window and closes it from
 * inside the modal loop. The answer must be set before each call, since the call has finished by
 * the time it returns.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QDir>
#include <QTemporaryDir>

#include <fstream>

#include "win32/Automation.h"
#include "win32/CommDlg.h"
#include "win32/Surface.h"
#include "win32/Windows.h"
#include "TestWindows.h"

namespace {

// Answers every prompt with `answer`, remembering what the prompt showed.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win32::EnsureApplication();
        for (const char* name : {"a.txt", "b.txt", "c.doc"})
            std::ofstream(dir.filePath(QString::fromLatin1(name)).toStdString()) << "x";
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
        // The lambda holds this, so it must not stay installed after the fixture is gone; TearDown
        // puts the previous one back. It copies answer at the time of the prompt, and returning
        // true reports the prompt as answered.
        previous = win32::SetPromptAnswerer([this](const win32::Prompt& p, win32::PromptAnswer& a) {
            seen.push_back(p);
            a = answer;
            return true;
        });
    }
    void TearDown() override { win32::SetPromptAnswerer(std::move(previous)); }
    std::u16string Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdU16String(); }

    // Made anew for each test and deleted with the fixture, along with the files and the "sub"
    // folder that SetUp puts in it.
    QTemporaryDir dir;
    win32::PromptAnswer answer;
    // One entry for each prompt in order, so its size also shows whether a call prompted at all.
    std::vector<win32::Prompt> seen;
    win32::PromptAnswerer previous;
};

// A person picks two files with the second filter in force.
TEST_F(DialogTest, OpenFilesWithFiltersAndMultiSelect)
{
    // Several files are named in one field, separated by line feeds and relative to the folder
    // shown.
    answer = {IDOK, {{u"Files", u"a.txt\nb.txt"}, {u"FilterIndex", u"2"}}};
    WCHAR buffer[512] = {};
    std::u16string initialDir = dir.path().toStdU16String();
    OPENFILENAMEW ofn;
    ofn.lpstrTitle = u"Add text";
    // Labels and patterns alternate, each ending in a zero, and the literal's own zero closes the
    // list. The index counts pairs from 1, so 2 is "Text files".
    ofn.lpstrFilter = u"Documents\0*.doc;*.rtf\0Text files\0*.txt\0";
    ofn.nFilterIndex = 2;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 512;
    ofn.lpstrInitialDir = initialDir.c_str();
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, u"OpenFile");
    EXPECT_EQ(seen[0].title, u"Add text");
    // The prompt gets one line for each pair, with the semicolons between patterns turned into
    // spaces.
    EXPECT_EQ(seen[0].fields[u"Filter"], u"Documents (*.doc *.rtf)\nText files (*.txt)");
    EXPECT_EQ(seen[0].fields[u"FilterIndex"], u"2");
    EXPECT_EQ(seen[0].fields[u"InitialDir"], initialDir);
    EXPECT_EQ(seen[0].fields[u"MultiSelect"], u"1");
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    std::u16string folder(buffer);
    EXPECT_EQ(folder, QDir::toNativeSeparators(dir.path()).toStdU16String());
    // With several files the buffer holds the folder, then each bare name, all ending in zeros,
    // then one more zero. This steps over the folder and its zero.
    const WCHAR* p = buffer + folder.size() + 1;
    std::u16string first(p);
    std::u16string second(p + first.size() + 1);
    EXPECT_EQ(first + u"," + second, u"a.txt,b.txt");
    // The closing zero: 5 + 1 + 5 + 1 puts it at p[12], straight after the zero of "b.txt".
    EXPECT_EQ(p[first.size() + 1 + second.size() + 1], 0);
    EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);

    // Too small a buffer is an error the caller can tell from a cancel.
    OPENFILENAMEW small = ofn;
    WCHAR tiny[8] = {};
    small.lpstrFile = tiny;
    // Eight characters cannot hold even the folder, while the answer is still the two files
    // accepted above.
    small.nMaxFile = 8;
    EXPECT_FALSE(GetOpenFileNameW(&small));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);

    answer = {IDCANCEL, {}};
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    // Zero marks a plain cancel, and also shows that the error of the call before does not linger.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// The name typed is in the folder shown and gets the default extension;
// one that has an extension keeps it.
TEST_F(DialogTest, SaveAddsTheDefaultExtension)
{
    WCHAR buffer[512] = {};
    std::u16string initialDir = dir.path().toStdU16String();
    OPENFILENAMEW ofn;
    ofn.lpstrFilter = u"Projects\0*.dwp\0";
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 512;
    ofn.lpstrInitialDir = initialDir.c_str();
    ofn.lpstrDefExt = u"dwp";
    // What is typed, and the path expected back, relative to the test's folder.
    struct Case {
        std::u16string typed;
        const char* saved;
    };
    // Both rounds use the same structure and buffer, so the second starts with the first round's
    // result still in the buffer.
    for (const Case& c : {Case{u"project", "project.dwp"}, Case{u"sub/old.bak", "sub/old.bak"}}) {
        answer = {IDOK, {{u"FileName", c.typed}}};
        ASSERT_TRUE(GetSaveFileNameW(&ofn));
        EXPECT_EQ(std::u16string(buffer),
                  QDir::toNativeSeparators(dir.filePath(QString::fromLatin1(c.saved))).toStdU16String());
    }
    EXPECT_EQ(seen.back().kind, u"SaveFile");
    EXPECT_EQ(seen.back().fields[u"DefaultExt"], u"dwp");
    // The offset points just past the dot. It is read after the last round, so the extension is
    // that of "old.bak".
    EXPECT_EQ(std::u16string(buffer + ofn.nFileExtension), u"bak");
}

TEST_F(DialogTest, ColourWithCustomColours)
{
    // The dialog reads and writes sixteen custom colours, so the caller's array must have that
    // many.
    COLORREF custom[16] = {};
    custom[0] = RGB(255, 0, 0);
    answer = {IDOK, {{u"Color", u"#0000ff"}, {u"CustomColors", u"#ff0000\n#010203"}}};
    CHOOSECOLORW cc;
    cc.rgbResult = RGB(0, 128, 0);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    ASSERT_TRUE(ChooseColorW(&cc));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].fields[u"Color"], u"#008000");
    // Eight characters are the first colour, "#" and six digits, and its line feed.
    EXPECT_EQ(seen[0].fields[u"CustomColors"].substr(0, 8), u"#ff0000\n");
    // The text puts red first while a COLORREF keeps red in the lowest byte, so "#0000ff" has to
    // arrive as 0xFF0000.
    EXPECT_EQ(cc.rgbResult, RGB(0, 0, 255));
    EXPECT_EQ(custom[1], RGB(1, 2, 3));
    EXPECT_EQ(custom[0], RGB(255, 0, 0));

    // Accepting with no colour named takes the one the dialog started from.
    answer = {IDOK, {}};
    cc.rgbResult = RGB(9, 8, 7);
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(9, 8, 7));

    // A cancel keeps the colour but not the custom colours changed on the way.
    answer = {IDCANCEL, {{u"CustomColors", u"#ff0000\n#040506"}}};
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(9, 8, 7));
    // The custom colours are written back even on a cancel, replacing the (1, 2, 3) of the first
    // call.
    EXPECT_EQ(custom[1], RGB(4, 5, 6));
}

TEST_F(DialogTest, FontStartsFromAndReturnsALogFont)
{
    LOGFONTW lf;
    lf.lfHeight = -16;
    lf.lfItalic = 1;
    CHOOSEFONTW cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS;
    answer = {IDOK, {}};
    // The font travels as Qt's own text form, which the prompt's field uses too, so fromString can
    // read it below.
    answer.fields[u"Font"] = QFont(QStringLiteral("Sans"), 20, QFont::Bold).toString().toStdU16String();
    ASSERT_TRUE(ChooseFontW(&cf));
    ASSERT_EQ(seen.size(), 1u);
    QFont initial;
    ASSERT_TRUE(initial.fromString(QString::fromStdU16String(seen[0].fields[u"Font"])));
    EXPECT_TRUE(initial.italic());
    // The size is in tenths of a point: 20 points give 200.
    EXPECT_EQ(cf.iPointSize, 200);
    EXPECT_EQ(lf.lfWeight, QFont::Bold);
    // The structure started out italic, so a 0 shows that it was overwritten by the chosen font
    // and not merged with it.
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Sans");

    answer = {IDCANCEL, {}};
    EXPECT_FALSE(ChooseFontW(&cf));
    // The face chosen before is still there, so a cancel leaves the caller's structure alone.
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Sans");
}

TEST_F(DialogTest, BrowseForFolder)
{
    std::u16string folder = dir.path().toStdU16String();
    answer = {IDOK, {{u"Folder", folder + u"/sub"}}};
    WCHAR name[MAX_PATH] = {};
    BROWSEINFOW bi;
    bi.pszDisplayName = name;
    bi.lpszTitle = u"Pick a folder";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    ASSERT_NE(pidl, nullptr);
    EXPECT_EQ(seen[0].kind, u"BrowseFolder");
    EXPECT_EQ(seen[0].title, u"Pick a folder");
    WCHAR path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListW(pidl, path));
    // The answer used a forward slash, so the expected path is put in native form before
    // comparing.
    EXPECT_EQ(std::u16string(path), QDir::toNativeSeparators(dir.filePath(QStringLiteral("sub"))).toStdU16String());
    // The display name is only the last part of the path.
    EXPECT_EQ(std::u16string(name), u"sub");
    // The caller owns the returned list and has to free it.
    ILFree(pidl);

    answer = {IDCANCEL, {}};
    EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
}

TEST_F(DialogTest, MessageBoxIsAnsweredWithWhatItShows)
{
    answer = {IDNO, {}};
    EXPECT_EQ(
        MessageBoxW(nullptr, u"Save the project?", u"Discwright", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2),
        IDNO);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, u"MessageBox");
    EXPECT_EQ(seen[0].title, u"Discwright");
    EXPECT_EQ(seen[0].text, u"Save the project?");
    EXPECT_EQ(seen[0].fields[u"Buttons"], u"YesNoCancel");
    EXPECT_EQ(seen[0].fields[u"Icon"], u"Question");
    // Buttons count from 1, so "No" is the second of Yes, No and Cancel.
    EXPECT_EQ(seen[0].fields[u"DefaultButton"], u"2");

    // No caption: titled "Error"; no icon, no field; a default past the buttons is the first.
    answer = {IDOK, {}};
    // MB_OK has a single button, so a third default cannot be met and falls back to 1.
    EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK | MB_DEFBUTTON3), IDOK);
    EXPECT_EQ(seen[1].title, u"Error");
    EXPECT_EQ(seen[1].text, u"");
    EXPECT_EQ(seen[1].fields.count(u"Icon"), 0u);
    EXPECT_EQ(seen[1].fields[u"DefaultButton"], u"1");

    // A button set that does not exist shows nothing.
    EXPECT_EQ(MessageBoxW(nullptr, u"?", u"?", 9), 0);
    // Still two prompts: the bad button set was turned down before the answerer was asked, though
    // it would have said IDOK.
    EXPECT_EQ(seen.size(), 2u);
}

// Unanswered, the box shows; the person's button (or Esc) comes back.
TEST(MessageBoxTest, ShowsAndAnswersTheButtonPressed)
{
    // No answerer is installed here, unlike in the fixture, so a real box opens and blocks until
    // the timer's code closes it.
    win32::EnsureApplication();
    struct Case {
        UINT type;
        const char* press; // button text, or "Esc"
        int result;
    };
    for (const Case& c :
         {Case{MB_RETRYCANCEL | MB_ICONERROR, "&Retry", IDRETRY}, Case{MB_OKCANCEL, "Esc", IDCANCEL},
          Case{MB_YESNO | MB_DEFBUTTON2, "Enter", IDNO}, Case{MB_ABORTRETRYIGNORE, "&Ignore", IDIGNORE}}) {
        SCOPED_TRACE(c.press);
        QString shown;
        // Queued before MessageBoxW blocks, and run by the event loop inside that call. The
        // captured locals are still alive then, as the call has not returned.
        QTimer::singleShot(0, [&] {
            // The box shows framed by its dialog window, which is what is modal.
            QWidget* modal = QApplication::activeModalWidget();
            auto* box = modal ? modal->findChild<QMessageBox*>() : nullptr;
            ASSERT_NE(box, nullptr);
            HWND frame = win32::WidgetWindow(modal);
            WCHAR name[16]{};
            GetClassNameW(frame, name, 16);
            // This is the class name that Windows gives its dialog windows.
            EXPECT_EQ(std::u16string(name), u"#32770");
            EXPECT_EQ(GetActiveWindow(), frame);
            shown = box->text();
            QString press = QString::fromLatin1(c.press);
            if (press == QStringLiteral("Esc") || press == QStringLiteral("Enter")) {
                QKeyEvent key(QEvent::KeyPress, press == QStringLiteral("Esc") ? Qt::Key_Escape : Qt::Key_Return,
                              Qt::NoModifier);
                QApplication::sendEvent(box, &key);
                return;
            }
            // Button texts keep their ampersand, so the names in the table must contain it too.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == press) b->click();
        });
        EXPECT_EQ(MessageBoxW(nullptr, u"Disc not found", u"Burn", c.type), c.result);
        // Also proves that the timer's code ran and found the box, as shown would otherwise be
        // empty.
        EXPECT_EQ(shown, QStringLiteral("Disc not found"));
    }
}

// A file dialog shown to a person has the keyboard in its file name field.
TEST(FileDialogTest, OpensWithTheKeyboardInTheFileName)
{
    win32::EnsureApplication();
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        QString focused;
        QTimer poll;
        // Polled, because the focus may settle some time after the window appears. Nothing happens
        // until the focused widget lies inside the modal window.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            QWidget* focus = QApplication::focusWidget();
            if (!modal || !focus || !modal->isAncestorOf(focus)) return;
            // Stopped first, so that no later tick sends a second Escape while the dialog is
            // closing.
            poll.stop();
            // Noted before the Escape, which closes the dialog and takes the focus with it.
            focused = focus->objectName();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(focus, &key);
        });
        poll.start(10);
        WCHAR file[MAX_PATH] = u"";
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        // The Escape cancels the dialog, so FALSE is the expected result for both kinds.
        EXPECT_FALSE(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn));
        EXPECT_EQ(focused, QStringLiteral("fileNameEdit"));
    }
}

// The box's dialog window goes with its owner; the box then ends as its
// close box would end it, and nothing of it is left.
TEST(MessageBoxTest, ABoxWhoseOwnerIsDestroyedEndsWithIt)
{
    win32::EnsureApplication();
    HWND owner = CreateWindowExW(0, testwin::TestClass(), u"Owner", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    HWND frame = nullptr;
    QTimer::singleShot(0, [&] {
        // The box's window is the active one while it is shown. The handle has to be taken before
        // the owner is destroyed, since the box goes with it.
        frame = GetActiveWindow();
        DestroyWindow(owner);
    });
    // With OK and Cancel on offer, closing the box counts as Cancel.
    EXPECT_EQ(MessageBoxW(owner, u"Disc not found", u"Burn", MB_OKCANCEL), IDCANCEL);
    // Makes the next check meaningful: had the owner still been active, frame would be the owner
    // and its end would prove nothing about the box.
    EXPECT_NE(frame, owner);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
