#include <gtest/gtest.h>

#include "LxControls/LxClasses.h"
#include "XmlTestSupport.h"
#include "base/File.h"
#include "testing/TestSupport.h"

using namespace lx;
using namespace lxtest;

namespace {

struct WellFormed {
    const char* input;
    bool preserve;
    const char* tree;
};

TEST(XmlParser, WellFormedDocumentsGiveTheirTrees)
{
    const WellFormed cases[] = {
        {"", true, ""},
        {"<a/><b/>", true, "<a></><b></>"},
        {"text<a/>", true, "T[text]<a></>"},
        {"<a x='1' y=\"2\" x='3'/>", true, "<a x=[1] y=[2] x=[3]></>"},
        {"<a>\n  <b/>\n</a>", true, "<a><b></></>"},
        {"<a> x y </a>", false, "<a>T[x y]</>"},
        {"<a> x y </a>", true, "<a>T[ x y ]</>"},
        {"<a>l1\r\nl2\rl3</a>", true, "<a>T[l1\nl2\nl3]</>"},
        {"<a v='l1\r\nl2'><![CDATA[c\r\nd]]></a>", true, "<a v=[l1\r\nl2]>C[c\r\nd]</>"},
        {"<a>&#65;&#x41;&AMP;&eacute;&lt;&Agrave;&agrave;</a>", true, "<a>T[AA&\xC3\xA9<\xC3\x80\xC3\xA0]</>"},
        {"<a>&#128512;&#x1F600;</a>", true, "<a>T[\xF0\x9F\x98\x80\xF0\x9F\x98\x80]</>"},
        {"<a><![CDATA[x]]y]]]]>z]]></a>", true, "<a>C[x]]y]]]T[z]]>]</>"},
        {"<a><![CDATA[]]]></a>", true, "<a>C[]]</>"},
        {"<!-- a -- b --><a/>", true, "! a !<a></>"},
        {"<?xml version=\"1.0\"?><?pi a \?\? b\?\?><r/>", true, "?xml version=\"1.0\"\?\?pi a \?\? b\?\?<r></>"},
        {"<!DOCTYPE r [<!ENTITY x \"]>\">]><r/>", true, "D[r [<!ENTITY x \"]>\">]]<r></>"},
        {"<a>x<b>y</b>z<!--c--></a>", true, "<a>T[x]<b>T[y]</>T[z]!c!</>"},
    };
    for (const WellFormed& c : cases) {
        auto doc = Parse(c.input, c.preserve);
        EXPECT_EQ(doc->GetParseError()->GetErrorCode(), 0) << c.input << " " << N(doc->GetParseError()->GetReason());
        EXPECT_EQ(Dump(doc.get()), c.tree) << c.input;
    }
}

struct Malformed {
    const char* input;
    int code;
    int line;
    int column;
};

TEST(XmlParser, MalformedDocumentsReportCodeLineAndColumn)
{
    // Columns count every delivered character, so a character read again
    // after a push-back (the first one of a text run) counts twice.
    const Malformed cases[] = {
        {"<a></A>", 67, 1, 7},
        {"<a>\n <b x=1/></a>", 7, 2, 7},
        {"<a b c='1'/>", 4, 1, 6},
        {"<a b='<'/>", 11, 1, 7},
        {"<a/ >", 24, 1, 4},
        {"<a/x>", 15, 1, 4},
        {"<1a/>", 9, 1, 2},
        {"<a$/>", 10, 1, 3},
        {"<a>&#X41;</a>", 19, 1, 7},
        {"<a>&#4x;</a>", 34, 1, 8},
        {"<a>&#xZ;</a>", 35, 1, 8},
        {"<a>&#x110000;</a>", 36, 1, 13},
        {"<a>&#1114112;</a>", 36, 1, 13},
        {"<a>&#xFFFE;</a>", 36, 1, 12},
        {"<a>&bogus;</a>", 91, 1, 11},
        {"<a>&am p;</a>", 18, 1, 8},
        {"<a>& b</a>", 24, 1, 6},
        {"<?xml?><a/>", 10, 1, 6},
        // Cut off: inside markup, an open element, nesting.
        {"<a><b>text", 41, 1, 11},
        {"<a x='1", 54, 1, 7},
        {"<a x", 52, 1, 4},
        {"<a><!-- c", 55, 1, 9},
        {"<a><![CDATA[c]]", 58, 1, 15},
        {"<?pi data", 51, 1, 9},
        {"<!DOCTYPE a [", 56, 1, 13},
        {"<a></a", 53, 1, 6},
        {"<a>&amp", 47, 1, 8},
        {"<", 47, 1, 1},
        {"<!", 56, 1, 2},
    };
    for (const Malformed& c : cases) {
        auto doc = Parse(c.input);
        IXMLParseError err = doc->GetParseError();
        EXPECT_EQ(err->GetErrorCode(), c.code) << c.input;
        EXPECT_EQ(err->GetLine(), c.line) << c.input;
        EXPECT_EQ(err->GetLinePos(), c.column) << c.input;
        EXPECT_EQ(err->GetReason(), XMLErrorMessages[c.code]) << c.input;
    }
}

TEST(XmlParser, ParseErrorKeepsReasonUnformattedAndWhatWasRead)
{
    auto doc = Parse("<root>\n<item>1</ITEM></root>");
    IXMLParseError err = doc->GetParseError();
    EXPECT_EQ(err->GetErrorCode(), 67);
    EXPECT_EQ(err->GetLine(), 2);
    EXPECT_EQ(N(err->GetReason()), "End tag %s does not match the start tag %s.");
    // The line read up to the column, which counts the two pushed-back characters twice.
    EXPECT_EQ(N(err->GetSrcText()), "<item>1</ITEM></");
    // What was read before the error stays in the tree.
    EXPECT_EQ(Dump(doc.get()), "<root><item>T[1]</></>");
}

TEST(XmlParser, NestingBeyondTheLimitIsAnErrorNotACrash)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    auto doc = Parse(deep);
    EXPECT_EQ(doc->GetParseError()->GetErrorCode(), XML_ERR_INTERNAL);

    std::string fine;
    for (int i = 0; i < XMLMaxNesting; ++i) fine += "<a>";
    for (int i = 0; i < XMLMaxNesting; ++i) fine += "</a>";
    EXPECT_EQ(Parse(fine)->GetParseError()->GetErrorCode(), 0);
}

TEST(XmlParser, MalformedCommentStartIsAPlainException)
{
    auto doc = TXMLDocument::Create();
    EXPECT_THROW(doc->LoadXML(u"<a><!-x--></a>"), Exception);
}

// A language or skin file is loaded by path: a named pipe or a folder in its
// place fails at once instead of holding the start until a writer comes.
TEST(XmlParser, LoadReadsRegularFilesOnly)
{
    testsupport::TempFolder folder;
    const std::string file = folder.File("a.xml");
    ASSERT_TRUE(base::WriteFileText(file, "<a><b/></a>"));
    auto doc = TXMLDocument::Create();
    ASSERT_TRUE(doc->Load(U(file)));
    EXPECT_EQ(Dump(doc.get()), "<a><b></></>");

    const std::string pipe = folder.File("pipe.xml");
    ASSERT_TRUE(testsupport::Run({"mkfifo", pipe}));
    for (const std::string& path : {folder.Path(), pipe}) {
        bool refused = false;
        EXPECT_TRUE(testsupport::ReturnsWithoutWriter(pipe, [&] {
            try {
                TXMLDocument::Create()->Load(U(path));
            } catch (const EFOpenError&) {
                refused = true;
            }
        })) << path;
        EXPECT_TRUE(refused) << path;
    }
}

TEST(XmlParser, DecodesByteOrderMarksAndDeclaredEncodings)
{
    auto load = [](const std::string& bytes, int codePage) {
        auto doc = TXMLDocument::Create();
        TAnsiStringStream stream(bytes);
        EXPECT_TRUE(doc->LoadFromStream(stream, codePage));
        return doc->GetDocumentElement()->GetText();
    };
    // UTF-16 LE and BE with marks, UTF-8 with a mark.
    std::string le("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18);
    std::string be("\xFE\xFF\0<\0a\0>\0\xE9\0<\0/\0a\0>", 18);
    EXPECT_EQ(load(le, 65001), u"\u00E9");
    EXPECT_EQ(load(be, 65001), u"\u00E9");
    EXPECT_EQ(load("\xEF\xBB\xBF<a>\xC3\xA9</a>", 1252), u"\u00E9");
    // An 8-bit file that names its code page.
    EXPECT_EQ(load("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\xE9</a>", 65001), u"\u20AC\u00E9");
    EXPECT_EQ(load("<?xml version=\"1.0\" encoding='ISO-8859-5'?><a>\xD0</a>", 65001), u"\u0430");
    // A declaration naming utf-16 in a file without a mark: the rest is UTF-16.
    std::string head = "<?xml version=\"1.0\" encoding=\"utf-16\"?>";
    std::string rest("<\0a\0>\0z\0<\0/\0a\0>\0", 16);
    EXPECT_EQ(load(head + rest, 65001), u"z");
    // A mark wins over the declaration.
    EXPECT_EQ(load("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-16\"?><a>\xC3\xA9</a>", 65001), u"\u00E9");
}

TEST(XmlParser, WhiteSpaceRulesOfTextRuns)
{
    // Between tags white space never forms a node, preserved or not.
    EXPECT_EQ(Dump(Parse("<a>  \n <b/> \r\n </a>", true).get()), "<a><b></></>");
    // Trailing spaces stay only when preserved.
    EXPECT_EQ(Dump(Parse("<a>x  </a>", true).get()), "<a>T[x  ]</>");
    EXPECT_EQ(Dump(Parse("<a>x  </a>", false).get()), "<a>T[x]</>");
    // A text made only of a referenced space is trimmed away when not preserved.
    EXPECT_EQ(Dump(Parse("<a>&#32;</a>", false).get()), "<a></>");
}

} // namespace
