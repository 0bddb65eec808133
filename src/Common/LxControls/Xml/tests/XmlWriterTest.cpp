/*
 * Checks how a document tree is turned back into bytes: escaping, empty-element forms,
 * indentation, encoding and replacement of earlier stream content. Most cases build or parse a
 * small tree, write it to a memory stream through Saved and compare exact bytes, marks included.
 * The last case goes through real files and compares tree dumps from before and after.
 */
#include <gtest/gtest.h>

#include "LxControls/LxClasses.h"
#include "XmlTestSupport.h"
#include "base/File.h"
#include "testing/TestSupport.h"

using namespace lx;
using namespace lxtest;

namespace {

// Returns the raw bytes, not decoded text, so byte order marks and code page output are visible to
// the comparisons.
std::string Saved(TXMLDocument* doc, BYTE format, int codePage = 65001)
{
    TMemoryStream memory;
    doc->SaveToStream(memory, format, codePage);
    return std::string(memory.Bytes().begin(), memory.Bytes().end());
}

TEST(XmlWriter, EscapesText)
{
    // With false as the second argument the apostrophe stays as it is; with true it becomes
    // &apos;.
    EXPECT_EQ(EscapeXMLText(u"a\"&'<>b", false), u"a&quot;&amp;'&lt;&gt;b");
    EXPECT_EQ(EscapeXMLText(u"'", true), u"&apos;");
    // A carriage return and line feed pair counts as one break and gives a single &#10;.
    EXPECT_EQ(EscapeXMLText(u"a\r\nb", true), u"a&#10;b");
    // Two line feeds stay two, so the value reads back the same.
    EXPECT_EQ(EscapeXMLText(u"a\n\nb", true), u"a&#10;&#10;b");
    EXPECT_EQ(EscapeXMLText(u"a\tb", true), u"a&#9;b");
}

TEST(XmlWriter, EmptyElementFormsPerOutputFormat)
{
    auto doc = TXMLDocument::CreateWithRoot(u"r");
    EXPECT_EQ(Saved(doc.get(), 0), "\xEF\xBB\xBF<r/>");
    EXPECT_EQ(Saved(doc.get(), 1), "\xEF\xBB\xBF<r/>");
    // Format 2 puts a space before the slash; formats 0 and 1 do not.
    EXPECT_EQ(Saved(doc.get(), 2), "\xEF\xBB\xBF<r />");
    auto blank = Parse("<r>   x   </r>", false);
    // The blank value is set after parsing, so it is the writer that treats the white-space text
    // as no content and picks the short form.
    blank->GetDocumentElement()->GetFirstChild()->SetNodeValue(u"   ");
    EXPECT_EQ(Saved(blank.get(), 0), "\xEF\xBB\xBF<r/>");
}

TEST(XmlWriter, IndentedLayout)
{
    auto doc = Parse("<?xml version=\"1.0\" encoding=\"utf-8\"?><a><b><c>t</c></b><e><f/></e></a>");
    // Elements holding only text stay on one line, nested ones indent by two spaces per level, and
    // no line break follows the root's end tag.
    EXPECT_EQ(Saved(doc.get(), 2), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                   "<a>\r\n"
                                   "  <b>\r\n"
                                   "    <c>t</c>\r\n"
                                   "  </b>\r\n"
                                   "  <e>\r\n"
                                   "    <f />\r\n"
                                   "  </e>\r\n"
                                   "</a>");
}

TEST(XmlWriter, TextCommentsAttributesAndCData)
{
    auto doc = TXMLDocument::CreateWithRoot(u"r");
    IXMLNode r = doc->GetDocumentElement();
    r->SetAttribute(u"v", u"it's\n\nx");
    r->AppendChild(IXMLNode(doc->CreateTextNode(u"l1\nl2 'q'")));
    r->AppendChild(IXMLNode(doc->CreateComment(u"c1\nc2")));
    r->AppendChild(IXMLNode(doc->CreateCDATASection(u"a]]b<")));
    // Line feeds become &#10; in text and attributes, but a comment cannot hold references, so its
    // break is written as a real line end. CDATA content goes out unescaped.
    EXPECT_EQ(r->GetXML(), u"<r v=\"it's&#10;&#10;x\">l1&#10;l2 &apos;q&apos;<!--c1\r\nc2--><![CDATA[a]]b<]]></r>");
}

TEST(XmlWriter, EncodingFollowsTheDeclaration)
{
    auto doc = XMLDocumentFromText(u"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\u00E9\u20AC</r>");
    // The declared encoding wins over the 65001 passed by Saved: one byte per character and no
    // mark.
    EXPECT_EQ(Saved(doc.get(), 0), "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\xE9\x80</r>");
    doc->SetEncoding(u"UTF-16");
    std::string utf16 = Saved(doc.get(), 0);
    ASSERT_GE(utf16.size(), 4u);
    // UTF-16 output starts with the little-endian mark FF FE, then "<" as the bytes 3C 00.
    EXPECT_EQ(utf16.substr(0, 4), std::string("\xFF\xFE<\0", 4));
}

TEST(XmlWriter, SaveReplacesWhatTheStreamHeld)
{
    auto doc = TXMLDocument::CreateWithRoot(u"r");
    TMemoryStream memory;
    std::string junk(100, 'x');
    memory.Write(junk.data(), 100);
    // The output is far shorter than the 100 bytes of junk, so leftovers would show if the stream
    // were not cut to the new size.
    doc->SaveToStream(memory, 0, 65001);
    EXPECT_EQ(std::string(memory.Bytes().begin(), memory.Bytes().end()), "\xEF\xBB\xBF<r/>");
}

TEST(XmlWriter, SavedFilesLoadBackTheSame)
{
    testsupport::TempFolder folder;
    String path = U(folder.File("doc.xml"));
    auto doc = Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"x&#10;&#10;y\"><t>  lead and trail  </t>"
                     "<m>one\ntwo</m><c><![CDATA[x]]y]]></c><!--note--></r>");
    // The sample gathers values that are easily lost on the way: doubled line feeds in an
    // attribute, outer spaces, a line break in text and "]]" inside CDATA.
    std::string before = Dump(doc.get());
    ASSERT_TRUE(SaveXMLDocument(doc.get(), path));
    auto loaded = LoadXMLDocument(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetParseError()->GetErrorCode(), 0);
    EXPECT_EQ(Dump(loaded.get()), before);

    // A file that cannot be made raises the file stream's error.
    EXPECT_THROW(doc->Save(U(folder.File("missing/dir/doc.xml")), 2, 65001), EFCreateError);
    std::string notXml = folder.File("bad.xml");
    base::WriteFileText(notXml, "<r><unclosed></r>");
    auto bad = LoadXMLDocument(U(notXml));
    ASSERT_TRUE(bad);
    // The file opens, so a document comes back, and the mismatched end tag is reported as error 67
    // along with the file's path.
    EXPECT_EQ(bad->GetParseError()->GetErrorCode(), 67);
    EXPECT_EQ(bad->GetParseError()->GetURL(), U(notXml));
}

} // namespace
