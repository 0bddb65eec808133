/*
 * Exercises a COM-style XML document object from creation to release: querying, attribute access,
 * building, saving, reloading, refusing bad input and node lifetime. Each test makes its own
 * document through the NewDoc helper, so a setting such as the query language cannot leak from one
 * test to another. Results are checked on two channels, the HRESULT and the out parameter, because
 * S_FALSE is a success code that here means "nothing found" or "not loaded". Tests that touch the
 * disk work inside a temporary folder.
 */
#include <gtest/gtest.h>

#include "base/File.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "msxml/MsXml.h"
#include "testing/TestSupport.h"

using com::ComPtr;

namespace {

// Uses EXPECT because the ASSERT macros return without a value and so do not compile in a function
// that returns something. A failed creation is therefore recorded, but the caller still carries on
// with the returned pointer.
ComPtr<IXMLDOMDocument> NewDoc()
{
    ComPtr<IXMLDOMDocument> doc;
    EXPECT_EQ(MsXmlCreateDocument(CLSID_DOMDocument30, IID_IXMLDOMDocument, doc.OutVoid()), S_OK);
    return doc;
}

// Ignores the HRESULT and judges by the flag alone. Starting at VARIANT_FALSE makes a call that
// never writes the flag count as a failed load.
bool LoadText(IXMLDOMDocument* doc, const char16_t* text)
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(base::Bstr(text).Get(), &ok);
    return ok == VARIANT_TRUE;
}

std::u16string Text(IXMLDOMNode* node)
{
    base::Bstr t;
    node->get_text(t.Out());
    return t.Str();
}

TEST(MsXml, ZeroBasedPatternIndexesAndXPathSwitch)
{
    auto doc = NewDoc();
    // Default pattern indexes count from zero and only among matching names: CLSID[0] has a='1',
    // CLSID[1] has a='2', and CLSID[2] skips Other to reach a='3'.
    ASSERT_TRUE(LoadText(doc.Get(), u"<Root><CLSID a='1'/><CLSID a='2'/><Other/><CLSID a='3'/></Root>"));
    ComPtr<IXMLDOMNode> node;
    ASSERT_EQ(doc->selectSingleNode(base::Bstr(u"Root/CLSID[2]").Get(), node.Out()), S_OK);
    com::Variant v;
    ComPtr<IXMLDOMElement> e;
    ASSERT_EQ(node.As(IID_IXMLDOMElement, e), S_OK);
    e->getAttribute(base::Bstr(u"a").Get(), v.Out());
    EXPECT_EQ(v.ToString(), u"3");

    // Index 3 is one past the last match. The pointer still holds the earlier element, so the null
    // check proves that a miss clears it.
    EXPECT_EQ(doc->selectSingleNode(base::Bstr(u"Root/CLSID[3]").Get(), node.Out()), S_FALSE);
    EXPECT_FALSE(node);

    ComPtr<IXMLDOMNodeList> list;
    ASSERT_EQ(doc->selectNodes(base::Bstr(u"Root/*").Get(), list.Out()), S_OK);
    LONG n = 0;
    list->get_length(&n);
    EXPECT_EQ(n, 4);

    // From here the same document counts from one, so the identical query CLSID[2] now yields
    // a='2'.
    doc->setProperty(base::Bstr(u"SelectionLanguage").Get(), com::Variant(u"XPath").Get());
    ASSERT_EQ(doc->selectSingleNode(base::Bstr(u"Root/CLSID[2]").Get(), node.Out()), S_OK);
    ASSERT_EQ(node.As(IID_IXMLDOMElement, e), S_OK);
    e->getAttribute(base::Bstr(u"a").Get(), v.Out());
    EXPECT_EQ(v.ToString(), u"2");
    // A malformed query must give a negative HRESULT, unlike a query that merely matches nothing.
    EXPECT_LT(doc->selectNodes(base::Bstr(u"Root/[[").Get(), list.Out()), 0);
}

TEST(MsXml, AttributesInDocumentOrder)
{
    auto doc = NewDoc();
    // The names are deliberately not alphabetical: a map that sorted them would return a, m, z and
    // fail.
    ASSERT_TRUE(LoadText(doc.Get(), u"<E z='1' a='2' m='3'/>"));
    ComPtr<IXMLDOMElement> root;
    ASSERT_EQ(doc->get_documentElement(root.Out()), S_OK);
    ComPtr<IXMLDOMNamedNodeMap> map;
    ASSERT_EQ(root->get_attributes(map.Out()), S_OK);
    LONG n = 0;
    map->get_length(&n);
    // Has to be fatal, since the loop below uses n to index the three-entry names array.
    ASSERT_EQ(n, 3);
    const char16_t* names[] = {u"z", u"a", u"m"};
    for (LONG i = 0; i < n; ++i) {
        ComPtr<IXMLDOMNode> a;
        ASSERT_EQ(map->get_item(i, a.Out()), S_OK);
        base::Bstr name;
        a->get_nodeName(name.Out());
        EXPECT_EQ(name.View(), names[i]);
    }
    ComPtr<IXMLDOMNode> past;
    EXPECT_EQ(map->get_item(3, past.Out()), S_FALSE);
    com::Variant missing;
    EXPECT_EQ(root->getAttribute(base::Bstr(u"nope").Get(), missing.Out()), S_FALSE);
    // VT_NULL lets callers tell a missing attribute from one that is present but empty.
    EXPECT_EQ(missing.Get().vt, VT_NULL);
}

TEST(MsXml, BuildSaveAndReloadInUtf16AndUtf8)
{
    for (const char16_t* encoding : {u"UTF-16", u"UTF-8"}) {
        // A new folder for each pass keeps the UTF-16 file from standing in for the UTF-8 one.
        testsupport::TempFolder folder;
        auto doc = NewDoc();
        ComPtr<IXMLDOMProcessingInstruction> pi;
        // The encoding named in this declaration is what decides the bytes that save writes.
        std::u16string data = std::u16string(u"version='1.0' encoding='") + encoding + u"'";
        ASSERT_EQ(doc->createProcessingInstruction(base::Bstr(u"xml").Get(), base::Bstr(data).Get(), pi.Out()), S_OK);
        ASSERT_EQ(doc->appendChild(pi.Get(), nullptr), S_OK);
        ComPtr<IXMLDOMElement> root;
        ASSERT_EQ(doc->createElement(base::Bstr(u"Project").Get(), root.Out()), S_OK);
        ASSERT_EQ(doc->appendChild(root.Get(), nullptr), S_OK);
        // Adjacent text nodes stay separate nodes (no merging behind our back).
        ComPtr<IXMLDOMText> t1, t2;
        doc->createTextNode(base::Bstr(u"\r\n").Get(), t1.Out());
        doc->createTextNode(base::Bstr(u"\t").Get(), t2.Out());
        root->appendChild(t1.Get(), nullptr);
        root->appendChild(t2.Get(), nullptr);
        ComPtr<IXMLDOMElement> child;
        doc->createElement(base::Bstr(u"Alias").Get(), child.Out());
        // Covers the awkward cases: an accented letter, a character needing a surrogate pair in
        // UTF-16, and markup characters that must be escaped on saving and restored on loading.
        child->put_text(base::Bstr(u"caf\u00e9 \U0001F600 <&>").Get());
        child->setAttribute(base::Bstr(u"id").Get(), com::Variant(LONG(7)).Get());
        root->appendChild(child.Get(), nullptr);
        EXPECT_EQ(Text(t2.Get()), u"\t");
        EXPECT_EQ(Text(root.Get()), u"\r\n\tcaf\u00e9 \U0001F600 <&>");

        std::string path = folder.File("out.xml");
        ASSERT_EQ(doc->save(com::Variant(base::Utf8ToUtf16(path)).Get()), S_OK);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(base::ReadFileBytes(path, bytes));
        ASSERT_GE(bytes.size(), 4u);
        if (std::u16string(encoding) == u"UTF-16") {
            // FF FE is the little-endian byte order mark, and '<' followed by 0 shows that the low
            // byte comes first.
            EXPECT_EQ(bytes[0], 0xFF);
            EXPECT_EQ(bytes[1], 0xFE);
            EXPECT_EQ(bytes[2], '<');
            EXPECT_EQ(bytes[3], 0);
        } else {
            // The text must start at byte zero, so a byte order mark would fail here. The
            // declaration was given with single quotes but is written with double quotes.
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "<?xml");
            EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("encoding=\"UTF-8\""), std::string::npos);
        }

        auto back = NewDoc();
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(back->load(com::Variant(base::Utf8ToUtf16(path)).Get(), &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
        ComPtr<IXMLDOMNode> alias;
        ASSERT_EQ(back->selectSingleNode(base::Bstr(u"Project/Alias").Get(), alias.Out()), S_OK);
        EXPECT_EQ(Text(alias.Get()), u"caf\u00e9 \U0001F600 <&>");
    }
}

TEST(MsXml, BadInputFailsCleanly)
{
    testsupport::TempFolder folder;
    auto doc = NewDoc();
    EXPECT_FALSE(LoadText(doc.Get(), u"<Root><open></Root>"));
    base::Bstr reason;
    doc->get_parseErrorReason(reason.Out());
    EXPECT_FALSE(reason.Empty());
    ComPtr<IXMLDOMElement> root;
    EXPECT_EQ(doc->get_documentElement(root.Out()), S_FALSE);

    // Preset to true so that the check proves load itself wrote VARIANT_FALSE.
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(doc->load(com::Variant(u"/no/such/file.xml").Get(), &ok), S_FALSE);
    EXPECT_EQ(ok, VARIANT_FALSE);
    // Only regular files are read: a folder fails, a named pipe fails at once.
    const std::string pipe = folder.File("pipe.xml");
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a loader that simply opened it would hang the test.
    ASSERT_TRUE(testsupport::Run({"mkfifo", pipe}));
    for (const std::string& path : {folder.Path(), pipe}) {
        ok = VARIANT_TRUE;
        EXPECT_EQ(doc->load(com::Variant(base::Utf8ToUtf16(path)).Get(), &ok), S_FALSE) << path;
        EXPECT_EQ(ok, VARIANT_FALSE) << path;
    }

    // Entities are never expanded or fetched: a document type declaration is refused.
    std::string secret = folder.File("secret.txt");
    base::WriteFileText(secret, "TOPSECRET");
    // The first text points an external entity at the file just written. The second nests entities
    // tenfold: a is 10 characters, b 100, c 1,000 and d 10,000, so three uses of d would expand to
    // 30,000.
    const std::u16string hostile[] = {
        u"<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + base::Utf8ToUtf16(secret) + u"\">]><r>&x;</r>",
        u"<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        u"<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
        u"\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><r>&d;&d;&d;</r>",
    };
    for (const auto& text : hostile) {
        EXPECT_FALSE(LoadText(doc.Get(), text.c_str()));
        EXPECT_EQ(doc->get_documentElement(root.Out()), S_FALSE);
    }

    ComPtr<IXMLDOMElement> bad;
    // The name breaks the XML rules twice, by starting with a digit and by containing spaces.
    EXPECT_LT(doc->createElement(base::Bstr(u"1 bad name").Get(), bad.Out()), 0);
    EXPECT_EQ(MsXmlCreateDocument(GUID_NULL, IID_IXMLDOMDocument, bad.OutVoid()), REGDB_E_CLASSNOTREG);
}

TEST(MsXml, RemovedNodesStayUsable)
{
    auto doc = NewDoc();
    ASSERT_TRUE(LoadText(doc.Get(), u"<a><b>x</b><c/></a>"));
    ComPtr<IXMLDOMElement> root;
    doc->get_documentElement(root.Out());
    ComPtr<IXMLDOMNode> b;
    root->get_firstChild(b.Out());
    ASSERT_EQ(root->removeChild(b.Get(), nullptr), S_OK);
    // Replaces the children still under the root, here the c element. The detached b must keep its
    // own text.
    root->put_text(base::Bstr(u"replaced").Get());
    EXPECT_EQ(Text(b.Get()), u"x");
    EXPECT_EQ(Text(root.Get()), u"replaced");
    // Appending a node under itself is refused.
    EXPECT_LT(b->appendChild(b.Get(), nullptr), 0);
    // With the document and root references dropped, b is the only one the test still holds, so
    // the node itself must keep alive whatever it needs.
    doc.Reset();
    root.Reset();
    EXPECT_EQ(Text(b.Get()), u"x");
}

} // namespace
