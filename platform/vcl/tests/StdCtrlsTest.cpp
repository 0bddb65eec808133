#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/TypInfo.h"
#include "win32/Surface.h"

using namespace vcl;

namespace {

struct EditForm {
    EditForm()
    {
        form->SetBounds(50, 50, 320, 240);
        edit->SetParent(form);
        edit->SetBounds(8, 8, 200, 22);
        memo->SetParent(form);
        memo->SetBounds(8, 40, 200, 80);
        form->Show();
    }
    ~EditForm() { delete form; }
    TForm* form = new TForm(Application(), 0);
    TEdit* edit = new TEdit(form);
    TMemo* memo = new TMemo(form);
};

TEST(StdCtrlsTest, EditTypingFiresOnChangeAndKeysCanBeFiltered)
{
    EditForm f;
    std::vector<String> changes;
    f.edit->OnChange = [&](TObject*) { changes.push_back(f.edit->Text()); };
    // OnKeyPress runs before the edit's own handling and can swallow a key.
    f.edit->OnKeyPress = [](TObject*, WCHAR& key) {
        if (key == u'x')
            key = 0;
    };
    f.edit->SetFocus();
    // Arrow keys are the edit's, not the form's dialog keys.
    EXPECT_NE(f.edit->Perform(CM_WANTSPECIALKEY, VK_LEFT, 0), 0);
    EXPECT_EQ(f.edit->Perform(CM_WANTSPECIALKEY, VK_RETURN, 0), 0);
    EXPECT_NE(f.memo->Perform(CM_WANTSPECIALKEY, VK_RETURN, 0), 0);
    for (WCHAR c : std::u16string(u"axb"))
        SendMessageW(f.edit->Handle(), WM_CHAR, c, 0);
    EXPECT_EQ(f.edit->Text(), u"ab");
    EXPECT_EQ(changes, (std::vector<String>{u"a", u"ab"}));
    EXPECT_TRUE(f.edit->Modified());

    f.edit->SetText(u"hello world");
    EXPECT_FALSE(f.edit->Modified());
    EXPECT_EQ(changes.back(), u"hello world");
    f.edit->SetSelStart(6);
    f.edit->SetSelLength(5);
    EXPECT_EQ(f.edit->SelText(), u"world");
    f.edit->SetSelText(u"there");
    EXPECT_EQ(f.edit->Text(), u"hello there");
    f.edit->SelectAll();
    EXPECT_EQ(f.edit->SelLength(), 11);
}

TEST(StdCtrlsTest, EditPropertiesBecomeStylesAndSurviveRecreation)
{
    EditForm f;
    f.edit->SetMaxLength(4);
    f.edit->SetCharCase(ecUpperCase);
    f.edit->SetPasswordChar(u'*');
    f.edit->SetFocus();
    for (WCHAR c : std::u16string(u"abcdef"))
        SendMessageW(f.edit->Handle(), WM_CHAR, c, 0);
    EXPECT_EQ(f.edit->Text(), u"ABCD");
    EXPECT_EQ(SendMessageW(f.edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), u'*');
    f.edit->SetAlignment(taRightJustify);   // recreates the window
    EXPECT_EQ(GetWindowLongPtrW(f.edit->Handle(), GWL_STYLE) & (ES_RIGHT | ES_UPPERCASE | ES_PASSWORD),
        static_cast<LONG_PTR>(ES_RIGHT | ES_UPPERCASE | ES_PASSWORD));
    EXPECT_EQ(f.edit->Text(), u"ABCD");
    EXPECT_EQ(SendMessageW(f.edit->Handle(), EM_GETLIMITTEXT, 0, 0), 4);

    f.edit->SetReadOnly(true);
    SendMessageW(f.edit->Handle(), WM_CHAR, 'z', 0);
    EXPECT_EQ(f.edit->Text(), u"ABCD");

    // Published, so that form files set them by name.
    const PropInfo* p = TEdit::Class().FindProperty(u"NumbersOnly");
    ASSERT_NE(p, nullptr);
}

TEST(StdCtrlsTest, EditColoursComeFromTheControl)
{
    EditForm f;
    f.edit->SetColor(clYellow);
    f.edit->SetText(u"");
    Application()->ProcessMessages();
    QImage shot = win32::GrabWindow(f.edit->Handle());
    EXPECT_EQ(shot.pixel(100, 10) & 0xFFFFFF, 0xFFFF00u);

    // Transparent: the edit leaves the background to what is already there.
    f.edit->SetTransparent(true);
    HDC dc = GetDC(f.edit->Handle());
    RECT r{0, 0, 50, 50};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &r, blue);
    DeleteObject(blue);
    ReleaseDC(f.edit->Handle(), dc);
    InvalidateRect(f.edit->Handle(), nullptr, FALSE);
    UpdateWindow(f.edit->Handle());
    shot = win32::GrabWindow(f.edit->Handle());
    EXPECT_EQ(shot.pixel(100, 10) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(shot.pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
}

TEST(StdCtrlsTest, MemoLinesWithAndWithoutWindow)
{
    auto* memo = new TMemo(nullptr);
    memo->Lines()->Add(u"first");
    memo->Lines()->Add(u"second");
    EXPECT_EQ(memo->Lines()->Count(), 2);
    EXPECT_EQ(memo->Text(), u"first\r\nsecond");

    EditForm f;
    f.memo->Lines()->Assign(memo->Lines());
    delete memo;
    f.memo->Lines()->Insert(1, u"middle");
    EXPECT_EQ(SendMessageW(f.memo->Handle(), EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(f.memo->Lines()->Get(1), u"middle");
    f.memo->Lines()->Delete(0);
    EXPECT_EQ(f.memo->Text(), u"middle\r\nsecond");
    EXPECT_THROW(f.memo->Lines()->Get(5), EListError);

    // Typing a line break where the caret is.
    f.memo->SetFocus();
    SendMessageW(f.memo->Handle(), EM_SETSEL, 6, 6);
    SendMessageW(f.memo->Handle(), WM_CHAR, VK_RETURN, 0);
    SendMessageW(f.memo->Handle(), WM_CHAR, 'x', 0);
    EXPECT_EQ(f.memo->Lines()->Count(), 3);
    EXPECT_EQ(f.memo->Lines()->Get(1), u"x");
    EXPECT_EQ(f.memo->CaretPos().y, 1);
    EXPECT_EQ(f.memo->CaretPos().x, 1);

    // Without WantReturns, Enter is not the memo's.
    f.memo->SetWantReturns(false);
    SendMessageW(f.memo->Handle(), WM_CHAR, VK_RETURN, 0);
    EXPECT_EQ(f.memo->Lines()->Count(), 3);
}

} // namespace
