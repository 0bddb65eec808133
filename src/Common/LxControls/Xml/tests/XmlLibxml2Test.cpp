// Documents written here read the same in libxml2, and libxml2's output of
// a document reads the same here.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "LxControls/LxClasses.h"
#include "XmlTestSupport.h"
#include "base/File.h"
#include "base/Process.h"
#include "testing/TestSupport.h"

using namespace lx;
using namespace lxtest;

namespace {

// Tests for the four white-space characters of XML. Null or empty content counts as blank.
bool BlankText(const xmlNode* n)
{
    for (const xmlChar* p = n->content; p && *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
    return true;
}

// The same compact form as lxtest::Dump; white-space-only text between
// tags is left out, as this parser never makes a node of it.
std::string DumpLibxml(const xmlNode* first)
{
    // Walks the sibling chain and recurses into children, so one call on the first top-level node
    // covers the whole document.
    std::string out;
    for (const xmlNode* n = first; n; n = n->next) {
        // content may be null, and building a std::string from a null pointer is undefined, so an
        // empty string takes its place.
        const char* content = reinterpret_cast<const char*>(n->content ? n->content : BAD_CAST "");
        switch (n->type) {
        case XML_ELEMENT_NODE:
            out += "<" + std::string(reinterpret_cast<const char*>(n->name));
            for (const xmlAttr* a = n->properties; a; a = a->next) {
                // The last argument asks for entity references to be replaced by their text. The
                // result is a new allocation that has to be released with xmlFree, and may be null
                // for an empty value.
                xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
                out += " " + std::string(reinterpret_cast<const char*>(a->name)) + "=[" +
                       std::string(v ? reinterpret_cast<const char*>(v) : "") + "]";
                xmlFree(v);
            }
            out += ">" + DumpLibxml(n->children) + "</>";
            break;
        case XML_TEXT_NODE:
            if (!BlankText(n)) out += "T[" + std::string(content) + "]";
            break;
        case XML_CDATA_SECTION_NODE: out += "C[" + std::string(content) + "]"; break;
        case XML_COMMENT_NODE: out += "!" + std::string(content) + "!"; break;
        case XML_PI_NODE: out += "?" + std::string(reinterpret_cast<const char*>(n->name)) + " " + content + "?"; break;
        default: break;
        }
    }
    return out;
}

std::string DumpOursWithoutDeclaration(TXMLDocument* doc)
{
    std::string dump = Dump(doc);
    // libxml2 keeps the declaration as document properties and not as a node, so the leading "?xml
    // ...?" entry has to go before the dumps can match. The search starts at 5, behind "?xml ",
    // and so finds the closing question mark.
    if (dump.rfind("?xml ", 0) == 0) dump.erase(0, dump.find('?', 5) + 1);
    return dump;
}

// Owns the parsed tree and frees it once, so it must not be copied. doc is null when parsing
// fails; tests have to check it before use, while xmlFreeDoc accepts null.
struct Libxml2Doc {
    explicit Libxml2Doc(const std::string& bytes)
        : doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET))
    {
    }
    ~Libxml2Doc() { xmlFreeDoc(doc); }
    xmlDoc* doc;
};

// Together these cover escaped characters, a character beyond U+FFFF, CDATA containing "]]", a
// single-byte encoding and nested elements. The line feeds and tabs written as references in
// attributes matter most: written back as raw characters, they would be normalised to spaces by
// the next parser.
const char* const Sources[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Skin name=\"Default &amp; more\" note=\"two&#10;&#10;lines 'q' &quot;d&quot;\">"
    "<Item id=\"1\"><Part>caf\xC3\xA9 &lt;&gt; &amp; \xF0\x9F\x98\x80</Part><Empty/></Item>"
    "<Item id=\"2\"><![CDATA[raw <b> & ]] text]]></Item>"
    "<!-- a comment -->"
    "<?target some data?>"
    "<List><E a=\"1\"/><E a=\"2\">x</E></List>"
    "</Skin>",
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><t>\xE9t\xE9 \x80</t></r>",
    "<r><deep><deeper><deepest v=\"1\">end \xE2\x82\xAC</deepest></deeper></deep></r>",
    "<r tabs=\"a&#9;b&#9;&#9;c\"><t>x\ty</t></r>",
};

TEST(XmlLibxml2, WrittenDocumentsReadTheSameInLibxml2)
{
    testsupport::TempFolder folder;
    const bool haveXmllint = !base::FindProgram("xmllint").empty();
    // Numbers the files across all the loops, so that no document overwrites another.
    int n = 0;
    for (const char* source : Sources)
        for (bool utf16 : {false, true}) {
            auto doc = Parse(source);
            ASSERT_EQ(doc->GetParseError()->GetErrorCode(), 0) << source;
            if (utf16) doc->SetEncoding(u"UTF-16");
            // Taken once per encoding, before any saving, so all three formats are compared with
            // the same expected content.
            const std::string ours = DumpOursWithoutDeclaration(doc.get());
            for (BYTE format : {BYTE(0), BYTE(1), BYTE(2)}) {
                TMemoryStream memory;
                doc->SaveToStream(memory, format, 65001);
                std::string bytes(memory.Bytes().begin(), memory.Bytes().end());
                Libxml2Doc theirs(bytes);
                ASSERT_TRUE(theirs.doc) << source;
                // The parent of the root element is the document, so its children also include
                // comments or processing instructions that stand outside the root.
                EXPECT_EQ(DumpLibxml(xmlDocGetRootElement(theirs.doc)->parent->children), ours)
                    << "format " << int(format) << ": " << source;
                // The external check runs only where xmllint is installed; the comparison above
                // does not depend on it.
                if (haveXmllint) {
                    std::string file = folder.File("w" + std::to_string(n++) + ".xml");
                    base::WriteFileBytes(file, bytes.data(), bytes.size());
                    EXPECT_TRUE(testsupport::Run({"xmllint", "--noout", file})) << source;
                }
            }
        }
}

TEST(XmlLibxml2, Libxml2OutputReadsTheSameHere)
{
    for (const char* source : Sources) {
        std::string bytes(source);
        Libxml2Doc theirs(bytes);
        ASSERT_TRUE(theirs.doc) << source;
        // ISO-8859-1 cannot hold the euro sign or the emoji, so libxml2 writes them as numeric
        // references, which have to read back as the same characters.
        for (const char* encoding : {"UTF-8", "UTF-16", "ISO-8859-1"}) {
            // Format 1 lets libxml2 indent; the added white space between tags appears in neither
            // dump, so both formats must compare equal.
            for (int format : {0, 1}) {
                xmlChar* out = nullptr;
                int size = 0;
                xmlDocDumpFormatMemoryEnc(theirs.doc, &out, &size, encoding, format);
                ASSERT_TRUE(out);
                // The explicit size is needed because UTF-16 output contains zero bytes. Copying
                // first allows the buffer to be freed before an assertion can leave the test.
                std::string dumped(reinterpret_cast<const char*>(out), static_cast<size_t>(size));
                xmlFree(out);
                auto doc = TXMLDocument::Create();
                TAnsiStringStream stream(dumped);
                // 65001 is passed for each encoding, so for the other two the reader has to find
                // the real one from the document itself.
                ASSERT_TRUE(doc->LoadFromStream(stream, 65001)) << encoding << " " << dumped;
                EXPECT_EQ(DumpOursWithoutDeclaration(doc.get()),
                          DumpLibxml(xmlDocGetRootElement(theirs.doc)->parent->children))
                    << encoding << " format " << format << ": " << dumped;
            }
        }
    }
}

} // namespace
