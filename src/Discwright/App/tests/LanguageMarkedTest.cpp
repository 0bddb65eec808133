// Every text the program's forms show comes from the language file: with a
// language whose every text is marked ("«Open»"), every form of the program,
// made as the program makes it, shows no caption, hint, list item or column
// title without the mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "App/Startup.h"
#include "Burn/BurnPreSet.h"
#include "LanguageTexts.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxXmlForms.h"
#include "LxControls/LxEdits.h"
#include "ProgramEnvironment.h"
#include "ScriptedUser.h"
#include "base/WString.h"

namespace fs = std::filesystem;

namespace {

using apptest::N;
using lx::IXMLNode;
using lx::String;

constexpr char16_t kOpen = u'\u00AB', kClose = u'\u00BB';

String Marked(const String& text)
{
    return text.empty() ? text : String(1, kOpen) + text + String(1, kClose);
}

// Every line of a list marked on its own.
String MarkedLines(const String& text)
{
    String out;
    size_t start = 0;
    for (size_t end = text.find(u'\n'); start <= text.size(); end = text.find(u'\n', start)) {
        if (end == String::npos) end = text.size();
        out += Marked(text.substr(start, end - start));
        if (end == text.size()) break;
        out += u'\n';
        start = end + 1;
    }
    return out;
}

void MarkElement(const IXMLNode& element)
{
    const auto attributes = element->GetAttributes();
    for (int i = 0; attributes && i < attributes->GetLength(); ++i) {
        const IXMLNode attribute = attributes->GetItem(i);
        if (attribute->GetNodeName() != u"name") attribute->SetNodeValue(Marked(attribute->GetNodeValue()));
    }
    const std::vector<IXMLNode> children = lx::ChildElements(element);
    if (children.empty() && !element->GetText().empty()) element->SetText(MarkedLines(element->GetText()));
    for (const IXMLNode& child : children) MarkElement(child);
}

// English.dat with every text marked, as the language "TST".
void WriteMarkedLanguage(const fs::path& file)
{
    auto document = lx::LoadXMLDocument(base::Utf8ToUtf16((fs::path(DW_LANGUAGE_FOLDER) / "English.dat").string()));
    ASSERT_TRUE(document);
    const IXMLNode root = document->GetDocumentElement();
    root->SetAttribute(u"Id", u"TST");
    root->SetAttribute(u"name", u"Marked");
    for (const char16_t* part : {u"Strings", u"Forms"})
        for (const IXMLNode& child : lx::ChildElements(root->SelectSingleNode(part))) MarkElement(child);
    ASSERT_TRUE(lx::SaveXMLDocument(document.get(), base::Utf8ToUtf16(file.string())));
}

// In a full form description a component is an element with a Name.
std::string ComponentName(const IXMLNode& element)
{
    return N(element->GetAttribute(u"Name"));
}

// A text is marked when every line of it begins inside a mark (a text made
// of a marked text and a value, such as "«Volume: 85%»", counts).
bool IsMarked(const String& text)
{
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u'\n', start);
        const String line = text.substr(start, end == String::npos ? String::npos : end - start);
        if (apptest::HasLetter(line) && line.find(kOpen) == String::npos) return false;
        if (end == String::npos) return true;
        start = end + 1;
    }
}

class MarkedLanguage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_environment = new apptest::ProgramEnvironment();
        const fs::path folder = s_environment->Root() / "Languages";
        fs::create_directories(folder);
        WriteMarkedLanguage(folder / "Marked.dat");
        app::SetUpSettings();
        app::LoadSkins();
        s_loaded = lx::LoadLanguages(base::Utf8ToUtf16((folder / "*.dat").string())) == 1 && lx::SelectLanguage(u"TST");
    }
    static void TearDownTestSuite()
    {
        delete s_environment;
        s_environment = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_loaded); }
    static apptest::ProgramEnvironment* s_environment;
    static bool s_loaded;
};

apptest::ProgramEnvironment* MarkedLanguage::s_environment = nullptr;
bool MarkedLanguage::s_loaded = false;

TEST_F(MarkedLanguage, EveryFormOfTheProgramShowsOnlyTextsOfTheLanguageFile)
{
    // The generator makes every form of the program, as the program makes it.
    app::RegisterFormResources();
    const fs::path made = s_environment->Root() / "Forms.xml";
    ASSERT_TRUE(lx::MakeLanguageResource(base::Utf8ToUtf16(made.string()), false));
    auto document = lx::LoadXMLDocument(base::Utf8ToUtf16(made.string()));
    ASSERT_TRUE(document);
    std::map<std::string, String> shown;
    for (const IXMLNode& form : lx::ChildElements(document->GetDocumentElement()->SelectSingleNode(u"Forms"))) {
        const std::string name = ComponentName(form);
        apptest::VisitFormTexts(name, form, "", ComponentName, [&](const std::string& place, const String& text) {
            shown[place] = text;
            EXPECT_TRUE(IsMarked(text)) << place << " shows \"" << N(text) << "\", which is not from the language file";
        });
    }
    // The forms were made in the marked language: texts of keys and of form entries alike.
    EXPECT_EQ(shown["FrmSettings@Caption"], u"\u00ABOptions\u00BB");
    EXPECT_EQ(shown["FrmBurn/lblStep@Caption"], u"\u00ABStep:\u00BB");
    EXPECT_EQ(shown["DVDFrmMain/btnSource@Caption"], u"\u00AB&1. Sources\u00BB");
}

// A value the program fills in for a person is in the language too.
TEST_F(MarkedLanguage, AFirstBurnNamesTheDiscInTheLanguage)
{
    burn::TNoBurnProject project;
    std::unique_ptr<vcl::TCustomForm> page(burn::AsForm(burn::CreateBurnPreSet(nullptr, project)));
    burn::ShowBurnPreSet(burn::BurnPreSetOf(page.get()));
    page->Show();
    testsupport::ScriptedUser user;
    user.WaitIdle();
    EXPECT_EQ(user.ControlAs<lx::TLxEdit>(*page, u"EdtVolLabel").Text(), u"\u00ABMy DVD\u00BB");
}

} // namespace
