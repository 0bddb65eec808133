// Nodes, node lists and attribute maps.
#include <algorithm>

#include "LxControls/LxXMLDOM.h"
#include "LxControls/XPathLite.h"
#include "base/Format.h"

namespace lx {

// Implements an XML node tree, its node lists and attribute maps. A node either holds its own name
// and value or is bound to another node through BoundNode, and then name, type and value calls
// pass through to that node. Child lists are built on demand: registering a class for a tag marks
// the list changed, and the next GetChildNodes wraps matching children in nodes of that class.
// Hosted nodes share the child list, attributes and class table of their host. Links to parents
// and hosts are raw pointers, so the destructor clears the ones that point at the dying node.
const char16_t* const NodeTypeNames[12] = {
    u"ELEMENT",
    u"ATTRIBUTE",
    u"TEXT",
    u"CDATA_SECTION",
    u"ENTITY_REFERENCE",
    u"ENTITY_NODE",
    u"PROCESSING_INSTRUCTION",
    u"COMMENT",
    u"DOCUMENT",
    u"DOCUMENT_TYPE",
    u"DOCUMENT_FRAGMENT",
    u"NOTATION",
};

namespace {

// Shifts only A to Z, for example 'A' (65) to 'a' (97). Every other character comes back
// unchanged, so accented capitals do not match their small forms.
char16_t FoldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// Does not return, so a switch case that ends in this call needs no break.
[[noreturn]] void NotImplemented(const char16_t* operation)
{
    throw EAssertionFailed(String(u"NYI - ") + operation);
}

bool IsXmlSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Moves both ends inward past white space. For " a b\n" b stops at 1 and e at 4, which gives "a
// b"; a string of white space alone makes b and e meet and gives an empty one.
String TrimXmlSpace(const String& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsXmlSpace(s[b])) ++b;
    while (e > b && IsXmlSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Turns both "\r\n" and a lone "\r" into "\n", so "a\r\nb\rc" becomes "a\nb\nc".
String NormalizeLineEnds(const String& value)
{
    if (value.find(u'\r') == String::npos) return value;
    String out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == u'\r') {
            out += u'\n';
            // Skips the "\n" of a pair, since its line end has already been written; otherwise one
            // line end would become two.
            if (i + 1 < value.size() && value[i + 1] == u'\n') ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

} // namespace

bool SameNameNoCase(std::u16string_view a, std::u16string_view b)
{
    // The loop indexes both names by the length of a, so unequal lengths must be turned away
    // first.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

EXMLException::EXMLException(String message) : Exception(std::move(message)) {}

// A code outside the message table falls back to "%s", which prints the first argument alone. Up
// to two arguments are used and missing ones print as empty text.
static String FormatXmlMessage(int xmlCode, const std::vector<String>& args)
{
    const char16_t* text = xmlCode >= 0 && xmlCode < XMLErrorCount ? XMLErrorMessages[xmlCode] : u"%s";
    const char16_t* a0 = args.size() > 0 ? args[0].c_str() : u"";
    const char16_t* a1 = args.size() > 1 ? args[1].c_str() : u"";
    return base::WFormat(text, a0, a1);
}

EXMLException::EXMLException(int domCode, int xmlCode, std::vector<String> args)
    : Exception(FormatXmlMessage(xmlCode, args)), DOMErrorCode(domCode), XMLErrorCode(xmlCode)
{
}

// ---------------------------------------------------------------- TXMLNode

TXMLNode::TXMLNode(TXMLNode* parent, TXMLDocument* document) : ParentNode(parent)
{
    SetOwnerDocument(document);
}

// Children, attributes and hosted nodes are reference counted and may outlive this node, so their
// raw back pointers are cleared. The parent is compared first because a shared list can hold nodes
// whose parent is another node, such as the host, and those must keep it.
TXMLNode::~TXMLNode()
{
    ParentNode = nullptr;
    if (ChildNodes)
        for (const IXMLNode& child : ChildNodes->Items())
            if (child->ParentNode == this) child->ParentNode = nullptr;
    if (Attributes)
        for (const IXMLNode& attr : Attributes->Items())
            if (attr->ParentNode == this) attr->ParentNode = nullptr;
    for (TXMLNode* hosted : HostedNodes) hosted->HostNode = nullptr;
    // The host keeps raw pointers to its hosted nodes; leaving this one in its list would make the
    // host write to freed memory when it next replaces its child list.
    if (HostNode) {
        auto& list = HostNode->HostedNodes;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    ChildNodes = nullptr;
    BoundNode = nullptr;
    SetOwnerDocument(nullptr);
}

// Each node counts as one reference on the document's link object, and whoever drops the last one
// deletes it. Setting the same link again returns early and leaves the count alone.
void TXMLNode::SetOwnerDocument(TXMLDocument* document)
{
    TXMLDocumentLink* link = document ? document->Link() : nullptr;
    if (link == m_docLink) return;
    if (link) ++link->Refs;
    if (m_docLink && --m_docLink->Refs == 0) delete m_docLink;
    m_docLink = link;
}

IXMLDocument TXMLNode::GetOwnerDocument()
{
    return IXMLDocument(OwnerDocument());
}

// The map is made on first use, so callers never have to test for null, and a hosted node hands
// out its host's map.
IXMLNamedNodeMap TXMLNode::GetAttributes()
{
    if (HostNode) return HostNode->GetAttributes();
    if (!Attributes) Attributes = new TXMLNamedNodeMap(this);
    return Attributes;
}

IXMLNodeList TXMLNode::GetChildNodes()
{
    if (HostNode) return HostNode->GetChildNodes();
    // The flag is cleared before the rebuild. For an unbound node BuildChildList starts from the
    // present ChildNodes, so a rebuild after a class registration keeps the existing content.
    if (ChildNodesChanged || !ChildNodes) {
        ChildNodesChanged = false;
        SetChildNodes(BuildChildList());
    }
    return ChildNodes;
}

// Hands the same list object to every hosted node, so a change made through one is seen by all. On
// a hosted node the call does nothing, since its host decides the list.
void TXMLNode::SetChildNodes(const IXMLNodeList& list)
{
    if (HostNode) return;
    ChildNodes = list;
    for (TXMLNode* hosted : HostedNodes) hosted->ChildNodes = list;
}

IXMLNode TXMLNode::GetFirstChild()
{
    IXMLNodeList kids = GetChildNodes();
    return kids->GetLength() ? kids->Items().front() : nullptr;
}

IXMLNode TXMLNode::GetLastChild()
{
    IXMLNodeList kids = GetChildNodes();
    return kids->GetLength() ? kids->Items().back() : nullptr;
}

// Looks for this node by identity in the parent's list, so the cost grows with the number of
// siblings. The last child, a node without a parent and a node missing from the list all give
// null.
IXMLNode TXMLNode::GetNextSibling()
{
    if (!ParentNode) return nullptr;
    IXMLNodeList kids = ParentNode->GetChildNodes();
    const auto& items = kids->Items();
    for (size_t i = 0; i + 1 < items.size(); ++i)
        if (items[i].get() == this) return items[i + 1];
    return nullptr;
}

IXMLNode TXMLNode::GetPreviousSibling()
{
    if (!ParentNode) return nullptr;
    IXMLNodeList kids = ParentNode->GetChildNodes();
    const auto& items = kids->Items();
    // Runs from the last index down to 1: with three items i takes 2, then 1. Index 0 is left out
    // because it has nothing before it.
    for (size_t i = items.size(); i-- > 1;)
        if (items[i].get() == this) return items[i - 1];
    return nullptr;
}

String TXMLNode::GetNodeName() const
{
    return BoundNode ? BoundNode->GetNodeName() : NodeName;
}

BYTE TXMLNode::GetNodeType() const
{
    return BoundNode ? BoundNode->GetNodeType() : NodeType;
}

// An element's value is the joined values of its direct children other than elements and comments,
// so <a>x<b>y</b>z</a> gives "xz".
String TXMLNode::GetNodeValue()
{
    if (BoundNode) return BoundNode->GetNodeValue();
    if (NodeType != ELEMENT_NODE) return NodeValue;
    String joined;
    for (const IXMLNode& child : GetChildNodes()->Items()) {
        BYTE t = child->GetNodeType();
        if (t != ELEMENT_NODE && t != COMMENT_NODE) joined += child->GetNodeValue();
    }
    return joined;
}

void TXMLNode::SetNodeValue(const String& value)
{
    if (BoundNode) {
        BoundNode->SetNodeValue(value);
        return;
    }
    if (NodeType != ELEMENT_NODE) {
        NodeValue = value;
        return;
    }
    IXMLNodeList kids = GetChildNodes();
    // Refuses an element whose children are anything but one text or CDATA node, so that setting a
    // value cannot silently discard markup. Past this check the count is 0 or 1. Node types start
    // at 1, hence the minus one into the name table.
    if (kids->GetLength() > 0 && !IsTextElement()) throw EXMLException(7, 89, {NodeTypeNames[ELEMENT_NODE - 1]});
    if (kids->GetLength() == 1)
        kids->Items()[0]->SetNodeValue(value);
    else
        kids->Add(IXMLNode(new TXMLText(OwnerDocument(), value)));
}

// A null refChild means append. A refChild that is not in the list throws, whereas ReplaceChild
// and RemoveChild answer the same case with null.
IXMLNode TXMLNode::InsertBefore(const IXMLNode& newChild, const IXMLNode& refChild)
{
    if (!refChild) return AppendChild(newChild);
    IXMLNodeList kids = GetChildNodes();
    int index = kids->IndexOf(refChild);
    if (index < 0) throw EXMLException(8, 0, {u"Invalid RefChild"});
    kids->Insert(index, newChild);
    newChild->ParentNode = this;
    return newChild;
}

IXMLNode TXMLNode::ReplaceChild(const IXMLNode& newChild, const IXMLNode& oldChild)
{
    IXMLNodeList kids = GetChildNodes();
    int index = kids->IndexOf(oldChild);
    if (index < 0) return nullptr;
    IXMLNode keep = oldChild;
    // Inserting at the old index first and then removing the old node by identity keeps the
    // position: replacing b in [a, b, c] with x goes through [a, x, b, c] to [a, x, c].
    kids->Insert(index, newChild);
    kids->Remove(oldChild);
    newChild->ParentNode = this;
    return keep;
}

IXMLNode TXMLNode::RemoveChild(const IXMLNode& oldChild)
{
    // Holds a reference across the removal, because the list may own the last one and oldChild may
    // refer to the list's own slot.
    IXMLNode keep = oldChild;
    if (GetChildNodes()->Remove(oldChild) < 0) return nullptr;
    return keep;
}

IXMLNode TXMLNode::AppendChild(const IXMLNode& newChild)
{
    // Attributes live in their own map, so an element refuses one as a child before its list is
    // touched.
    if (GetNodeType() == ELEMENT_NODE && newChild->GetNodeType() == ATTRIBUTE_NODE)
        throw EXMLException(3, 89, {NodeTypeNames[ATTRIBUTE_NODE - 1]});
    GetChildNodes()->Add(newChild);
    newChild->ParentNode = this;
    return newChild;
}

bool TXMLNode::HasChildNodes()
{
    return GetChildNodes()->GetLength() > 0;
}

bool TXMLNode::IsTextElement()
{
    if (GetNodeType() != ELEMENT_NODE) return false;
    IXMLNodeList kids = GetChildNodes();
    if (kids->GetLength() != 1) return false;
    BYTE t = kids->Items()[0]->GetNodeType();
    return t == TEXT_NODE || t == CDATA_SECTION_NODE;
}

IXMLNode TXMLNode::CloneNode(bool deep)
{
    return CloneNode(OwnerDocument(), deep);
}

// Type and name are read through BoundNode, so cloning a wrapper gives a plain node of the
// underlying kind. With a document the node comes from that document's Create methods; without one
// it is constructed with no owner.
IXMLNode TXMLNode::CloneNode(TXMLDocument* document, bool deep)
{
    IXMLNode clone;
    BYTE type = GetNodeType();
    String name = GetNodeName();
    switch (type) {
    case ELEMENT_NODE:
        clone = document ? IXMLNode(document->CreateElement(name)) : IXMLNode(new TXMLElement(nullptr, name));
        break;
    case ATTRIBUTE_NODE:
        clone = document ? IXMLNode(document->CreateAttribute(name)) : IXMLNode(new TXMLAttr(nullptr, name));
        break;
    case TEXT_NODE:
        clone = document ? IXMLNode(document->CreateTextNode(GetNodeValue()))
                         : IXMLNode(new TXMLText(nullptr, GetNodeValue()));
        break;
    case CDATA_SECTION_NODE:
        clone = document ? IXMLNode(document->CreateCDATASection(GetNodeValue()))
                         : IXMLNode(new TXMLCDATASection(nullptr, GetNodeValue()));
        break;
    case PROCESSING_INSTRUCTION_NODE:
        clone = document ? IXMLNode(document->CreateProcessingInstruction(name, GetNodeValue()))
                         : IXMLNode(new TXMLProcessingInstruction(nullptr, name, GetNodeValue()));
        break;
    case COMMENT_NODE:
        clone = document ? IXMLNode(document->CreateComment(GetNodeValue()))
                         : IXMLNode(new TXMLComment(nullptr, GetNodeValue()));
        break;
    case DOCUMENT_FRAGMENT_NODE:
        clone = document ? IXMLNode(document->CreateDocumentFragment()) : IXMLNode(new TXMLDocumentFragment(nullptr));
        break;
    case DOCUMENT_NODE: clone = IXMLNode(new TXMLDocument()); break;
    case NOTATION_NODE: throw EXMLException(u"Invalid operation: cannot clone Notation node");
    case ENTITY_REFERENCE_NODE:
    case ENTITY_NODE:
    // These three kinds share the throwing call, which never falls through to the default below.
    case DOCUMENT_TYPE_NODE: NotImplemented(u"CloneNode");
    default: return nullptr;
    }
    if (!IsTextElement()) clone->SetNodeValue(GetNodeValue());
    for (const IXMLNode& attr : GetAttributes()->Items()) clone->GetAttributes()->Add(attr->CloneNode(document, deep));
    if (deep)
        for (const IXMLNode& child : GetChildNodes()->Items())
            clone->GetChildNodes()->Add(child->CloneNode(document, deep));
    return clone;
}

// A missing attribute and one with an empty value both give an empty string; GetAttributeNode
// tells them apart.
String TXMLNode::GetAttribute(const String& name)
{
    IXMLAttr attr = GetAttributeNode(name);
    return attr ? attr->GetNodeValue() : String();
}

// Names match without regard to ASCII case, so setting "ID" updates an existing "id". The existing
// node is reused, and code that already holds it sees the new value.
void TXMLNode::SetAttribute(const String& name, const String& value)
{
    IXMLNamedNodeMap map = GetAttributes();
    IXMLAttr attr = Supports<IXMLAttr>(map->FindNode(name));
    if (!attr) {
        TXMLDocument* doc = OwnerDocument();
        attr = doc ? doc->CreateAttribute(name) : IXMLAttr(new TXMLAttr(nullptr, name));
    }
    attr->SetValue(value);
    map->SetNamedItem(attr);
}

void TXMLNode::RemoveAttribute(const String&)
{
    NotImplemented(u"RemoveAttribute");
}

void TXMLNode::RemoveAttributeNode(const IXMLAttr&)
{
    NotImplemented(u"RemoveAttributeNode");
}

IXMLAttr TXMLNode::GetAttributeNode(const String& name)
{
    return Supports<IXMLAttr>(GetAttributes()->FindNode(name));
}

// Walks depth first and adds a match before its descendants, so results come in document order. It
// descends into every child, matching or not, and never adds the starting node.
static void CollectByTagName(TXMLNode* node, const String& name, TXMLNodeList* out)
{
    for (const IXMLNode& child : node->GetChildNodes()->Items()) {
        if (child->GetNodeType() == ELEMENT_NODE && SameNameNoCase(child->GetNodeName(), name)) out->Add(child);
        CollectByTagName(child.get(), name, out);
    }
}

IXMLNodeList TXMLNode::GetElementsByTagName(const String& name)
{
    // A document passes the search to its root element, and since the starting node is not
    // collected, the root itself is not in the result.
    if (auto* doc = dynamic_cast<TXMLDocument*>(this)) return doc->GetDocumentElement()->GetElementsByTagName(name);
    IXMLNodeList list(new TXMLNodeList(this));
    CollectByTagName(this, name, list.get());
    return list;
}

// Unlike GetNodeValue, trims the ends unless the owner document preserves white space. A node
// without a document is trimmed.
String TXMLNode::GetText()
{
    String value = GetNodeValue();
    TXMLDocument* doc = OwnerDocument();
    if (doc && doc->PreserveWhiteSpace) return value;
    return TrimXmlSpace(value);
}

// Replaces all content, child elements included, where SetNodeValue would throw. Empty text leaves
// the node with no children at all.
void TXMLNode::SetText(const String& text)
{
    IXMLNodeList kids = GetChildNodes();
    // Deletes from the end so the remaining indexes stay valid; three children go in the order 2,
    // 1, 0.
    for (int i = kids->GetLength(); i-- > 0;) kids->Delete(i);
    if (!text.empty()) AppendChild(IXMLNode(new TXMLText(OwnerDocument(), text)));
}

String TXMLNode::GetXML()
{
    TMemoryStream memory;
    {
        TXMLTextStream stream(memory, 1200, TXMLTextStream::WriteMode);
        stream.SetOutputFormat(0);
        WriteToStream(stream);
        stream.Flush();
    }
    const auto& bytes = memory.Bytes();
    String text;
    // Starts at index 2, leaving out the first two bytes, and joins each pair low byte first: 0x41
    // 0x00 gives U+0041. An odd last byte is ignored.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    return text;
}

bool TXMLNode::IsEmpty()
{
    return GetChildNodes()->GetLength() == 0 && GetAttributes()->GetLength() == 0;
}

IXMLNode TXMLNode::SelectSingleNode(const String& expression)
{
    TXMLNode* context = this;
    if (OwnerDocument() && !expression.empty() && expression[0] == u'/') context = OwnerDocument();
    IXMLNodeList found = TXPathLite(expression).Evaluate(context, true);
    return found->GetLength() ? found->Items().front() : nullptr;
}

IXMLNodeList TXMLNode::SelectNodes(const String& expression)
{
    // A counted reference, because GetDocumentElement returns one and the context has to stay
    // alive until Evaluate is done.
    IXMLNode context(this);
    if (OwnerDocument() && !expression.empty() && expression[0] == u'/')
        context = OwnerDocument()->GetDocumentElement();
    return TXPathLite(expression).Evaluate(context.get(), false);
}

String TXMLNode::GetChildValue(const String& name)
{
    IXMLNode child = GetChildNodes()->FindNode(name);
    return child ? child->GetNodeValue() : String();
}

// An existing child is changed through SetNodeValue and so throws if it holds markup. A new child
// gets a text node even when the value is empty.
void TXMLNode::SetChildValue(const String& name, const String& value)
{
    IXMLNode child = GetChildNodes()->FindNode(name);
    if (child) {
        child->SetNodeValue(value);
        return;
    }
    IXMLNode added = AddChild(name);
    added->GetChildNodes()->Add(IXMLNode(new TXMLText(OwnerDocument(), value)));
}

IXMLNode TXMLNode::AddChild(const String& name)
{
    TXMLDocument* doc = OwnerDocument();
    IXMLNode element = doc ? IXMLNode(doc->CreateElement(name)) : IXMLNode(new TXMLElement(nullptr, name));
    return AppendChild(element);
}

IXMLNode TXMLNode::GetOrAddChild(const String& name)
{
    IXMLNode child = GetChildNodes()->FindNode(name);
    return child ? child : AddChild(name);
}

IXMLAttr TXMLNode::GetOrAddAttribute(const String& name, const String& value)
{
    IXMLNamedNodeMap map = GetAttributes();
    IXMLAttr attr = Supports<IXMLAttr>(map->FindNode(name));
    if (!attr) {
        TXMLDocument* doc = OwnerDocument();
        attr = doc ? doc->CreateAttribute(name) : IXMLAttr(new TXMLAttr(nullptr, name));
        map->Add(attr);
    }
    // An empty value means no change, so an existing attribute keeps what it has; SetAttribute can
    // be used to empty one.
    if (!value.empty()) attr->SetNodeValue(value);
    return attr;
}

// Every node holds its own reference to the document link, so the whole subtree, attributes
// included, has to be walked.
void TXMLNode::ClearDocumentReference()
{
    SetOwnerDocument(nullptr);
    for (const IXMLNode& child : GetChildNodes()->Items()) child->ClearDocumentReference();
    for (const IXMLNode& attr : GetAttributes()->Items()) attr->ClearDocumentReference();
}

// Adds or replaces the class for a tag, and a null class removes the entry. Tags are compared
// exactly here, while BindChild ignores ASCII case and takes the first entry that matches.
void TXMLNode::RegisterChildNode(const String& tagName, TXMLNodeClass nodeClass)
{
    if (HostNode) {
        HostNode->RegisterChildNode(tagName, nodeClass);
        return;
    }
    auto it = std::find_if(ChildNodeClasses.begin(), ChildNodeClasses.end(),
                           [&](const TNodeClassInfo& info) { return info.TagName == tagName; });
    if (it != ChildNodeClasses.end()) {
        if (nodeClass)
            it->NodeClass = nodeClass;
        else
            ChildNodeClasses.erase(it);
    } else if (nodeClass) {
        ChildNodeClasses.push_back({tagName, nodeClass});
    }
    // The next GetChildNodes makes new wrappers for registered tags, so children fetched earlier
    // may no longer be the objects in the list. Register classes before handing out children.
    ChildNodesChanged = true;
}

void TXMLNode::RegisterChildNodes(const std::vector<String>& tagNames, const std::vector<TXMLNodeClass>& nodeClasses)
{
    // Checked before the first registration, so a mismatch leaves the class table as it was.
    if (tagNames.size() != nodeClasses.size()) throw EXMLException(u"Mismatched paramaters to RegisterChildNodes");
    for (size_t i = 0; i < tagNames.size(); ++i) RegisterChildNode(tagNames[i], nodeClasses[i]);
}

IXMLNode TXMLNode::CreateCollection(TXMLNodeClass collectionClass, const GUID& itemInterface, const String& itemTag)
{
    // Climbs to the outermost host, which keeps hosting one level deep however collections are
    // nested.
    TXMLNode* host = this;
    while (host->HostNode) host = host->HostNode;
    IXMLNode hosted(MakeBoundNode(collectionClass, host->BoundNode, host->OwnerDocument(), host->ParentNode));
    hosted->HostNode = host;
    // Stored as a raw pointer: the caller owns the hosted node through the returned reference, and
    // its destructor takes it out of this list.
    host->HostedNodes.push_back(hosted.get());
    if (auto* collection = dynamic_cast<TXMLNodeCollection*>(hosted.get())) {
        collection->ItemInterface = itemInterface;
        collection->ItemTag = itemTag;
    }
    // Replaces the list built while binding with the shared one, so both nodes work on the same
    // children.
    if (ChildNodes) hosted->ChildNodes = ChildNodes;
    return hosted;
}

const TNodeClassArray& TXMLNode::GetChildNodeClasses() const
{
    return HostNode ? HostNode->GetChildNodeClasses() : ChildNodeClasses;
}

// Takes the children of the bound node, or the present list when there is none, and passes each
// through BindChild to be wrapped where a class is registered.
IXMLNodeList TXMLNode::BuildChildList()
{
    IXMLNodeList list(new TXMLNodeList(this));
    IXMLNodeList source = BoundNode ? BoundNode->GetChildNodes() : ChildNodes;
    if (source)
        for (const IXMLNode& child : source->Items()) list->Add(BindChild(child));
    return list;
}

IXMLNode TXMLNode::BindChild(const IXMLNode& child)
{
    if (HostNode) return HostNode->BindChild(child);
    const TNodeClassArray& classes = GetChildNodeClasses();
    if (classes.empty()) return child;
    String name = child->GetNodeName();
    for (const TNodeClassInfo& info : classes)
        if (SameNameNoCase(info.TagName, name)) {
            // Wraps the underlying node rather than an existing wrapper, so repeated rebuilds do
            // not stack wrappers on one another.
            IXMLNode target = child->BoundNode ? child->BoundNode : child;
            return IXMLNode(MakeBoundNode(info.NodeClass, target, OwnerDocument(), this));
        }
    return child;
}

// Returns a raw pointer that the caller must put into an IXMLNode at once, as both callers here
// do.
TXMLNode* TXMLNode::MakeBoundNode(TXMLNodeClass nodeClass, const IXMLNode& bound, TXMLDocument* document,
                                  TXMLNode* parent)
{
    TXMLNode* node = nodeClass();
    node->BindTo(bound, document, parent);
    return node;
}

// Document and BoundNode must be set before BuildChildList, which reads both. A null bound node
// leaves this one standing alone on its own data.
void TXMLNode::BindTo(const IXMLNode& bound, TXMLDocument* document, TXMLNode* parent)
{
    ParentNode = parent;
    SetOwnerDocument(document);
    BoundNode = bound;
    if (!bound) return;
    ChildNodes = BuildChildList();
    Attributes = new TXMLNamedNodeMap(this);
    for (const IXMLNode& attr : bound->GetAttributes()->Items()) {
        // Each attribute gets a wrapper bound to the original, so a value set through the wrapper
        // reaches the underlying node.
        IXMLNode wrapper(new TXMLAttr(TXMLNode::BindTag{}));
        wrapper->SetOwnerDocument(document);
        wrapper->BoundNode = attr;
        Attributes->Add(wrapper);
    }
}

void TXMLNode::ReadFromStream(TXMLTextStream&) {}

void TXMLNode::WriteChildren(TXMLTextStream& stream)
{
    IXMLNodeList kids = GetChildNodes();
    // Returns before the indent changes, so a node without children writes nothing here.
    if (kids->GetLength() == 0) return;
    stream.IncIndent();
    for (const IXMLNode& child : kids->Items()) child->WriteToStream(stream);
    stream.DecIndent();
}

void TXMLNode::WriteToStream(TXMLTextStream& stream)
{
    WriteChildren(stream);
}

// ---------------------------------------------------------------- classes

TXMLElement::TXMLElement(TXMLDocument* document, const String& tagName) : TXMLNode(nullptr, document)
{
    NodeType = ELEMENT_NODE;
    NodeName = tagName;
}

TXMLAttr::TXMLAttr(TXMLDocument* document, const String& name) : TXMLNode(nullptr, document)
{
    NodeType = ATTRIBUTE_NODE;
    NodeName = name;
}

// Attribute values come back as they are, without the trimming the base GetText may do.
String TXMLAttr::GetText()
{
    return GetNodeValue();
}

void TXMLAttr::SetNodeValue(const String& value)
{
    if (BoundNode)
        BoundNode->SetNodeValue(value);
    else
        NodeValue = value;
}

// The content sits in Data rather than NodeValue, which is why both value methods are overridden
// below.
TXMLProcessingInstruction::TXMLProcessingInstruction(TXMLDocument* document, const String& target, const String& data)
    : TXMLNode(nullptr, document), Data(data)
{
    NodeType = PROCESSING_INSTRUCTION_NODE;
    NodeName = target;
}

String TXMLProcessingInstruction::GetNodeValue()
{
    return BoundNode ? BoundNode->GetNodeValue() : Data;
}

void TXMLProcessingInstruction::SetNodeValue(const String& value)
{
    if (BoundNode)
        BoundNode->SetNodeValue(value);
    else
        Data = value;
}

TXMLCharacterData::TXMLCharacterData(TXMLDocument* document, BYTE type, const char16_t* name)
    : TXMLNode(nullptr, document)
{
    NodeType = type;
    NodeName = name;
}

// Line ends are normalized where the value is stored; a bound node passes the raw value on and
// leaves that to its target.
void TXMLCharacterData::SetNodeValue(const String& value)
{
    if (BoundNode)
        BoundNode->SetNodeValue(value);
    else
        NodeValue = NormalizeLineEnds(value);
}

void TXMLCharacterData::SubstringData()
{
    NotImplemented(u"SubstringData");
}
void TXMLCharacterData::AppendData()
{
    NotImplemented(u"AppendData");
}
void TXMLCharacterData::InsertData()
{
    NotImplemented(u"InsertData");
}
void TXMLCharacterData::DeleteData()
{
    NotImplemented(u"DeleteData");
}
void TXMLCharacterData::ReplaceData()
{
    NotImplemented(u"ReplaceData");
}

TXMLText::TXMLText(TXMLDocument* document, const String& value) : TXMLCharacterData(document, TEXT_NODE, u"#text")
{
    if (!value.empty()) SetNodeValue(value);
}

void TXMLText::SplitText()
{
    NotImplemented(u"SplitText");
}

// "]]>" inside the content would close the section early once written out. "a]]b" passes, "a]]>b"
// throws.
static void CheckCData(const String& value)
{
    if (value.find(u"]]>") != String::npos) throw EXMLException(5, 50);
}

TXMLCDATASection::TXMLCDATASection(TXMLDocument* document, const String& value)
    : TXMLText(document, CDATA_SECTION_NODE, u"#cdata-section")
{
    // Stored directly rather than through the character data setter, so "\r\n" inside a CDATA
    // section is kept.
    CheckCData(value);
    NodeValue = value;
}

void TXMLCDATASection::SetData(const String& value)
{
    CheckCData(value);
    NodeValue = value;
}

void TXMLCDATASection::SetNodeValue(const String& value)
{
    if (BoundNode) {
        BoundNode->SetNodeValue(value);
        return;
    }
    // Checked before the assignment, so a refused value leaves the old one in place.
    CheckCData(value);
    NodeValue = value;
}

TXMLDocumentType::TXMLDocumentType(TXMLDocument* document, const String& value)
    : TXMLText(document, DOCUMENT_TYPE_NODE, u"#doctype")
{
    if (!value.empty()) SetNodeValue(value);
}

TXMLComment::TXMLComment(TXMLDocument* document, const String& value)
    : TXMLCharacterData(document, COMMENT_NODE, u"#comment")
{
    if (!value.empty()) SetNodeValue(value);
}

TXMLDocumentFragment::TXMLDocumentFragment(TXMLDocument* document) : TXMLNode(nullptr, document)
{
    NodeType = DOCUMENT_FRAGMENT_NODE;
    NodeName = u"#document-fragment";
}

// ---------------------------------------------------------------- lists

IXMLNode TXMLCustomList::GetItem(int index) const
{
    if (index < 0 || index >= GetLength()) ListIndexError(index);
    return m_items[static_cast<size_t>(index)];
}

// Throws when the name is absent, where FindNode returns null.
IXMLNode TXMLCustomList::GetNodeByName(const String& name) const
{
    IXMLNode node = FindNode(name);
    if (!node) throw EXMLException(base::WFormat(u"Node \"%s\" not found", name.c_str()));
    return node;
}

int TXMLCustomList::Add(const IXMLNode& node)
{
    m_items.push_back(node);
    return GetLength() - 1;
}

// Compares node identity, not name or content; -1 means not found.
int TXMLCustomList::IndexOf(const IXMLNode& node) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == node) return static_cast<int>(i);
    return -1;
}

void TXMLCustomList::Insert(int index, const IXMLNode& node)
{
    // An index equal to the length is allowed and appends; in GetItem and Delete it is out of
    // range.
    if (index < 0 || index > GetLength()) ListIndexError(index);
    m_items.insert(m_items.begin() + index, node);
}

// Returns the index the node had, or -1 if it was not there, which RemoveChild uses to report a
// miss.
int TXMLCustomList::Remove(const IXMLNode& node)
{
    int index = IndexOf(node);
    if (index >= 0) m_items.erase(m_items.begin() + index);
    return index;
}

void TXMLCustomList::Delete(int index)
{
    if (index < 0 || index >= GetLength()) ListIndexError(index);
    m_items.erase(m_items.begin() + index);
}

void TXMLCustomList::Clear()
{
    // Moved out first: releasing a node may reach back into this list.
    std::vector<IXMLNode> old;
    old.swap(m_items);
}

IXMLNode TXMLCustomList::FindNode(const String& name) const
{
    int index = IndexOfName(name);
    return index >= 0 ? m_items[static_cast<size_t>(index)] : nullptr;
}

// The first match wins, ignoring ASCII case, and a bound node is found by the name of its target.
int TXMLCustomList::IndexOfName(const String& name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (SameNameNoCase(m_items[i]->GetNodeName(), name)) return static_cast<int>(i);
    return -1;
}

int TXMLCustomList::RemoveByName(const String& name)
{
    int index = IndexOfName(name);
    if (index >= 0) m_items.erase(m_items.begin() + index);
    return index;
}

// The enumerator holds a counted reference, so the list stays alive for as long as it is being
// walked.
IXMLNodeListEnumerator TXMLCustomList::GetEnumerator()
{
    return IXMLNodeListEnumerator(new TXMLNodeListEnumerator(IXMLCustomList(this)));
}

// The position belongs to the list, so everyone calling GetNext on the same list advances one
// shared cursor. At the end it returns null and stays put.
IXMLNode TXMLNodeList::GetNext()
{
    if (Position >= GetLength()) return nullptr;
    return m_items[static_cast<size_t>(Position++)];
}

// A node of the same name is replaced in its slot, which keeps the attribute order; otherwise the
// node goes to the end.
void TXMLNamedNodeMap::SetNamedItem(const IXMLNode& node)
{
    int index = IndexOfName(node->GetNodeName());
    if (index >= 0)
        m_items[static_cast<size_t>(index)] = node;
    else
        m_items.push_back(node);
}

IXMLNode TXMLNamedNodeMap::RemoveNamedItem(const String& name)
{
    int index = IndexOfName(name);
    if (index < 0) return nullptr;
    IXMLNode node = m_items[static_cast<size_t>(index)];
    m_items.erase(m_items.begin() + index);
    return node;
}

// The length is read again on each call, so nodes appended during the walk are reached too. At the
// last item it returns false without moving.
bool TXMLNodeListEnumerator::MoveNext()
{
    if (m_index < m_list->GetLength() - 1) {
        ++m_index;
        return true;
    }
    return false;
}

} // namespace lx
