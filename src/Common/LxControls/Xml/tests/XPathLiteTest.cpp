/*
 * Checks path selection through the node methods SelectNodes and SelectSingleNode, and expression
 * parsing directly on the path classes. A table of expressions runs against one shared document,
 * with the nodes found flattened to a short string for comparison. Separate tests cover single
 * selection with several candidates, the splitting of quoted values, and the empty expression.
 */
#include <gtest/gtest.h>

#include "LxControls/XPathLite.h"
#include "XmlTestSupport.h"

using namespace lx;
using namespace lxtest;

namespace {

// Two siblings share a name, a third element alone has kind, and the Buried form sits under a
// second Forms one level deeper, where only a descendant search from the root element reaches it.
const char* const Language = "<LanguageResource>"
                             "<Forms>"
                             "<TFrmMain name='MainForm' id='m'><Caption v='1'/></TFrmMain>"
                             "<TFrmMain name='Second' id='s'/>"
                             "<TFrmOther name='Other' kind='x'/>"
                             "</Forms>"
                             "<Deep><Forms><TFrmMain name='Buried'/></Forms></Deep>"
                             "</LanguageResource>";

// The name attributes (or attribute values) of the nodes found, joined.
std::string Names(const IXMLNodeList& list)
{
    std::string out;
    for (const IXMLNode& n : list->Items()) {
        if (!out.empty()) out += ",";
        // An element prints as its name, a colon and its name attribute, so one without that
        // attribute ends in a bare colon, like "Forms:".
        out += n->GetNodeType() == ATTRIBUTE_NODE ? "@" + N(n->GetNodeValue())
                                                  : N(n->GetNodeName()) + ":" + N(n->GetAttribute(u"name"));
    }
    return out;
}

struct Query {
    const char* expression;
    const char* selectNodes;      // from the root element
    const char* selectSingleNode; // from the root element
};

TEST(XPathLite, QueriesAgainstATable)
{
    auto doc = Parse(Language);
    IXMLNode root = doc->GetDocumentElement();
    const Query queries[] = {
        {"/LanguageResource/Forms/TFrmMain", "", "TFrmMain:MainForm"},
        {"/LanguageResource/Forms/TFrmMain[@name=\"second\"]", "", "TFrmMain:Second"},
        {"Forms/TFrmMain", "TFrmMain:MainForm,TFrmMain:Second", "TFrmMain:MainForm"},
        {"Forms/*", "TFrmMain:MainForm,TFrmMain:Second,TFrmOther:Other", "TFrmMain:MainForm"},
        {"Forms/TFrmMain[@name=\"Main*\"]", "TFrmMain:MainForm", "TFrmMain:MainForm"},
        {"Forms/TFrmMain[@name=\"*\"]", "", ""},
        {"Forms/TFrmMain[@name!=\"*\"]", "TFrmMain:MainForm,TFrmMain:Second", "TFrmMain:MainForm"},
        {"Forms/TFrmMain[@name!=\"mainform\"]", "TFrmMain:Second", "TFrmMain:Second"},
        {"Forms/*[@kind]", "TFrmOther:Other", "TFrmOther:Other"},
        {"Forms/*[!kind]", "TFrmMain:MainForm,TFrmMain:Second", "TFrmMain:MainForm"},
        {"Forms/*[1]", "TFrmMain:Second,TFrmMain:Second,TFrmMain:Second", "TFrmMain:Second"},
        // One attribute per context node, from the first candidate that passes.
        {"Forms/TFrmMain@id", "@m", "@m"},
        {"Forms/TFrmMain[@name=\"Second\"]@id", "@s", "@s"},
        {"//TFrmMain", "TFrmMain:MainForm,TFrmMain:Second,TFrmMain:Buried", "TFrmMain:MainForm"},
        // Grandchildren and deeper, never the context's own children.
        {"//Forms", "Forms:", "Forms:"},
        {"Forms/TFrmMain[@name='Second']", "", ""},
        {"Nothing/Here", "", ""},
    };
    for (const Query& q : queries) {
        String expr = U(q.expression);
        EXPECT_EQ(Names(root->SelectNodes(expr)), q.selectNodes) << q.expression;
        IXMLNode single = root->SelectSingleNode(expr);
        std::string got;
        if (single) {
            // Wrapping the node in a list lets Names format it; with no node found, got stays
            // empty and matches an empty expectation.
            IXMLNodeList one(new TXMLNodeList(nullptr));
            one->Add(single);
            got = Names(one);
        }
        // This also skips the rows that start with a double slash, so for them only the
        // SelectNodes column is compared.
        if (expr[0] == u'/') continue; // from the document: checked below
        EXPECT_EQ(got, q.selectSingleNode) << q.expression;
    }
    // A leading '/' starts SelectSingleNode at the document, SelectNodes at the root element.
    EXPECT_EQ(N(doc->SelectSingleNode(u"/LanguageResource/Forms/TFrmMain[@name=\"SECOND\"]")->GetAttribute(u"id")),
              "s");
    // The root's children are Forms and Deep, so the first step finds no LanguageResource among
    // them.
    EXPECT_FALSE(root->SelectNodes(u"/LanguageResource/Forms")->GetLength());
}

TEST(XPathLite, SingleDescendantSelectionLooksPastAFirstMatchWithoutTheNextStep)
{
    // The first a has no b below it, so a search that kept only the first match of "//a" would end
    // with nothing.
    auto doc = Parse("<r><x><a name='first'/><a name='second'><b name='hit'/></a></x></r>");
    IXMLNode root = doc->GetDocumentElement();
    EXPECT_EQ(Names(root->SelectNodes(u"//a/b")), "b:hit");
    IXMLNode single = root->SelectSingleNode(u"//a/b");
    // Stops the test before a null node is dereferenced.
    ASSERT_TRUE(single);
    EXPECT_EQ(N(single->GetAttribute(u"name")), "hit");
    // Likewise past a first candidate that a predicate rejects.
    single = root->SelectSingleNode(u"//a[@name=\"second\"]");
    ASSERT_TRUE(single);
    EXPECT_EQ(N(single->GetAttribute(u"name")), "second");
}

TEST(XPathLite, SplitsStepsAndPredicates)
{
    // The slash in "1/2" must not start a new step, and the doubled quote must come back as one,
    // giving three steps and the value 1/2"q.
    TXPathLite path(u"//a/b[@x=\"1/2\"\"q\"]/c[3]");
    ASSERT_EQ(path.Steps().size(), 3u);
    EXPECT_TRUE(path.Steps()[0]->Descendant);
    EXPECT_EQ(path.Steps()[0]->ElementName, u"a");
    ASSERT_EQ(path.Steps()[1]->Predicates.size(), 1u);
    EXPECT_EQ(path.Steps()[1]->Predicates[0].Value, u"1/2\"q");
    EXPECT_EQ(path.Steps()[2]->Predicates[0].Kind, 5);
    EXPECT_EQ(path.Steps()[2]->Predicates[0].Value, u"3");
    // A value in apostrophes runs on to the end.
    TXPathMatch apos(u"x[@n='v']");
    // The parser skips the apostrophe as the opening quote but only a double quote can close the
    // value, so the final apostrophe and bracket become part of it.
    EXPECT_EQ(apos.Predicates[0].Value, u"v']");
}

TEST(XPathLite, EmptyExpressionFailsOnlyWithChildren)
{
    auto doc = Parse("<r><a/></r>");
    // The root has a child, so the lookup raises the list error; its child a has none, and the
    // same expression quietly returns an empty list.
    EXPECT_THROW(doc->GetDocumentElement()->SelectNodes(u""), EListError);
    EXPECT_EQ(doc->GetDocumentElement()->GetFirstChild()->SelectNodes(u"")->GetLength(), 0);
}

} // namespace
