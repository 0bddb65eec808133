// Language files: selection by id, texts by key, forms translated and
// re-translated when the language changes, failures that keep the language
// in force, and the generator switches writing their files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "LxControls/LxLanguage.h"
#include "LxControls/SkinEngine.h"
#include "base/Path.h"
#include "base/WString.h"
#include "ScriptedUser.h"
#include "testing/TestSupport.h"
#include "vcl/ComCtrls.h"
#include "vcl/StdCtrls.h"

using namespace vcl;
using lx::String;

namespace {

// These tests write small language files into a temporary folder, load them by wildcard, select
// one by id and check the texts and properties that reach real forms. Listing comes first, then
// selection, then translation, because a form is left alone while no language is in force. The
// language manager, the application object, the command line and the working directory are shared
// by the whole process, so the fixtures put them back after each test. The generator tests reuse
// that fixture, while the placeholder tests at the end need none.
String W(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// The language's name goes into the Hello text, so a test can tell from one lookup which language
// is in force. The extra text replaces the LangID attribute rather than adding to it, which lets a
// test pass another number or a malformed one.
std::string Language(const std::string& id, const std::string& name, const std::string& forms,
                     const std::string& extra = "LangID=\"1033\"")
{
    return "<LanguageResource Id=\"" + id + "\" name=\"" + name + "\" " + extra +
           "><Default><Font Name=\"Verdana\" Size=\"11\" Style=\"Bold, Italic\"/></Default>"
           "<Strings><Hello>Hello " +
           name + "</Hello><Empty></Empty></Strings><Forms>" + forms + "</Forms></LanguageResource>";
}

// The form's element is named after the form itself here. The list has three items on purpose, one
// more than the form has columns.
const char* kEnglishForms = R"(<MainForm Caption="Main window">
      <Memo1 Hint="Notes" Color="clRed"><Lines>one
two</Lines></Memo1>
      <List1><Columns><item Caption="Name"/><item Caption="Size"/><item Caption="Extra"/></Columns></List1>
    </MainForm>)";
// Here the element carries the class and the form's name is an attribute, the other way a file may
// address a form. Lines and List1 are absent.
const char* kGermanForms = R"(<TForm name="MainForm" Caption="Hauptfenster">
      <Memo1 Hint="Notizen" Color="red"/>
    </TForm>)";

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Failures reported through the application are collected, so tests can count them and
        // look for the attribute at fault.
        Application()->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it must not outlive it.
        Application()->OnException = nullptr;
        // The manager survives the test. Languages left in it would be selectable in the next one,
        // which expects to start with none in force.
        lx::LanguageMgr()->Languages.Clear();
        lx::LanguageMgr()->Current = nullptr;
        lx::LanguageMgr()->ItemIndex = -1;
    }
    void Write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before anything loads it. Writing to an existing name replaces its content.
        std::ofstream(folder.File(name), std::ios::binary) << text;
    }
    // Gives the number of files accepted as languages, not the number matched.
    int LoadAll() { return lx::LanguageMgr()->LoadLanguageFiles(W(folder.File("*.dat"))); }

    // A main form with a memo and a list view with two columns.
    struct MainForm {
        // The component names must equal the element names in the form texts above, since
        // translation finds its targets by them.
        MainForm()
        {
            form.SetName(u"MainForm");
            form.SetCaption(u"Built in");
            memo = new TMemo(&form);
            memo->SetName(u"Memo1");
            memo->SetParent(&form);
            list = new TListView(&form);
            list->SetName(u"List1");
            list->SetParent(&form);
            list->Columns()->Add()->SetCaption(u"c1");
            list->Columns()->Add()->SetCaption(u"c2");
        }
        TForm form{nullptr};
        TMemo* memo;
        TListView* list;
    };

    testsupport::TempFolder folder;
    std::vector<std::string> errors;
};

TEST_F(LanguageTest, TheShippedEnglishFileIsALanguage)
{
    lx::TLanguageItem item(W(base::JoinPath(testsupport::SourceFolder(), "data/Languages/English.dat")));
    ASSERT_TRUE(item.IsValid());
    EXPECT_EQ(item.Id, u"ENU");
    EXPECT_EQ(item.LangID, 1033);
}

TEST_F(LanguageTest, LanguagesAreSelectedByIdAndGiveTextsByKey)
{
    Write("en.dat", Language("ENU", "English", kEnglishForms));
    Write("de.dat", Language("DEU", "Deutsch", kGermanForms, "LangID=\"1031\""));
    Write("noname.dat", "<LanguageResource Id=\"XXX\"/>");
    Write("other.dat", "<Skin/>");
    Write("badid.dat", Language("FRA", "Fran", "", "LangID=\"abc\""));
    // Of five files only en.dat and de.dat count. The one without a name and the one with another
    // root element are passed over silently; only the malformed LangID is reported, hence the
    // single error.
    EXPECT_EQ(LoadAll(), 2);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("LangID"), std::string::npos);

    // With no language selected, a lookup gives an empty text or the caller's default.
    EXPECT_EQ(lx::Translate(u"Hello"), u"");
    EXPECT_EQ(lx::TranslateDef(u"Hello", u"def"), u"def");
    // The display name is not accepted as an id, while the id itself matches in any letter case.
    EXPECT_FALSE(lx::SelectLanguage(u"English"));
    ASSERT_TRUE(lx::SelectLanguage(u"enu"));
    EXPECT_EQ(lx::SkinEngine()->LangID, 1033);
    EXPECT_EQ(lx::Translate(u"Hello"), u"Hello English");
    // A key that is present but empty wins over the default; only a missing key falls back to it.
    EXPECT_EQ(lx::TranslateDef(u"Empty", u"def"), u"");
    EXPECT_EQ(lx::TranslateDef(u"Missing", u"def"), u"def");

    // A language whose file went bad since it was listed leaves the current one.
    Write("de.dat", Language("DEU", "Deutsch", "", "LangID=\"x1031\""));
    // Selecting reads the file again, so an entry that was good when listed can still fail. Text,
    // current item and LangID must all stay English, with no half-made switch.
    EXPECT_FALSE(lx::SelectLanguage(u"DEU"));
    EXPECT_EQ(lx::Translate(u"Hello"), u"Hello English");
    EXPECT_EQ(lx::LanguageMgr()->Current->Id, u"ENU");
    EXPECT_EQ(lx::SkinEngine()->LangID, 1033);
    EXPECT_FALSE(lx::SelectLanguage(u"NOPE"));
    EXPECT_EQ(lx::LanguageMgr()->Current->Id, u"ENU");
}

TEST_F(LanguageTest, AFormIsTranslatedAndALanguageSwitchTranslatesItAgain)
{
    Write("en.dat", Language("ENU", "English", kEnglishForms));
    Write("de.dat", Language("DEU", "Deutsch", kGermanForms, "LangID=\"1031\""));
    ASSERT_EQ(LoadAll(), 2);
    MainForm main;
    // Zero means nothing was translated, and the built-in caption stays.
    EXPECT_EQ(lx::TranslateForm(&main.form), 0);
    EXPECT_EQ(main.form.Caption(), u"Built in");

    ASSERT_TRUE(lx::SelectLanguage(u"ENU"));
    EXPECT_EQ(lx::TranslateForm(&main.form), 1);
    EXPECT_EQ(main.form.Caption(), u"Main window");
    // The form's element names no font, so this one comes from the Default section.
    EXPECT_EQ(main.form.Font()->Name(), u"Verdana");
    EXPECT_EQ(main.form.Font()->Size(), 11);
    EXPECT_EQ(main.memo->Hint(), u"Notes");
    EXPECT_EQ(main.memo->Color(), clRed);
    // The bare line feed in the file becomes a CR LF pair, and the last line is terminated too.
    EXPECT_EQ(main.memo->Lines()->Text(), u"one\r\ntwo\r\n");
    // More elements than columns: the extra one is left over.
    ASSERT_EQ(main.list->Columns()->Count(), 2);
    EXPECT_EQ(main.list->Columns()->Items(1)->DisplayName(), u"Size");

    // The open form follows the switch; its element is found by class and
    // name attribute. "red" is no integer: reported, the colour kept.
    ASSERT_TRUE(lx::SelectLanguage(u"DEU"));
    EXPECT_EQ(main.form.Caption(), u"Hauptfenster");
    EXPECT_EQ(main.memo->Hint(), u"Notizen");
    EXPECT_EQ(main.memo->Color(), clRed);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Color"), std::string::npos);
    EXPECT_TRUE(lx::LanguageMgr()->Current->ByNameAttribute);
}

// A form that translates its memo itself.
class TSelfTranslatingForm : public TForm {
public:
    using TForm::TForm;
    // The class record is built on the first call and shared by every instance. It derives from
    // TForm's record and adds the handler for the translation message.
    static TClass& Class()
    {
        static TClass cls = [] {
            TClass c(u"TSelfTranslatingForm", &TForm::Class());
            OnMessage(c, lx::WM_LANGTRANSLATE, &TSelfTranslatingForm::LangTranslate);
            return c;
        }();
        return cls;
    }
    const TClass& ClassType() const override { return Class(); }
    // WParam carries the object about to be translated. A result of 1 claims it for the form, and
    // 0 lets the normal translation go on.
    void LangTranslate(TMessage& m) { m.Result = reinterpret_cast<TObject*>(m.WParam) == keep ? 1 : 0; }
    TObject* keep = nullptr;
};

TEST_F(LanguageTest, AScrollingControlThatTranslatesAnObjectItselfKeepsItsTexts)
{
    Write("en.dat", Language("ENU", "English", kEnglishForms));
    ASSERT_EQ(LoadAll(), 1);
    ASSERT_TRUE(lx::SelectLanguage(u"ENU"));
    TSelfTranslatingForm form(nullptr);
    form.SetName(u"MainForm");
    auto* memo = new TMemo(&form);
    memo->SetName(u"Memo1");
    memo->SetParent(&form);
    memo->SetHint(u"Own");
    form.keep = memo;
    // Claiming the memo stops only the memo: the form still counts as translated and takes its new
    // caption.
    EXPECT_EQ(lx::TranslateForm(&form), 1);
    EXPECT_EQ(memo->Hint(), u"Own");
    EXPECT_EQ(form.Caption(), u"Main window");
}

class GeneratorTest : public LanguageTest {
protected:
    void SetUp() override
    {
        LanguageTest::SetUp();
        // The form lives only during setup; what remains is its streamed bytes, which the
        // generator reads as a form resource.
        TForm form(nullptr);
        form.SetName(u"AboutBox");
        form.SetCaption(u"About");
        auto* memo = new TMemo(&form);
        memo->SetName(u"Memo1");
        memo->SetParent(&form);
        memo->SetHint(u"Text");
        TMemoryStream stream;
        TWriter(&stream).WriteRootComponent(&form);
        // Registered resources outlast a single test, so they are added once per process. MAINICON
        // holds bytes that are no form, to show that the generator skips such entries.
        static bool registered = false;
        if (!registered) {
            lx::RegisterFormResource(u"TABOUTBOX", stream.Bytes());
            lx::RegisterFormResource(u"MAINICON", {1, 2, 3, 4, 5});
            registered = true;
        }
        char buffer[4096];
        savedDir = getcwd(buffer, sizeof buffer);
    }
    void TearDown() override
    {
        // Without this a later LoadLanguages would still see the generator switch.
        lx::WideSetCommandLine(u"Discwright");
        EXPECT_EQ(chdir(savedDir.c_str()), 0);
        LanguageTest::TearDown();
    }
    testsupport::ScriptedUser user;
    std::string savedDir;
};

TEST_F(GeneratorTest, TheSwitchesWriteTheirFiles)
{
    std::string out = folder.File("lang.dat");
    lx::WideSetCommandLine(W("Discwright /MakeLangRes:" + out));
    // The answer is queued beforehand because the message box opens inside LoadLanguages.
    user.AnswerNextPrompt(u"MessageBox", win32::PromptAnswer{IDOK});
    lx::LoadLanguages(W(folder.File("*.dat")));
    ASSERT_EQ(user.PromptsSeen().size(), 1u);
    EXPECT_EQ(user.PromptsSeen()[0].title, u"Information");
    EXPECT_EQ(user.PromptsSeen()[0].text, u"Make language resource file successfully complete.\r\n" + W(out));
    // The written file is read back through the language class, which proves that it is usable as
    // a language and not merely present.
    lx::TLanguageItem made(W(out));
    ASSERT_TRUE(made.Load());
    lx::IXMLNode form = made.Document->SelectSingleNode(u"/LanguageResource/Forms/AboutBox");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->GetAttribute(u"Caption"), u"About");
    EXPECT_EQ(form->SelectSingleNode(u"Memo1")->GetAttribute(u"Hint"), u"Text");
    EXPECT_FALSE(made.Document->SelectSingleNode(u"/LanguageResource/Forms/MAINICON"));

    // The next switch names no file, so its default MakeForms.xml lands in the working directory.
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    lx::WideSetCommandLine(u"Discwright -makeformres");
    user.AnswerNextPrompt(u"MessageBox", win32::PromptAnswer{IDOK});
    lx::LoadLanguages(W(folder.File("*.dat")));
    // The list of prompts keeps growing, so two means one more than before.
    ASSERT_EQ(user.PromptsSeen().size(), 2u);
    auto forms = lx::LoadXMLDocument(W(folder.File("MakeForms.xml")));
    ASSERT_TRUE(forms);
    // In this mode the element is named by the form's class, where the language file used its
    // name, AboutBox.
    EXPECT_TRUE(forms->SelectSingleNode(u"/LanguageResource/Forms/TForm"));
}

TEST_F(GeneratorTest, AnAbsolutePathIsNoSwitch)
{
    std::string path = folder.File("MakeLangRes.dat");
    Write("MakeLangRes.dat", "x");
    // A path starting with a slash looks like a switch, and the first case even ends in a switch's
    // name. A switch must be followed by nothing, a colon or an equals sign;
    // "/MakeFormRes/sub/file.xml" goes on with a slash and is therefore a path.
    struct Case {
        std::string commandLine;
        bool found;
        bool languageMode;
        std::string fileName;
    } cases[] = {
        {"Discwright " + path, false, false, ""},
        {"Discwright /MakeLangRes", true, true, "MakeNewLang.dat"},
        {"Discwright --MakeFormRes=out.xml", true, false, "out.xml"},
        {"Discwright /makelangres:" + path, true, true, path},
        {"Discwright /MakeFormRes/sub/file.xml", false, false, ""},
    };
    for (const Case& c : cases) {
        lx::WideSetCommandLine(W(c.commandLine));
        bool languageMode = false;
        String fileName;
        EXPECT_EQ(lx::FindResourceSwitch(languageMode, fileName), c.found) << c.commandLine;
        // The outputs are compared only when a switch was found.
        if (c.found) {
            EXPECT_EQ(languageMode, c.languageMode) << c.commandLine;
            EXPECT_EQ(fileName, W(c.fileName)) << c.commandLine;
        }
    }
}

TEST(FillPlaceholder, PutsTheValueAtTheFirstPlaceholderAndNeverFormats)
{
    // The value replaces the first %s, %d or %u and the rest is copied as it is. In "%n%d Vol %s
    // %s" the %n is passed over, %d becomes 7 and both %s remain; "%%" is not reduced to one sign.
    const struct {
        const char16_t* text;
        const char16_t* filled;
    } cases[] = {
        {u"Volume: %s", u"Volume: 7"},
        {u"Volume: %d", u"Volume: 7"},
        {u"Lautst\u00e4rke %u %d", u"Lautst\u00e4rke 7 %d"},
        // Directives that are no placeholder stay as they are.
        {u"%n%d Vol %s %s", u"%n7 Vol %s %s"},
        {u"%s%% %n %x", u"7%% %n %x"},
        {u"%n%s", u"%n7"},
        // Without a placeholder the value follows the text.
        {u"Volume: ", u"Volume: 7"},
        {u"trailing %", u"trailing %7"},
        {u"", u"7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lx::FillPlaceholder(c.text, u"7"), String(c.filled)) << base::Utf16ToUtf8(c.text);
}

TEST(FillPlaceholders, FillsThePlaceholdersInTurnAndNeverReadsAValueAsOne)
{
    // Scanning goes on behind each inserted value: in "%s and %s" the inserted "%d" is skipped and
    // "x" goes to the second %s. Surplus values are dropped, not appended as with a single value,
    // and placeholders without a value stay.
    const struct {
        const char16_t* text;
        std::vector<String> values;
        const char16_t* filled;
    } cases[] = {
        {u"Title %d has %d chapters of %d", {u"3", u"120", u"99"}, u"Title 3 has 120 chapters of 99"},
        // A value holding a placeholder is not filled again.
        {u"%s and %s", {u"%d", u"x"}, u"%d and x"},
        {u"only %d", {u"1", u"2"}, u"only 1"},
        {u"%d of %d", {u"1"}, u"1 of %d"},
        {u"none", {u"1"}, u"none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lx::FillPlaceholders(c.text, c.values), String(c.filled)) << base::Utf16ToUtf8(c.text);
}

} // namespace
