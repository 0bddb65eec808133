/*
 * Checks the node side of the XML DOM: look-ups, values, tree edits, cloning, attributes, lists,
 * class registration and lifetime, then the document's declaration and its ways of being created.
 * Most cases parse a short literal, take the document element and work on its children through
 * reference-counted interfaces. Refusals show up in two ways that the cases keep apart: a search
 * that finds nothing returns an empty reference, while a forbidden operation throws.
 */
#include <gtest/gtest.h>

#include "XmlTestSupport.h"

using namespace lx;
using namespace lxtest;

namespace {

TEST(XmlNode, LookupsFoldOnlyAsciiLetters)
{
    auto doc = Parse("<r><ITEM/><\xC3\xA9t\xC3\xA9/></r>");
    IXMLNode root = doc->GetDocumentElement();
    EXPECT_TRUE(root->GetChildNodes()->FindNode(u"item"));
    // Folding stops at ASCII: "item" finds ITEM, but U+00C9 does not match U+00E9, so an accented
    // name must be given in its exact case.
    EXPECT_FALSE(root->GetChildNodes()->FindNode(u"\u00C9T\u00C9"));
    EXPECT_TRUE(root->GetChildNodes()->FindNode(u"\u00E9T\u00E9"));
    // FindNode answers a miss with an empty reference; GetNodeByName throws for the same miss.
    EXPECT_THROW(root->GetChildNodes()->GetNodeByName(u"none"), EXMLException);
}

TEST(XmlNode, ValuesOfElements)
{
    auto doc = Parse("<r>x<e>y</e>z<!--c--></r>");
    IXMLNode root = doc->GetDocumentElement();
    // An element's value joins its own text runs only: "x" and "z" count, while the "y" inside the
    // child element and the comment are left out.
    EXPECT_EQ(root->GetNodeValue(), u"xz");

    auto one = Parse("<r><a>old</a><b/><c>1<d/></c></r>");
    IXMLNode r = one->GetDocumentElement();
    IXMLNode a = r->GetChildNodes()->GetItem(0), b = r->GetChildNodes()->GetItem(1), c = r->GetChildNodes()->GetItem(2);
    a->SetNodeValue(u"new");
    // The new value replaces the old text instead of adding a second text node, so the length
    // stays 1.
    EXPECT_EQ(a->GetChildNodes()->GetLength(), 1);
    EXPECT_EQ(a->GetNodeValue(), u"new");
    b->SetNodeValue(u"v");
    EXPECT_EQ(b->GetNodeValue(), u"v");
    try {
        // c holds the text "1" and also an element, so it is not a plain text element and refuses
        // a value. Compare b, which is empty and accepts one.
        c->SetNodeValue(u"x");
        FAIL();
    } catch (const EXMLException& e) {
        EXPECT_EQ(e.DOMErrorCode, 7);
        EXPECT_EQ(e.XMLErrorCode, 89);
        EXPECT_EQ(N(e.Message()), "This operation can not be performed with a Node of type ELEMENT.");
    }
}

TEST(XmlNode, SiblingsAndTreeEdits)
{
    auto doc = Parse("<r><a/><b/><c/></r>");
    IXMLNode r = doc->GetDocumentElement();
    IXMLNode a = r->GetFirstChild(), c = r->GetLastChild();
    EXPECT_FALSE(a->GetPreviousSibling());
    EXPECT_FALSE(c->GetNextSibling());
    EXPECT_EQ(a->GetNextSibling()->GetNodeName(), u"b");
    EXPECT_EQ(c->GetPreviousSibling()->GetNodeName(), u"b");
    IXMLNode detached(doc->CreateElement(u"d"));
    EXPECT_FALSE(detached->GetNextSibling());
    EXPECT_FALSE(detached->GetPreviousSibling());

    auto other = Parse("<o><x/></o>");
    try {
        // The reference child belongs to another tree, so it is no child of r. The failed call
        // must leave detached unattached, because it is inserted for real below.
        r->InsertBefore(detached, other->GetDocumentElement()->GetFirstChild());
        FAIL();
    } catch (const EXMLException& e) {
        EXPECT_EQ(N(e.Message()), "Invalid RefChild");
        EXPECT_EQ(e.DOMErrorCode, 8);
    }
    // Removing a node that is not a child gives an empty reference, not an exception, and the
    // three children stay.
    EXPECT_FALSE(r->RemoveChild(detached));
    EXPECT_EQ(r->GetChildNodes()->GetLength(), 3);
    r->InsertBefore(detached, c);
    EXPECT_EQ(Dump(r.get()), "<a></><b></><d></><c></>");
    // ReplaceChild returns the node it took out, here a, and the new element takes over its
    // position at the front.
    EXPECT_EQ(r->ReplaceChild(IXMLNode(doc->CreateElement(u"e")), a), a);
    EXPECT_EQ(Dump(r.get()), "<e></><b></><d></><c></>");
    EXPECT_THROW(r->AppendChild(IXMLNode(doc->CreateAttribute(u"x"))), EXMLException);
}

TEST(XmlNode, TextTrimmingFollowsTheDocument)
{
    for (bool preserve : {false, true}) {
        auto doc = TXMLDocument::Create();
        doc->SetPreserveWhiteSpace(preserve);
        IXMLNode text(doc->CreateTextNode(u" a b "));
        EXPECT_EQ(text->GetText(), preserve ? u" a b " : u"a b");
    }
    // Without an owner document there is no preserve setting to ask, and the text is trimmed.
    IXMLNode loose(new TXMLText(nullptr, u" a "));
    EXPECT_EQ(loose->GetText(), u"a");
    auto doc = TXMLDocument::Create();
    IXMLNode e = doc->GetDocumentElement();
    e->SetText(u"x");
    // Setting an empty text removes the text node rather than keeping one with an empty value.
    e->SetText(u"");
    EXPECT_FALSE(e->HasChildNodes());
}

TEST(XmlNode, CloningAndNotImplementedSlots)
{
    // "]]" alone is legal inside a CDATA section; only the full "]]>" would end it early, so that
    // content is refused on construction.
    IXMLNode cdata(new TXMLCDATASection(nullptr, u"c]]d"));
    IXMLNode copy = cdata->CloneNode(true);
    EXPECT_EQ(copy->GetNodeType(), CDATA_SECTION_NODE);
    EXPECT_EQ(copy->GetNodeValue(), u"c]]d");
    EXPECT_THROW(IXMLNode(new TXMLCDATASection(nullptr, u"a]]>b")), EXMLException);

    auto doc = Parse("<!DOCTYPE r><r a='1'><b>t</b></r>");
    EXPECT_THROW(doc->GetDocType()->CloneNode(true), EAssertionFailed);
    IXMLNode deep = doc->GetDocumentElement()->CloneNode(true);
    // The attribute is stored as "a"; asking for "A" shows that the clone keeps attributes and
    // that their look-up folds case too.
    EXPECT_EQ(deep->GetAttribute(u"A"), u"1");
    // An element that is not a text element first receives its own joined text.
    EXPECT_EQ(Dump(deep.get()), "T[]<b>T[t]</>");
    try {
        doc->GetDocumentElement()->RemoveAttribute(u"a");
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(N(e.Message()), "NYI - RemoveAttribute");
    }
}

TEST(XmlNode, AttributesAndChildValues)
{
    auto doc = TXMLDocument::CreateWithRoot(u"root");
    IXMLNode root = doc->GetDocumentElement();
    EXPECT_FALSE(root->GetParentNode());
    // An attribute with an empty value is still a real entry, so the list length becomes 1.
    IXMLAttr added = root->GetOrAddAttribute(u"empty", u"");
    EXPECT_EQ(root->GetAttributes()->GetLength(), 1);
    EXPECT_EQ(added->GetValue(), u"");
    root->SetAttribute(u"Name", u"v1");
    // "NAME" matches the existing "Name" and overwrites its value, which leaves two attributes:
    // empty and Name.
    root->SetAttribute(u"NAME", u"v2");
    EXPECT_EQ(root->GetAttributes()->GetLength(), 2);
    EXPECT_EQ(root->GetAttribute(u"name"), u"v2");
    root->SetChildValue(u"Title", u"t1");
    root->SetChildValue(u"title", u"t2");
    EXPECT_EQ(root->GetChildValue(u"TITLE"), u"t2");
    EXPECT_EQ(root->GetOrAddChild(u"title"), root->GetChildNodes()->FindNode(u"Title"));
    EXPECT_EQ(root->GetElementsByTagName(u"TITLE")->GetLength(), 1);
}

TEST(XmlNode, ListsAndEnumerators)
{
    auto doc = Parse("<r><a/><b/></r>");
    IXMLNodeList kids = doc->GetDocumentElement()->GetChildNodes();
    // Two children have the indexes 0 and 1, so index 2 is the first one out of range.
    EXPECT_THROW(kids->GetItem(2), EListError);
    EXPECT_EQ(kids->GetNext()->GetNodeName(), u"a");
    EXPECT_EQ(kids->GetNext()->GetNodeName(), u"b");
    EXPECT_FALSE(kids->GetNext());
    EXPECT_EQ(kids->Position, 2);
    // The enumerator keeps its own place: it still visits both children although GetNext has
    // already run the list to its end.
    IXMLNodeListEnumerator e = kids->GetEnumerator();
    int seen = 0;
    while (e->MoveNext()) ++seen;
    EXPECT_EQ(seen, 2);
}

TEST(XmlNode, RegistrationAndBinding)
{
    auto doc = Parse("<r><item a='1'>x</item><other/></r>");
    IXMLNode root = doc->GetDocumentElement();
    // Names and classes pair up by index, so two names with three classes are refused.
    EXPECT_THROW(root->RegisterChildNodes({u"a", u"b"}, {nullptr, nullptr, nullptr}), EXMLException);
    // Registration comes after the parse and before the children are fetched; the item fetched
    // next is then bound to the class, while the unregistered "other" has no bound node.
    root->RegisterChildNode(u"item", NodeClassOf<TXMLElement>);
    IXMLNode bound = root->GetChildNodes()->GetItem(0);
    ASSERT_TRUE(bound->GetBoundNode());
    EXPECT_EQ(bound->GetNodeName(), u"item");
    EXPECT_EQ(bound->GetNodeType(), ELEMENT_NODE);
    EXPECT_EQ(bound->GetAttribute(u"a"), u"1");
    EXPECT_EQ(bound->GetParentNode(), root);
    EXPECT_FALSE(root->GetChildNodes()->GetItem(1)->GetBoundNode());
}

TEST(XmlNode, NodesOutliveTheirDocumentSafely)
{
    // Declared outside the inner scope so that this reference outlives the document. Afterwards
    // the owner must read as empty, not as a dangling pointer, and the node must still accept
    // children.
    IXMLNode kept;
    {
        auto doc = Parse("<r><a/></r>");
        kept = doc->GetDocumentElement()->GetFirstChild();
        EXPECT_TRUE(kept->GetOwnerDocument());
    }
    EXPECT_FALSE(kept->GetOwnerDocument());
    EXPECT_EQ(kept->AddChild(u"x")->GetNodeName(), u"x");
}

TEST(XmlDocument, DeclarationValues)
{
    auto doc = XMLDocumentFromText(u"<?xml version=\"1.0\" encoding=\"utf-8\"?><r/>");
    EXPECT_EQ(doc->GetEncoding(), u"utf-8");
    // An empty encoding drops that part of the declaration altogether; the version stays, as the
    // node value below shows.
    doc->SetEncoding(u"");
    EXPECT_EQ(doc->GetEncoding(), u"");
    EXPECT_EQ(doc->GetVersion(), u"1.0");
    EXPECT_EQ(doc->GetFirstChild()->GetNodeValue(), u"version=\"1.0\"");

    // The declaration counts only as the first node. Here it follows the root, so the version
    // reads as empty, and SetVersion puts a new declaration in front.
    auto plain = XMLDocumentFromText(u"<r/><?xml version=\"2\"?>");
    EXPECT_EQ(plain->GetVersion(), u"");
    plain->SetVersion(u"1.1");
    EXPECT_EQ(plain->GetFirstChild()->GetNodeName(), u"xml");
    EXPECT_EQ(plain->GetVersion(), u"1.1");
    EXPECT_EQ(plain->GetFirstChild()->GetParentNode().get(), plain.get());
}

TEST(XmlDocument, EntryPoints)
{
    auto empty = TXMLDocument::Create();
    // Asking an empty document for its root creates an unnamed element, and the second call
    // returns that same element.
    IXMLNode made = empty->GetDocumentElement();
    EXPECT_EQ(made->GetNodeName(), u"");
    EXPECT_EQ(empty->GetDocumentElement(), made);

    EXPECT_FALSE(LoadXMLDocument(u"/nonexistent/file.xml"));
    auto fromUtf8 = XMLDocumentFromUTF8("<r>\xC3\xA9</r>");
    EXPECT_EQ(fromUtf8->GetText(), u"\u00E9");
    // A parse failure still yields a document; the caller has to look at its parse error.
    auto bad = XMLDocumentFromUTF8("not xml <");
    EXPECT_NE(bad->GetParseError()->GetErrorCode(), 0);
    // The load clears the declaration made before it.
    EXPECT_EQ(XMLDocumentFromText(u"<r/>")->GetEncoding(), u"");
}

} // namespace
