/*
 * Writes XML with the maker, reads it back with the parser and checks text, encoding, indexes and
 * failures on both sides. The writing tests save to a temporary folder and compare the file's text
 * or bytes, or load it again. The parsing tests share a fixture that loads one small document and
 * holds a reference to its title node. Nodes are handed out as raw references, so whoever receives
 * one has to close or release it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/File.h"
#include "base/WString.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"
#include "testing/TestSupport.h"

namespace {

std::u16string Wide(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// The file's text, with a carriage return that the DOM wrote as a character
// reference ("&#13;", which reads back as the same character) shown as itself.
std::string FileText(const std::string& path)
{
    std::string text;
    base::ReadFileText(path, text);
    // The search resumes at the replaced place, so several references in a row are all found.
    for (size_t at = text.find("&#13;"); at != std::string::npos; at = text.find("&#13;", at))
        text.replace(at, 5, "\r");
    return text;
}

// Root with two children: one made by AddNode holding an attribute and a
// nested text element, one text element.
void WriteSample(XMLMake& maker)
{
    // A fatal assertion returns from this helper only, and the calling test carries on.
    IXMLDOMNode* root = maker.AddNode(nullptr, u"Root");
    ASSERT_NE(root, nullptr);
    IXMLDOMNode* chapter = maker.AddNode(root, u"Chapter");
    ASSERT_TRUE(maker.SetAttribute(chapter, u"id", u"7"));
    ASSERT_TRUE(maker.AddTextElement(chapter, u"Label", u"One"));
    // CloseNode takes the pointer's address and sets it to null, so a closed node cannot be used
    // by mistake.
    maker.CloseNode(&chapter);
    EXPECT_EQ(chapter, nullptr);
    ASSERT_TRUE(maker.AddTextElement(root, u"Note", u"x"));
    maker.CloseNode(&root);
}

TEST(XMLMake, IndentedAndFlatText)
{
    testsupport::TempFolder tmp;
    {
        // 0 turns indentation off: the only line break left is the one after the declaration.
        XMLMake flat(0, u"UTF-8");
        WriteSample(flat);
        ASSERT_TRUE(flat.Save(Wide(tmp.File("flat.xml")).c_str()));
    }
    EXPECT_EQ(FileText(tmp.File("flat.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<Root><Chapter id=\"7\"><Label>One</Label></Chapter><Note>x</Note></Root>");
    {
        // 1 indents by one tab per level. An element that holds just text stays on one line, and
        // nothing follows the closing root tag.
        XMLMake indented(1, u"UTF-8");
        WriteSample(indented);
        ASSERT_TRUE(indented.Save(Wide(tmp.File("indented.xml")).c_str()));
    }
    EXPECT_EQ(FileText(tmp.File("indented.xml")), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                                  "<Root>\r\n"
                                                  "\t<Chapter id=\"7\">\r\n"
                                                  "\t\t<Label>One</Label>\r\n"
                                                  "\t</Chapter>\r\n"
                                                  "\t<Note>x</Note>\r\n"
                                                  "</Root>");
}

TEST(XMLMake, DefaultsToARealUtf16File)
{
    testsupport::TempFolder tmp;
    for (const WCHAR* encoding : {static_cast<const WCHAR*>(nullptr), u""}) {
        const std::string path = tmp.File("utf16.xml");
        {
            XMLMake maker(1, encoding);
            IXMLDOMNode* root = maker.AddNode(nullptr, u"Root");
            ASSERT_TRUE(maker.AddTextElement(root, u"Alias", u"Caf\u00e9 \U0001F3AC"));
            maker.CloseNode(&root);
            ASSERT_TRUE(maker.Save(Wide(path).c_str()));
        }
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(base::ReadFileBytes(path, bytes));
        ASSERT_GE(bytes.size(), 4u);
        // FF FE is the byte order mark of little-endian UTF-16, so the file really has the
        // encoding its declaration names.
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xFE);
        std::u16string text;
        // Starts after the two-byte mark and joins the low byte with the high one that follows;
        // the bound keeps an odd last byte from being read as half a pair.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(text.rfind(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", 0), 0u);
        EXPECT_NE(text.find(u"\U0001F3AC"), std::u16string::npos); // a surrogate pair, not an escape

        XMLParse parser;
        ASSERT_TRUE(parser.Load(Wide(path).c_str()));
        std::u16string alias;
        ASSERT_TRUE(parser.GetChildText(nullptr, u"Root/Alias", alias));
        EXPECT_EQ(alias, u"Caf\u00e9 \U0001F3AC");
    }
}

TEST(XMLMake, Utf8RoundTripOutsideTheBasicPlane)
{
    testsupport::TempFolder tmp;
    const std::string path = tmp.File("utf8.xml");
    // The first and last characters lie beyond U+FFFF and take two UTF-16 units each, so the round
    // trip would show a split pair.
    const std::u16string label = u"\U00020BB7\u91CE\u5BB6 \U0001F600";
    {
        XMLMake maker(1, u"UTF-8");
        IXMLDOMNode* root = maker.AddNode(nullptr, u"Root");
        ASSERT_TRUE(maker.SetAttribute(root, u"name", label.c_str()));
        ASSERT_TRUE(maker.AddTextElement(root, u"Label", label.c_str()));
        maker.CloseNode(&root);
        ASSERT_TRUE(maker.Save(Wide(path).c_str()));
        std::u16string xml;
        ASSERT_TRUE(maker.GetXML(xml));
        EXPECT_NE(xml.find(label), std::u16string::npos);
    }
    // These four bytes are U+1F600 in UTF-8; an escaped character reference would not match.
    EXPECT_NE(FileText(path).find("\xF0\x9F\x98\x80"), std::string::npos);

    XMLParse parser;
    ASSERT_TRUE(parser.Load(Wide(path).c_str()));
    IXMLDOMNode* root = parser.FindNode(nullptr, u"Root", 0);
    ASSERT_NE(root, nullptr);
    std::u16string text, value;
    ASSERT_TRUE(parser.GetChildText(root, u"Label", text));
    EXPECT_EQ(text, label);
    ASSERT_TRUE(parser.GetAttribute(root, u"name", value));
    EXPECT_EQ(value, label);
    // FindNode gave the caller a reference, and ReleaseNode gives it back and clears the pointer.
    parser.ReleaseNode(&root);
    EXPECT_EQ(root, nullptr);
}

TEST(XMLMake, NullArgumentsFail)
{
    XMLMake maker(1, nullptr);
    // A null parent fails here, unlike in AddNode, where it means the root of the document.
    EXPECT_FALSE(maker.AddTextElement(nullptr, u"Name", u"x"));
    EXPECT_FALSE(maker.SetAttribute(nullptr, u"a", u"b"));
    EXPECT_FALSE(maker.SetNodeText(nullptr, u"x"));
    IXMLDOMNode* root = maker.AddNode(nullptr, u"Root");
    EXPECT_FALSE(maker.SetNodeText(root, nullptr));
    EXPECT_TRUE(maker.SetNodeText(root, u"text"));
    maker.CloseNode(&root);
    // Closing a null address has to be harmless.
    maker.CloseNode(nullptr);
    EXPECT_FALSE(maker.Save(nullptr));
}

class XMLParseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Other stands between the second and third Chapter, so counting by name and counting by
        // position give different answers.
        ASSERT_TRUE(m_parser.LoadXML(u"<Root><Title a='1' b='2' c='3'><Chapter>c0</Chapter><Chapter>c1</Chapter>"
                                     u"<Other/><Chapter>c2</Chapter></Title></Root>"));
        m_title = m_parser.FindNode(nullptr, u"Root/Title", 0);
        ASSERT_NE(m_title, nullptr);
    }
    void TearDown() override { m_parser.ReleaseNode(&m_title); }

    // Takes over the caller's reference: the node is released here, so pass a fresh FindNode
    // result and do not use it afterwards.
    std::u16string TextOf(IXMLDOMNode* node)
    {
        std::u16string text;
        m_parser.GetNodeText(node, text);
        m_parser.ReleaseNode(&node);
        return text;
    }

    XMLParse m_parser;
    // A reference into the document loaded by SetUp, held until TearDown releases it.
    IXMLDOMNode* m_title = nullptr;
};

TEST_F(XMLParseTest, ZeroBasedIndexesSelectChildren)
{
    EXPECT_EQ(TextOf(m_parser.FindNode(m_title, u"Chapter", 0)), u"c0");
    // Indexes in the path start at 0 too, where standard XPath would start at 1.
    EXPECT_EQ(TextOf(m_parser.FindNode(m_title, u"Chapter[0]", 0)), u"c0");
    EXPECT_EQ(TextOf(m_parser.FindNode(m_title, u"Chapter", 1)), u"c1");
    // The third Chapter has index 2 although it is the fourth child, because only matching names
    // are counted.
    EXPECT_EQ(TextOf(m_parser.FindNode(m_title, u"Chapter", 2)), u"c2");
    EXPECT_EQ(m_parser.FindNode(m_title, u"Chapter", 3), nullptr);
    EXPECT_EQ(m_parser.FindNode(m_title, nullptr, 0), nullptr);

    EXPECT_EQ(m_parser.GetNodeCount(m_title, u"Chapter"), 3);
    // A null name counts the children of every name: three Chapters and Other.
    EXPECT_EQ(m_parser.GetNodeCount(m_title, nullptr), 4);
    EXPECT_EQ(m_parser.GetNodeCount(nullptr, u"Chapter"), 0);
    EXPECT_EQ(m_parser.GetNodeCount(m_title, u"Missing"), 0);

    std::u16string text;
    EXPECT_TRUE(m_parser.GetChildText(nullptr, u"Root/Title/Chapter", text));
    EXPECT_EQ(text, u"c0");
    EXPECT_FALSE(m_parser.GetChildText(m_title, u"Missing", text));
    EXPECT_FALSE(m_parser.GetChildText(m_title, nullptr, text));

    std::u16string name;
    EXPECT_TRUE(m_parser.GetNodeName(m_title, name));
    EXPECT_EQ(name, u"Title");
    EXPECT_FALSE(m_parser.GetNodeName(nullptr, name));
    // The string belongs to the caller, who must free it with SysFreeString. An element's text is
    // that of its descendants joined in order.
    BSTR owned = m_parser.GetNodeTextPtr(m_title);
    EXPECT_EQ(base::View(owned), u"c0c1c2");
    SysFreeString(owned);
    EXPECT_EQ(m_parser.GetNodeTextPtr(nullptr), nullptr);
}

TEST_F(XMLParseTest, AllNodesOfANameInOneWalk)
{
    std::vector<std::u16string> texts;
    // The list holds smart pointers, so unlike with FindNode nothing has to be released by hand.
    for (const auto& node : m_parser.FindNodes(m_title, u"Chapter")) {
        std::u16string text;
        m_parser.GetNodeText(node.Get(), text);
        texts.push_back(text);
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"c0", u"c1", u"c2"}));
    EXPECT_EQ(m_parser.FindNodes(m_title, nullptr).size(), 4u);
    EXPECT_TRUE(m_parser.FindNodes(nullptr, u"Chapter").empty());
    EXPECT_TRUE(m_parser.FindNodes(m_title, u"Missing").empty());

    // A long list comes back whole and in order.
    constexpr int kCount = 50000;
    std::u16string xml = u"<Root>";
    // A Gap after each Chapter makes the walk skip every second child, so 50000 matches come from
    // 100000 children.
    for (int i = 0; i < kCount; ++i) xml += u"<Chapter>" + base::IntToWStr(i) + u"</Chapter><Gap/>";
    xml += u"</Root>";
    XMLParse big;
    ASSERT_TRUE(big.LoadXML(xml.c_str()));
    IXMLDOMNode* root = big.FindNode(nullptr, u"Root", 0);
    ASSERT_NE(root, nullptr);
    const auto chapters = big.FindNodes(root, u"Chapter");
    // Must stop the test on a wrong size, since the loop below indexes up to kCount - 1.
    ASSERT_EQ(chapters.size(), size_t(kCount));
    for (int i : {0, 1, kCount / 2, kCount - 1}) {
        std::u16string text;
        big.GetNodeText(chapters[size_t(i)].Get(), text);
        EXPECT_EQ(text, base::IntToWStr(i));
    }
    big.ReleaseNode(&root);
}

TEST_F(XMLParseTest, AttributesByNameAndPosition)
{
    std::u16string value;
    EXPECT_TRUE(m_parser.GetAttribute(m_title, u"b", value));
    EXPECT_EQ(value, u"2");
    EXPECT_FALSE(m_parser.GetAttribute(m_title, u"z", value));
    EXPECT_FALSE(m_parser.GetAttribute(m_title, nullptr, value));
    EXPECT_EQ(m_parser.GetAttributeCount(m_title), 3);
    EXPECT_EQ(m_parser.GetAttributeCount(nullptr), 0);

    std::u16string name;
    // Positions start at 0 and follow the order in the text, so 2 is the third attribute.
    ASSERT_TRUE(m_parser.GetAttributeAt(m_title, 2, name, value));
    EXPECT_EQ(name, u"c");
    EXPECT_EQ(value, u"3");
    // Both strings get a known value first, to prove that a position past the end leaves them as
    // they were.
    name = u"kept";
    value = u"kept";
    EXPECT_FALSE(m_parser.GetAttributeAt(m_title, 3, name, value));
    EXPECT_EQ(name, u"kept");
    EXPECT_EQ(value, u"kept");
    EXPECT_FALSE(m_parser.GetAttributeAt(nullptr, 0, name, value));
}

TEST_F(XMLParseTest, FailedAndNullLoadsDropTheDocument)
{
    std::u16string text;
    // A load that fails at once still drops the document from SetUp, so Root is no longer found.
    EXPECT_FALSE(m_parser.Load(nullptr));
    EXPECT_FALSE(m_parser.GetChildText(nullptr, u"Root", text));
    EXPECT_EQ(m_parser.FindNode(nullptr, u"Root", 0), nullptr);

    // A good document goes in first, so the check after the broken one shows that the old content
    // is gone and not just that nothing was loaded.
    ASSERT_TRUE(m_parser.LoadXML(u"<Root><A>1</A></Root>"));
    EXPECT_FALSE(m_parser.LoadXML(u"<Root><A>1</Root>"));
    EXPECT_FALSE(m_parser.GetChildText(nullptr, u"Root/A", text));

    testsupport::TempFolder tmp;
    EXPECT_FALSE(m_parser.Load(Wide(tmp.File("missing.xml")).c_str()));
    // This file exists and starts well but ends inside an element, unlike the missing one before
    // it.
    ASSERT_TRUE(base::WriteFileText(tmp.File("cut.xml"), "<?xml version=\"1.0\"?><Root><A>"));
    EXPECT_FALSE(m_parser.Load(Wide(tmp.File("cut.xml")).c_str()));
    // m_title still refers to a node of the first document, yet with no document loaded the parser
    // counts nothing under it.
    EXPECT_EQ(m_parser.GetNodeCount(m_title, u"Chapter"), 0);
}

} // namespace
