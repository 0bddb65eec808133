/*
 * Checks the caret by reading window pixels and the clipboard by playing the other program through
 * Qt's own clipboard. The caret tests share a fixture that makes a small white popup window and
 * clears up the caret, window and message handler afterwards. The clipboard tests build global
 * memory blocks with BlockWith and TextBlock, hand them over between OpenClipboard and
 * CloseClipboard, and read blocks back with ReadText and FilesOf. The clipboard is shared by the
 * whole process, so tests that write to it empty or replace its contents first.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QStyleHints>
#include <QUrl>

#include <chrono>
#include <cstring>
#include <thread>

#include "TestWindows.h"
#include "base/WString.h"

using namespace testwin;

namespace {

constexpr QRgb kWhite = 0xFFFFFF, kBlack = 0x000000;

class CaretTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wnd = CreateWindowExW(0, TestClass(), u"Caret", WS_POPUP | WS_VISIBLE, 50, 50, 100, 80, nullptr, nullptr,
                              nullptr, nullptr);
        Pump();
    }
    void TearDown() override
    {
        DestroyCaret();
        // A test may have destroyed the window itself, as the first one does.
        if (IsWindow(wnd)) DestroyWindow(wnd);
        // The handler outlives the test, so one left set would receive the next test's messages.
        CurrentHandler() = nullptr;
        Pump();
    }
    HWND wnd = nullptr;
};

TEST_F(CaretTest, ShowsByInvertingAndLeavesNoTraceWhenHiddenMovedOrRepainted)
{
    ASSERT_TRUE(CreateCaret(wnd, nullptr, 2, 10));
    EXPECT_EQ(Pixel(wnd, 10, 10), kWhite); // a new caret is hidden
    ASSERT_TRUE(ShowCaret(wnd));
    // The caret is 2 wide and 10 high at the origin, covering x 0 to 1 and y 0 to 9. So (1, 9) is
    // its last pixel and (2, 0) the first one beside it.
    EXPECT_EQ(Pixel(wnd, 0, 0), kBlack);
    EXPECT_EQ(Pixel(wnd, 1, 9), kBlack);
    EXPECT_EQ(Pixel(wnd, 2, 0), kWhite);
    EXPECT_FALSE(ShowCaret(wnd)); // showing twice is refused, as no hide is pending

    SetCaretPos(30, 20);
    POINT p;
    ASSERT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(Pixel(wnd, 0, 0), kWhite); // the old place is given back
    EXPECT_EQ(Pixel(wnd, 30, 20), kBlack);

    // A repaint of the window does not lose the caret nor leave it inverted twice.
    InvalidateRect(wnd, nullptr, TRUE);
    Pump();
    EXPECT_EQ(Pixel(wnd, 30, 20), kBlack);
    HideCaret(wnd);
    EXPECT_EQ(Pixel(wnd, 30, 20), kWhite);
    HideCaret(wnd);
    // Two hides are now pending, and this show cancels only one of them, so the caret stays off.
    ShowCaret(wnd);
    EXPECT_EQ(Pixel(wnd, 30, 20), kWhite); // two hides need two shows
    ShowCaret(wnd);
    EXPECT_EQ(Pixel(wnd, 30, 20), kBlack);

    DestroyWindow(wnd);
    EXPECT_FALSE(GetCaretPos(&p)); // the caret went with its window
}

TEST_F(CaretTest, BitmapCaretCombinesItsColoursWithExclusiveOr)
{
    BITMAPINFO bi;
    bi.bmiHeader.biWidth = 4;
    // A negative height makes the rows run from the top down, so bits[0] is the top left pixel.
    // The bitmap has 4 x 3 = 12 pixels.
    bi.bmiHeader.biHeight = -3;
    DWORD* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    std::fill_n(bits, 12, 0xFF00FFFFu); // cyan
    bits[0] = 0xFF000000u;              // black leaves the pixel as it is
    // Width and height are passed as 0 because the bitmap sets the size.
    ASSERT_TRUE(CreateCaret(wnd, bitmap, 0, 0));
    SetCaretPos(5, 5);
    ShowCaret(wnd);
    EXPECT_EQ(Pixel(wnd, 5, 5), kWhite);
    // 0xFFFFFF ^ 0x00FFFF = 0xFF0000. The bitmap covers x 5 to 8, so the next check at 9 falls
    // outside.
    EXPECT_EQ(Pixel(wnd, 6, 5), 0xFF0000u); // white ^ cyan
    EXPECT_EQ(Pixel(wnd, 9, 5), kWhite);    // beyond the bitmap's 4 columns
    // The caret goes before its bitmap is deleted, and the pixel below must be white again.
    DestroyCaret();
    EXPECT_EQ(Pixel(wnd, 6, 5), kWhite);
    DeleteObject(bitmap);
}

TEST_F(CaretTest, BlinksAtTheProgramsOwnTimeWithoutChangingTheDesktopSetting)
{
    int desktop = QGuiApplication::styleHints()->cursorFlashTime();
    UINT before = GetCaretBlinkTime();
    // Qt's flash time is a whole cycle of on and off, while the caret's blink time is one phase:
    // 1000 would give 500. Zero or less means no blinking, which is INFINITE here.
    EXPECT_EQ(before, desktop > 0 ? static_cast<UINT>(desktop / 2) : INFINITE);
    SetCaretBlinkTime(20);
    EXPECT_EQ(GetCaretBlinkTime(), 20u);
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), desktop);

    CreateCaret(wnd, nullptr, 3, 3);
    ShowCaret(wnd);
    ASSERT_EQ(Pixel(wnd, 1, 1), kBlack);
    bool blinkedOff = false;
    // The deadline only bounds a failing run. Sampling about every 2 ms against a phase of 20 ms
    // makes it unlikely that an off phase is missed.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!blinkedOff && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        blinkedOff = Pixel(wnd, 1, 1) == kWhite;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(blinkedOff);
    // The blink time belongs to the program, not the window, so it would carry over into later
    // tests.
    SetCaretBlinkTime(before);
}

// ---- Clipboard ----

HGLOBAL BlockWith(const void* data, size_t bytes)
{
    // The block is returned unlocked and belongs to the caller until SetClipboardData accepts it.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(h), data, bytes);
    GlobalUnlock(h);
    return h;
}

HGLOBAL TextBlock(std::u16string_view text)
{
    // A view need not end in a zero, so the copy supplies one, and the size below counts it: five
    // letters take 6 x 2 = 12 bytes.
    std::u16string s(text);
    return BlockWith(s.c_str(), (s.size() + 1) * sizeof(char16_t));
}

template <typename Char>
std::basic_string<Char> ReadText(HANDLE h)
{
    auto* block = static_cast<HGLOBAL>(h);
    const auto* p = static_cast<const Char*>(GlobalLock(block));
    // A handle that cannot be locked reads as an empty string, so a missing format fails the
    // comparison instead of crashing the test.
    std::basic_string<Char> s = p ? std::basic_string<Char>(p) : std::basic_string<Char>();
    GlobalUnlock(block);
    return s;
}

TEST(ClipboardTest, TextGoesToOtherProgramsAndComesBackInBothForms)
{
    win32::EnsureApplication();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)); // one opener at a time
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL text = TextBlock(u"Grüße");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, text), text);
    // GlobalFree returns the handle when it refuses and null when it frees.
    EXPECT_EQ(GlobalFree(text), text); // the clipboard owns it now
    CloseClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Grüße"));

    // Another program's text.
    QGuiApplication::clipboard()->setText(QStringLiteral("Caf\u00e9 \u20ac5"));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    // Only Unicode text was set, so the narrow format has to be offered by conversion.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(ReadText<char16_t>(GetClipboardData(CF_UNICODETEXT)), u"Caf\u00e9 \u20ac5");
    // The literal is split because \x80 followed directly by 5 would be read as one longer hex
    // escape.
    EXPECT_EQ(ReadText<char>(GetClipboardData(CF_TEXT)), "Caf\xe9 \x80"
                                                         "5"); // Windows-1252
    EXPECT_EQ(GetClipboardData(CF_HDROP), nullptr);
    CloseClipboard();
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, TextBlock(u"closed")), nullptr); // not open
}

std::vector<std::u16string> FilesOf(HANDLE h)
{
    auto* block = static_cast<HGLOBAL>(h);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
    DROPFILES df;
    std::memcpy(&df, bytes, sizeof df);
    EXPECT_TRUE(df.fWide);
    std::vector<std::u16string> files;
    // pFiles is a byte offset from the start of the block. Each step passes a name and its zero,
    // 12 + 1 characters for "/tmp/one.mpg", and an empty name ends the list.
    for (auto* p = reinterpret_cast<const char16_t*>(bytes + df.pFiles); *p; p += files.back().size() + 1)
        files.emplace_back(p);
    GlobalUnlock(block);
    return files;
}

TEST(ClipboardTest, FileListsTravelAsUriLists)
{
    win32::EnsureApplication();
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/one.mpg")),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/two words.jpg")),
                   QUrl(QStringLiteral("https://example.org/not-a-file"))});
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(FilesOf(GetClipboardData(CF_HDROP)),
              (std::vector<std::u16string>{u"/tmp/one.mpg", u"/tmp/two words.jpg"}));

    // Ours: a DROPFILES block of narrow names becomes file URLs for others.
    EmptyClipboard();
    // The written zero at the end plus the literal's own give the double zero that closes the
    // list. sizeof counts both: 11 + 11 + 1 = 23 bytes.
    const char list[] = "/tmp/a.vob\0/tmp/b.vob\0";
    std::vector<BYTE> data(sizeof(DROPFILES) + sizeof list);
    DROPFILES df;
    df.fWide = FALSE;
    std::memcpy(data.data(), &df, sizeof df);
    std::memcpy(data.data() + sizeof df, list, sizeof list);
    SetClipboardData(CF_HDROP, BlockWith(data.data(), data.size()));
    CloseClipboard();
    QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[1].toLocalFile(), QStringLiteral("/tmp/b.vob"));
}

TEST(ClipboardTest, GlobalBlocksCountLocksAndRefuseStrangers)
{
    // GHND asks for a movable block filled with zeros, which the check of the last byte relies on.
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_TRUE(h);
    EXPECT_EQ(GlobalSize(h), 16u);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(p[15], 0);           // zeroed
    EXPECT_EQ(GlobalLock(h), p);   // blocks never move
    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    // FALSE here means that the lock count reached zero, not that the call failed.
    EXPECT_FALSE(GlobalUnlock(h)); // now unlocked
    EXPECT_EQ(GlobalReAlloc(h, 32, 0), h);
    EXPECT_EQ(GlobalSize(h), 32u);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr); // freed
    EXPECT_EQ(GlobalSize(h), 0u);
    // Getting the handle back means refusal: a block already freed is no longer known.
    EXPECT_EQ(GlobalFree(h), h);
}

TEST(ClipboardTest, EditCutCopyAndPasteGoThroughTheClipboard)
{
    win32::EnsureApplication();
    HWND edit = CreateWindowExW(0, u"EDIT", u"hello world", WS_POPUP | WS_VISIBLE, 10, 10, 200, 24, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(edit);
    // The end position is not included, so 0 to 5 selects "hello".
    SendMessageW(edit, EM_SETSEL, 0, 5);
    SendMessageW(edit, WM_COPY, 0, 0);
    ASSERT_TRUE(OpenClipboard(edit));
    EXPECT_EQ(ReadText<char16_t>(GetClipboardData(CF_UNICODETEXT)), u"hello");
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, TextBlock(u"goodbye"));
    // The clipboard has one opener at a time, so it must be closed before the edit control can
    // open it to paste.
    CloseClipboard();
    SendMessageW(edit, EM_SETSEL, 0, 5);
    // Pasting replaces the selection, so only the first word changes.
    SendMessageW(edit, WM_PASTE, 0, 0);
    WCHAR text[64];
    GetWindowTextW(edit, text, 64);
    EXPECT_EQ(std::u16string(text), u"goodbye world");
    DestroyWindow(edit);
    Pump();
}

} // namespace
