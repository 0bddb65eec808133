// The language files the program ships: each one a language file with one
// value per key, and every translation holding exactly the texts of the
// English file (its keys, forms, components and translated properties) with
// the same placeholders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "LxControls/LxLanguage.h"
#include "LxControls/LxXmlForms.h"
#include "base/WString.h"

namespace {

namespace fs = std::filesystem;
using lx::IXMLNode;
using lx::String;

// Narrow UTF-8 strings serve as map keys and print readably in the failure messages.
std::string N(const String& s)
{
    return base::Utf16ToUtf8(s);
}

// Every text of a language file by its place: "Strings/Key" or
// "Forms/Form/Component@Caption", "Forms/Form/Component/Items" for a list.
// Names that appear twice at one place are listed in `duplicates`.
struct Texts {
    std::map<std::string, String> byPlace;
    std::vector<std::string> duplicates;
};

// Walks the tree depth first and builds the place from the names on the way down. A repeated place
// is noted in duplicates, and the later value replaces the earlier one in byPlace.
void Collect(const IXMLNode& element, const std::string& place, Texts& texts)
{
    const auto attributes = element->GetAttributes();
    for (int i = 0; attributes && i < attributes->GetLength(); ++i) {
        const IXMLNode attribute = attributes->GetItem(i);
        // Attributes count as texts only below Forms, so the attributes of a string entry are not
        // taken for translations.
        if (place.rfind("Forms/", 0) == 0)
            texts.byPlace[place + "@" + N(attribute->GetNodeName())] = attribute->GetNodeValue();
    }
    const std::vector<IXMLNode> children = lx::ChildElements(element);
    // An element without children is a text, even an empty one. A bare section such as "Strings"
    // has no slash in its place and is not recorded as a text when it is empty.
    if (children.empty() && place.find('/') != std::string::npos) {
        texts.byPlace[place] = element->GetText();
        return;
    }
    // One set per parent, so a name may come back under another element without being a duplicate.
    std::set<std::string> seen;
    for (const IXMLNode& child : children) {
        std::string name = N(child->GetNodeName());
        // Siblings with the same tag are told apart by their name attribute: a Form named Main
        // becomes "Form[Main]".
        if (const String byName = child->GetAttribute(u"name"); !byName.empty()) name += "[" + N(byName) + "]";
        if (!seen.insert(name).second) texts.duplicates.push_back(place + "/" + name);
        Collect(child, place.empty() ? name : place + "/" + name, texts);
    }
}

// Problems are recorded without stopping the test; a document that does not load gives empty
// Texts.
Texts TextsOf(const fs::path& file)
{
    Texts texts;
    auto document = lx::LoadXMLDocument(base::Utf8ToUtf16(file.string()));
    EXPECT_TRUE(document) << file;
    if (!document) return texts;
    const IXMLNode root = document->GetDocumentElement();
    EXPECT_EQ(N(root->GetNodeName()), "LanguageResource") << file;
    EXPECT_FALSE(root->GetAttribute(u"name").empty()) << file;
    for (const char16_t* part : {u"Strings", u"Forms"}) {
        const IXMLNode node = root->SelectSingleNode(part);
        EXPECT_TRUE(node) << file << " has no " << N(part);
        if (node) Collect(node, N(part), texts);
    }
    return texts;
}

// The placeholders of a text in order ("%s", "%d"), the rest of it left out.
std::string Placeholders(const String& text)
{
    std::string out;
    // Steps over two characters at a time, so "%%" is skipped as a pair: "100%% of %s" gives "%s",
    // and "%%s" gives nothing. A single % at the very end stops the search.
    for (size_t at = text.find(u'%'); at != String::npos && at + 1 < text.size(); at = text.find(u'%', at + 2)) {
        const char16_t kind = text[at + 1];
        if (kind == u's' || kind == u'd' || kind == u'u' || kind == u'i') out += {'%', static_cast<char>(kind)};
    }
    return out;
}

std::vector<fs::path> ShippedFiles()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(DW_LANGUAGE_FOLDER))
        if (entry.path().extension() == ".dat") files.push_back(entry.path());
    // A directory is listed in no fixed order; sorting keeps the failures in the same order from
    // run to run.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ShippedLanguages, EachKeyHasOneValue)
{
    for (const fs::path& file : ShippedFiles()) {
        const Texts texts = TextsOf(file);
        EXPECT_TRUE(texts.duplicates.empty()) << file.filename() << ": " << ::testing::PrintToString(texts.duplicates);
    }
}

TEST(ShippedLanguages, EveryTranslationHasTheEnglishTextsAndTheirPlaceholders)
{
    const Texts english = TextsOf(fs::path(DW_LANGUAGE_FOLDER) / "English.dat");
    // With no English texts the comparison loop would have nothing to check and pass.
    ASSERT_FALSE(english.byPlace.empty());
    std::set<std::string> ids;
    // English.dat goes through the loop as well, which is how its id gets into the set.
    for (const fs::path& file : ShippedFiles()) {
        lx::TLanguageItem item(base::Utf8ToUtf16(file.string()));
        ASSERT_TRUE(item.IsValid()) << file;
        // Ids are compared in upper case, so two that differ only in case count as repeated.
        EXPECT_TRUE(ids.insert(N(base::ToUpper(item.Id))).second) << file << " repeats the id " << N(item.Id);
        const Texts texts = TextsOf(file);
        for (const auto& [place, text] : english.byPlace) {
            const auto found = texts.byPlace.find(place);
            if (found == texts.byPlace.end()) {
                // Reports and goes on, so one run names all missing texts.
                ADD_FAILURE() << file.filename() << " lacks " << place;
                continue;
            }
            EXPECT_EQ(Placeholders(found->second), Placeholders(text)) << file.filename() << " " << place;
            // A text left blank in a translation fails unless the English one is blank too.
            EXPECT_EQ(found->second.empty(), text.empty()) << file.filename() << " " << place;
        }
        // The opposite direction: places that only the translation has.
        for (const auto& entry : texts.byPlace)
            EXPECT_TRUE(english.byPlace.count(entry.first))
                << file.filename() << " has " << entry.first << ", which English.dat has not";
    }
    // The set is exact, so adding or dropping a language file means changing this line.
    EXPECT_EQ(ids, (std::set<std::string>{"DEU", "ENU", "ESP", "FRA"}));
}

} // namespace
