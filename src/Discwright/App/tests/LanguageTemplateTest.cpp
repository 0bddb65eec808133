// The program's own template of a language file (the switch MakeLangRes)
// against the English file it ships: every text of every form that the
// program makes is in English.dat, and English.dat names no form, component
// or text that the program no longer has.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <map>
#include <set>
#include <string>

#include "App/Startup.h"
#include "LanguageTexts.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxXmlForms.h"
#include "LxControls/WideFileUtils.h"
#include "ProgramEnvironment.h"
#include "ScriptedUser.h"
#include "Shell/AboutBox.h"
#include "base/WString.h"

namespace fs = std::filesystem;

namespace {

using apptest::N;
using lx::IXMLNode;
using lx::String;

// A language file names components by element (in language mode).
std::string ElementName(const IXMLNode& element)
{
    return N(element->GetNodeName());
}

void CollectForm(const std::string& form, const IXMLNode& element, std::set<std::string>& places)
{
    apptest::VisitFormTexts(form, element, "", ElementName,
                            [&](const std::string& place, const String&) { places.insert(place); });
}

std::set<std::string> FormTexts(const fs::path& file)
{
    std::set<std::string> places;
    auto document = lx::LoadXMLDocument(base::Utf8ToUtf16(file.string()));
    EXPECT_TRUE(document) << file;
    if (!document) return places;
    const IXMLNode forms = document->GetDocumentElement()->SelectSingleNode(u"Forms");
    EXPECT_TRUE(forms) << file << " has no forms";
    for (const IXMLNode& form : lx::ChildElements(forms)) {
        const std::string name = N(form->GetNodeName());
        places.insert(name);
        CollectForm(name, form, places);
    }
    return places;
}

std::set<std::string> StringKeys(const fs::path& file)
{
    std::set<std::string> keys;
    auto document = lx::LoadXMLDocument(base::Utf8ToUtf16(file.string()));
    const IXMLNode strings = document ? document->GetDocumentElement()->SelectSingleNode(u"Strings") : IXMLNode();
    for (const IXMLNode& key : lx::ChildElements(strings)) keys.insert(N(key->GetNodeName()));
    return keys;
}

class LanguageTemplate : public ::testing::Test {
protected:
    // The program writes its template once, as a person starts it with the switch.
    static void SetUpTestSuite()
    {
        s_environment = new apptest::ProgramEnvironment();
        s_template = s_environment->Root() / "Template.dat";
        lx::WideSetCommandLine(
            base::Utf8ToUtf16(std::string("\"") + DW_PROGRAM + "\" /MakeLangRes:" + s_template.string()));
        testsupport::ScriptedUser user;
        user.AnswerNextPrompt(u"MessageBox", win32::PromptAnswer{IDOK});
        app::RegisterFormResources();
        app::RunStartupHook();
        s_ended = lx::ResourceFileWritten();
        s_prompts = user.PromptsSeen().size();
    }
    static void TearDownTestSuite()
    {
        delete s_environment;
        s_environment = nullptr;
    }
    static apptest::ProgramEnvironment* s_environment;
    static fs::path s_template;
    static bool s_ended;
    static size_t s_prompts;
};

apptest::ProgramEnvironment* LanguageTemplate::s_environment = nullptr;
fs::path LanguageTemplate::s_template;
bool LanguageTemplate::s_ended = false;
size_t LanguageTemplate::s_prompts = 0;

TEST_F(LanguageTemplate, TheSwitchWritesTheTemplateAndEndsTheProgram)
{
    EXPECT_TRUE(fs::exists(s_template));
    EXPECT_TRUE(s_ended);
    EXPECT_EQ(s_prompts, 1u);
    EXPECT_FALSE(shell::SplashForm());
}

TEST_F(LanguageTemplate, EnglishDatHoldsEveryTextOfEveryFormAndNoOther)
{
    const std::set<std::string> made = FormTexts(s_template);
    const std::set<std::string> shipped = FormTexts(fs::path(DW_LANGUAGE_FOLDER) / "English.dat");
    // Every form of the program is in the template, each with its texts.
    for (const char* form : {"DVDFrmMain", "FrmMediaSrc", "FrmMenuStep", "FrmBurnPreSet", "FrmSettings",
                             "VideoEditForm", "FrmEditPhoto", "FrmEditChapter", "FrmCustomizeMenu", "FrmBurn"})
        EXPECT_TRUE(made.count(form)) << "the template lacks the form " << form;
    for (const std::string& place : made) EXPECT_TRUE(shipped.count(place)) << "English.dat lacks " << place;
    for (const std::string& place : shipped)
        EXPECT_TRUE(made.count(place)) << "English.dat has " << place << ", which no form of the program has";
}

TEST_F(LanguageTemplate, TheTemplateCarriesTheMessageTexts)
{
    const std::set<std::string> keys = StringKeys(fs::path(DW_LANGUAGE_FOLDER) / "English.dat");
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(StringKeys(s_template), keys);
}

// The keys the program's code asks the language for by name.
std::set<std::string> KeysAskedFor(const fs::path& sources)
{
    static const std::regex call(R"(lx::Translate(?:Def)?\(\s*u"([A-Za-z_][A-Za-z0-9_]*)\")");
    std::set<std::string> keys;
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) keys.insert((*it)[1]);
    }
    return keys;
}

TEST_F(LanguageTemplate, EveryKeyTheProgramAsksForIsInEnglishDat)
{
    const std::set<std::string> shipped = StringKeys(fs::path(DW_LANGUAGE_FOLDER) / "English.dat");
    // The import filter lists the formats the media source manager reads, made at run time.
    const std::set<std::string> madeByTheProgram{"VF_VideoFilter"};
    const std::set<std::string> asked = KeysAskedFor(fs::path(DW_LANGUAGE_FOLDER) / "../../src/Discwright");
    ASSERT_GT(asked.size(), 50u);
    for (const std::string& key : asked)
        EXPECT_TRUE(shipped.count(key) || madeByTheProgram.count(key)) << "English.dat lacks the key " << key;
}

} // namespace
