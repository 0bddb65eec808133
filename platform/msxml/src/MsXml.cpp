/*
 * Implements the DOM interfaces as small wrappers around libxml2 nodes. The wrappers, lists and
 * attribute maps of one document hold the same DocState by shared pointer, and it alone frees the
 * trees, so a raw node pointer in a wrapper stays valid as long as the wrapper does. Wrap turns a
 * node into the wrapper class for its type, and NodeOf finds the node behind an interface that a
 * caller passes in. Text crosses the border as UTF-8 on the libxml2 side and BSTR on the DOM side.
 * Loading puts a new tree into the state, and saving serialises the current one.
 */
#include "msxml/MsXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/File.h"
#include "base/WString.h"
#include "com/Server.h"

namespace {

using com::ComPtr;

// Text between libxml2 (UTF-8) and the DOM (BSTR).
std::string U8(BSTR s)
{
    return base::Utf16ToUtf8(base::View(s));
}
const xmlChar* X(const std::string& s)
{
    // The result points into s. A temporary, as in X(U8(name)), lives until the end of the full
    // expression, which is enough for an argument of one call but not for keeping the pointer.
    return reinterpret_cast<const xmlChar*>(s.c_str());
}
BSTR ToBstr(const xmlChar* s)
{
    // A null pointer becomes an empty string, so a node without a name or content needs no special
    // case in the callers.
    return base::AllocBstr(base::Utf8ToUtf16(s ? reinterpret_cast<const char*>(s) : ""));
}
BSTR ToBstr(const std::string& s)
{
    return base::AllocBstr(base::Utf8ToUtf16(s));
}

// Takes ownership of a string that libxml2 allocated, such as the result of xmlNodeGetContent: the
// text is copied, then the original is released with xmlFree.
std::string OwnedText(xmlChar* s)
{
    std::string text = s ? reinterpret_cast<const char*>(s) : "";
    xmlFree(s);
    return text;
}

// What every wrapper of one document shares: the libxml2 document, the nodes
// that are not in its tree (created, removed or cloned), and the settings.
struct DocState {
    xmlDocPtr doc = nullptr;
    // Holds only the top node of each detached tree; its descendants are freed with it. A node
    // must leave this set when it is linked under a parent and enter it when it is unlinked, or it
    // would be freed twice or leak.
    std::set<xmlNodePtr> orphans;
    std::vector<xmlDocPtr> retired; // replaced by a load; wrappers may still point into them
    std::string encoding;           // from the declaration; empty when there is none
    // Decides alone whether Declaration returns a line. Encode uses the encoding even when this is
    // false.
    bool hasDeclaration = false;
    bool xpath = false; // selection language
    bool preserveWhiteSpace = false;
    std::string parseError;

    // doc is null here only if the allocation failed, which MsXmlCreateDocument checks before it
    // makes a wrapper.
    DocState() : doc(xmlNewDoc(X("1.0"))) {}
    // A copy would own the same trees and free them a second time.
    DocState(const DocState&) = delete;
    DocState& operator=(const DocState&) = delete;
    ~DocState()
    {
        // Orphans go before the documents: freeing a node looks at its document, for instance to
        // see whether a string belongs to that document's dictionary.
        for (xmlNodePtr n : orphans) xmlFreeNode(n);
        if (doc) xmlFreeDoc(doc);
        for (xmlDocPtr d : retired) xmlFreeDoc(d);
    }
    // Since this is a set, adopting a node twice does no harm, and releasing one that is not in it
    // does nothing.
    void Adopt(xmlNodePtr n) { orphans.insert(n); }
    void Release(xmlNodePtr n) { orphans.erase(n); }
};
using DocPtr = std::shared_ptr<DocState>;

// Private way back from an interface to the wrapped node.
constexpr IID IID_NodeAccess = MakeGuid("{6E1F0B7A-3D52-4C8E-9A61-2B7D5E0C4F13}");
// Implemented by NodeBase and reached only through IID_NodeAccess. The protected destructor keeps
// anyone from deleting a wrapper through it.
struct NodeAccess {
    virtual xmlNodePtr Node() const = 0;
    virtual const DocPtr& State() const = 0;

protected:
    ~NodeAccess() = default;
};

// Gives null for a null interface, for an object that is not one of these wrappers and for a node
// of another DocState. The last rule matters because each state frees its own nodes: linking a
// foreign node would give it two owners. Callers treat null as an invalid argument.
xmlNodePtr NodeOf(IUnknown* unk, const DocPtr& state)
{
    if (!unk) return nullptr;
    void* p = nullptr;
    // The private interface is not reference counted.
    if (FAILED(unk->QueryInterface(IID_NodeAccess, &p)) || !p) return nullptr;
    // The void pointer was made from a NodeAccess pointer in NodeBase::QueryInterface, so it must
    // be cast back to exactly that type.
    auto* access = static_cast<NodeAccess*>(p);
    return access->State() == state ? access->Node() : nullptr;
}

// Declared early because the lists, maps and nodes below create wrappers, while the definition
// needs their classes to be complete.
HRESULT Wrap(const DocPtr& state, xmlNodePtr node, REFIID iid, void** ppv);

// The common end of the navigation methods: a missing node is not an error but S_FALSE with a null
// output. The node is always asked for as IXMLDOMNode; methods that return a narrower interface
// call Wrap themselves.
template <typename Out>
HRESULT WrapOut(const DocPtr& state, xmlNodePtr node, Out** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!node) return S_FALSE;
    return Wrap(state, node, IID_IXMLDOMNode, reinterpret_cast<void**>(out));
}

// Knows just the four characters that XML counts as white space. Null and empty content also count
// as blank.
bool IsWhiteSpace(const xmlChar* s)
{
    for (; s && *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
    return true;
}

// Links without libxml2's merging of adjacent text nodes, which would free
// nodes that wrappers still point at.
void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before)
{
    // Unlinking comes first so that before->prev is current when it is read below. Moving A before
    // C in the list A B C first leaves B C; then A gets B as its previous node, giving B A C.
    xmlUnlinkNode(child);
    // A wrapper may hold a node of a document that a later load has replaced. Such a node must be
    // moved to the parent's document together with its subtree.
    if (child->doc != parent->doc) xmlSetTreeDoc(child, parent->doc);
    child->parent = parent;
    // A given `before` must be a child of parent, which the callers check; null appends. The first
    // and last pointers of the parent are updated by hand along with the sibling links.
    if (before) {
        child->next = before;
        child->prev = before->prev;
        if (before->prev)
            before->prev->next = child;
        else
            parent->children = child;
        before->prev = child;
    } else {
        child->next = nullptr;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }
}

// Insert uses this to refuse putting a node into itself or its own subtree, which would close the
// parent chain into a loop.
bool IsAncestorOrSelf(xmlNodePtr maybeAncestor, xmlNodePtr node)
{
    for (xmlNodePtr n = node; n; n = n->parent)
        if (n == maybeAncestor) return true;
    return false;
}

// The index predicates of the XSL pattern language count from 0.
std::string PatternToXPath(const std::string& pattern)
{
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '[') {
            // j runs over the digits after the bracket. For "CLSID[0]" i is 5 and j stops at 7 on
            // the closing bracket, so the digits are "0" and "[1]" is written. Then i moves to the
            // closing bracket and the loop goes on behind it.
            size_t j = i + 1;
            while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') ++j;
            // Only a bracket pair with nothing but digits is rewritten, so "[@id]" and "[]" pass
            // unchanged. The length test allows at most ten digits, which fit in a long long even
            // after adding 1.
            if (j > i + 1 && j < pattern.size() && pattern[j] == ']' && j - i < 12) {
                out += "[" + std::to_string(std::stoll(pattern.substr(i + 1, j - i - 1)) + 1) + "]";
                i = j;
                continue;
            }
        }
        out.push_back(pattern[i]);
    }
    return out;
}

// Evaluates a pattern for both select methods. An expression that cannot be evaluated, or one that
// yields a number, string or boolean such as count(x), sets E_FAIL; a node set without nodes is
// S_OK with an empty vector.
std::vector<xmlNodePtr> Select(const DocPtr& state, xmlNodePtr context, BSTR pattern, HRESULT* hr)
{
    std::vector<xmlNodePtr> nodes;
    *hr = S_OK;
    std::string expr = U8(pattern);
    if (!state->xpath) expr = PatternToXPath(expr);
    xmlXPathContextPtr ctx = xmlXPathNewContext(state->doc);
    if (!ctx) {
        *hr = E_OUTOFMEMORY;
        return nodes;
    }
    // Relative paths start at this node, while a path that begins with a slash starts from the
    // document.
    ctx->node = context;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(X(expr), ctx);
    if (!result)
        *hr = E_FAIL;
    else if (result->type == XPATH_NODESET && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr n = result->nodesetval->nodeTab[i];
            // Namespace results are a different libxml2 structure behind the same pointer type, so
            // they cannot be wrapped as nodes.
            if (n->type != XML_NAMESPACE_DECL) nodes.push_back(n);
        }
    } else if (result->type != XPATH_NODESET) {
        *hr = E_FAIL;
    }
    // Frees the result set but not the tree nodes in it, so the pointers copied above stay usable.
    if (result) xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    return nodes;
}

// A snapshot: the node pointers are collected when the list is made, so later insertions and
// removals in the tree do not change it. Removed nodes stay alive through m_state.
class NodeList final : public com::Object<IXMLDOMNodeList> {
public:
    NodeList(DocPtr state, std::vector<xmlNodePtr> nodes) : m_state(std::move(state)), m_nodes(std::move(nodes)) {}

    HRESULT get_item(LONG index, IXMLDOMNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        if (index < 0 || static_cast<size_t>(index) >= m_nodes.size()) return S_FALSE;
        return WrapOut(m_state, m_nodes[static_cast<size_t>(index)], node);
    }
    HRESULT get_length(LONG* length) override
    {
        if (!length) return E_POINTER;
        *length = static_cast<LONG>(m_nodes.size());
        return S_OK;
    }
    HRESULT nextNode(IXMLDOMNode** node) override
    {
        // The position advances only on S_OK, so at the end each further call returns S_FALSE
        // again until reset.
        HRESULT hr = get_item(static_cast<LONG>(m_next), node);
        if (hr == S_OK) ++m_next;
        return hr;
    }
    HRESULT reset() override
    {
        m_next = 0;
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IXMLDOMNodeList ? static_cast<IXMLDOMNodeList*>(this) : nullptr;
    }

private:
    DocPtr m_state;
    std::vector<xmlNodePtr> m_nodes;
    size_t m_next = 0;
};

HRESULT MakeList(const DocPtr& state, std::vector<xmlNodePtr> nodes, IXMLDOMNodeList** list)
{
    return com::CreateObject<NodeList>(IID_IXMLDOMNodeList, reinterpret_cast<void**>(list), state, std::move(nodes));
}

// Unlike NodeList this is a live view: each call walks the element's current attributes, so an
// index can mean another attribute after a change.
class AttributeMap final : public com::Object<IXMLDOMNamedNodeMap> {
public:
    AttributeMap(DocPtr state, xmlNodePtr element) : m_state(std::move(state)), m_element(element) {}

    HRESULT getNamedItem(BSTR name, IXMLDOMNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        xmlAttrPtr a = xmlHasProp(m_element, X(U8(name)));
        return WrapOut(m_state, reinterpret_cast<xmlNodePtr>(a), node);
    }
    HRESULT setNamedItem(IXMLDOMNode* item, IXMLDOMNode** out) override
    {
        xmlNodePtr n = NodeOf(item, m_state);
        // Takes only an attribute of this document that has no parent yet; one that is still on an
        // element must be removed there first.
        if (!n || n->type != XML_ATTRIBUTE_NODE || n->parent) return E_INVALIDARG;
        xmlAttrPtr old = xmlHasProp(m_element, n->name);
        if (old) {
            // The attribute of the same name is detached and adopted first, because xmlAddChild
            // would otherwise free it while a wrapper may still point at it.
            xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(old));
            m_state->Adopt(reinterpret_cast<xmlNodePtr>(old));
        }
        // From here on the element owns the attribute, so it must not stay among the orphans. The
        // output receives the new attribute, not the replaced one.
        m_state->Release(n);
        xmlAddChild(m_element, n);
        if (out) return WrapOut(m_state, n, out);
        return S_OK;
    }
    HRESULT removeNamedItem(BSTR name, IXMLDOMNode** out) override
    {
        if (out) *out = nullptr;
        xmlAttrPtr a = xmlHasProp(m_element, X(U8(name)));
        if (!a) return S_FALSE;
        auto* n = reinterpret_cast<xmlNodePtr>(a);
        xmlUnlinkNode(n);
        // The removed attribute stays alive as an orphan, so it can be returned here and set on an
        // element again later.
        m_state->Adopt(n);
        if (out) return WrapOut(m_state, n, out);
        return S_OK;
    }
    HRESULT get_item(LONG index, IXMLDOMNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        LONG i = 0;
        // Attributes form a linked list, so an index costs a walk from the start. A negative index
        // matches no position and ends in S_FALSE.
        for (xmlAttrPtr a = m_element->properties; a; a = a->next, ++i)
            if (i == index) return WrapOut(m_state, reinterpret_cast<xmlNodePtr>(a), node);
        return S_FALSE;
    }
    HRESULT get_length(LONG* length) override
    {
        if (!length) return E_POINTER;
        LONG n = 0;
        for (xmlAttrPtr a = m_element->properties; a; a = a->next) ++n;
        *length = n;
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IXMLDOMNamedNodeMap ? static_cast<IXMLDOMNamedNodeMap*>(this) : nullptr;
    }

private:
    DocPtr m_state;
    xmlNodePtr m_element;
};

// The operations every kind of node shares.
template <typename Iface>
class NodeBase : public com::Object<Iface>, public NodeAccess {
public:
    NodeBase(DocPtr state, xmlNodePtr node) : m_state(std::move(state)), m_raw(node) {}

    xmlNodePtr Node() const override { return Self(); }
    // A document wrapper always means the state's current document: loading
    // replaces it while older wrappers live on.
    xmlNodePtr Self() const
    {
        // m_raw may be a document that has been replaced. Reading its type still works because
        // DocState keeps retired documents until it is destroyed.
        return m_raw->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlNodePtr>(m_state->doc) : m_raw;
    }
    const DocPtr& State() const override { return m_state; }

    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        // Answered without adding a reference, so the caller must not release it. All other ids
        // take the normal path of com::Object.
        if (iid == IID_NodeAccess) {
            if (!ppv) return E_POINTER;
            *ppv = static_cast<NodeAccess*>(this);
            return S_OK;
        }
        return com::Object<Iface>::QueryInterface(iid, ppv);
    }

    HRESULT get_nodeName(BSTR* name) override
    {
        if (!name) return E_POINTER;
        // The switch covers the types that have a fixed DOM name; elements, attributes and
        // processing instructions use the name stored in the node.
        switch (Self()->type) {
        case XML_DOCUMENT_NODE: *name = ToBstr(std::string("#document")); break;
        case XML_TEXT_NODE: *name = ToBstr(std::string("#text")); break;
        case XML_CDATA_SECTION_NODE: *name = ToBstr(std::string("#cdata-section")); break;
        case XML_COMMENT_NODE: *name = ToBstr(std::string("#comment")); break;
        default: *name = ToBstr(Self()->name);
        }
        return S_OK;
    }
    HRESULT get_nodeValue(VARIANT* value) override
    {
        if (!value) return E_POINTER;
        VariantInit(value);
        // Elements and documents have no value of their own: the caller gets VT_NULL and S_FALSE.
        // Their text is available through get_text.
        if (Self()->type == XML_ELEMENT_NODE || Self()->type == XML_DOCUMENT_NODE) {
            value->vt = VT_NULL;
            return S_FALSE;
        }
        value->vt = VT_BSTR;
        value->bstrVal = ToBstr(OwnedText(xmlNodeGetContent(Self())));
        return S_OK;
    }
    HRESULT put_nodeValue(VARIANT value) override
    {
        if (Self()->type == XML_ELEMENT_NODE || Self()->type == XML_DOCUMENT_NODE) return E_FAIL;
        com::Variant v;
        if (FAILED(VariantChangeType(v.Ptr(), &value, 0, VT_BSTR))) return E_INVALIDARG;
        return SetText(v.Get().bstrVal);
    }
    HRESULT get_nodeType(DOMNodeType* type) override
    {
        // libxml2 numbers its node types 1 to 12 as the DOM does, so a cast is enough. Its HTML
        // document type lies outside that range and is mapped by hand.
        if (!type) return E_POINTER;
        *type = Self()->type == XML_HTML_DOCUMENT_NODE ? NODE_DOCUMENT : static_cast<DOMNodeType>(Self()->type);
        return S_OK;
    }
    HRESULT get_parentNode(IXMLDOMNode** parent) override
    {
        // libxml2 links an attribute to its element as parent, but the DOM says it has none. The
        // child and sibling methods below hide its text nodes and neighbours for the same reason.
        if (Self()->type == XML_ATTRIBUTE_NODE) {
            if (parent) *parent = nullptr;
            return parent ? S_FALSE : E_POINTER;
        }
        return WrapOut(m_state, Self()->parent, parent);
    }
    HRESULT get_childNodes(IXMLDOMNodeList** children) override
    {
        if (!children) return E_POINTER;
        std::vector<xmlNodePtr> nodes;
        if (Self()->type != XML_ATTRIBUTE_NODE)
            for (xmlNodePtr c = Self()->children; c; c = c->next) nodes.push_back(c);
        return MakeList(m_state, std::move(nodes), children);
    }
    HRESULT get_firstChild(IXMLDOMNode** child) override
    {
        return WrapOut(m_state, Self()->type == XML_ATTRIBUTE_NODE ? nullptr : Self()->children, child);
    }
    HRESULT get_lastChild(IXMLDOMNode** child) override
    {
        return WrapOut(m_state, Self()->type == XML_ATTRIBUTE_NODE ? nullptr : Self()->last, child);
    }
    HRESULT get_previousSibling(IXMLDOMNode** node) override
    {
        return WrapOut(m_state, Self()->type == XML_ATTRIBUTE_NODE ? nullptr : Self()->prev, node);
    }
    HRESULT get_nextSibling(IXMLDOMNode** node) override
    {
        return WrapOut(m_state, Self()->type == XML_ATTRIBUTE_NODE ? nullptr : Self()->next, node);
    }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** map) override
    {
        if (!map) return E_POINTER;
        *map = nullptr;
        if (Self()->type != XML_ELEMENT_NODE) return S_FALSE;
        return com::CreateObject<AttributeMap>(IID_IXMLDOMNamedNodeMap, reinterpret_cast<void**>(map), m_state, Self());
    }
    HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** out) override
    {
        // `before` stays null, which means append, when refChild is not an object or holds a null
        // pointer. An object that is no child of this node is an error instead of a silent append.
        xmlNodePtr before = nullptr;
        if (refChild.vt == VT_UNKNOWN || refChild.vt == VT_DISPATCH) {
            before = NodeOf(refChild.punkVal, m_state);
            if (refChild.punkVal && (!before || before->parent != Self())) return E_INVALIDARG;
        }
        return Insert(newChild, before, out);
    }
    HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out) override
    {
        xmlNodePtr old = NodeOf(oldChild, m_state);
        if (!old || old->parent != Self()) return E_INVALIDARG;
        // The new node is inserted while the old one still marks the place, and the old one is
        // taken out afterwards. If the insertion is refused, the tree is unchanged.
        HRESULT hr = Insert(newChild, old, nullptr);
        if (FAILED(hr)) return hr;
        xmlUnlinkNode(old);
        m_state->Adopt(old);
        if (out) return WrapOut(m_state, old, out);
        return S_OK;
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** out) override
    {
        if (out) *out = nullptr;
        xmlNodePtr c = NodeOf(child, m_state);
        // The parent test limits removal to direct children. Attributes also have this node as
        // parent in libxml2, so they are excluded here and are removed through the attribute
        // methods.
        if (!c || c->parent != Self() || c->type == XML_ATTRIBUTE_NODE) return E_INVALIDARG;
        xmlUnlinkNode(c);
        m_state->Adopt(c);
        if (out) return WrapOut(m_state, c, out);
        return S_OK;
    }
    HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** out) override { return Insert(newChild, nullptr, out); }
    HRESULT hasChildNodes(VARIANT_BOOL* has) override
    {
        if (!has) return E_POINTER;
        *has = (Self()->type != XML_ATTRIBUTE_NODE && Self()->children) ? VARIANT_TRUE : VARIANT_FALSE;
        return *has ? S_OK : S_FALSE;
    }
    HRESULT get_ownerDocument(IXMLDOMDocument** doc) override
    {
        if (!doc) return E_POINTER;
        *doc = nullptr;
        return Wrap(m_state, reinterpret_cast<xmlNodePtr>(m_state->doc), IID_IXMLDOMDocument,
                    reinterpret_cast<void**>(doc));
    }
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override
    {
        if (!clone) return E_POINTER;
        *clone = nullptr;
        if (Self()->type == XML_DOCUMENT_NODE) return E_NOTIMPL;
        // For xmlDocCopyNode 1 copies the whole subtree, while 2 copies the node with its
        // attributes but without children. The copy has no parent, so it is adopted until it is
        // inserted.
        xmlNodePtr copy = xmlDocCopyNode(Self(), m_state->doc, deep ? 1 : 2);
        if (!copy) return E_OUTOFMEMORY;
        m_state->Adopt(copy);
        return WrapOut(m_state, copy, clone);
    }
    HRESULT get_text(BSTR* text) override
    {
        if (!text) return E_POINTER;
        *text = ToBstr(OwnedText(xmlNodeGetContent(Self())));
        return S_OK;
    }
    HRESULT put_text(BSTR text) override { return SetText(text); }
    HRESULT get_xml(BSTR* xml) override
    {
        if (!xml) return E_POINTER;
        *xml = ToBstr(Serialize(Self()));
        return S_OK;
    }
    HRESULT selectNodes(BSTR pattern, IXMLDOMNodeList** list) override
    {
        if (!list) return E_POINTER;
        *list = nullptr;
        if (!pattern) return E_INVALIDARG;
        HRESULT hr;
        std::vector<xmlNodePtr> nodes = Select(m_state, Self(), pattern, &hr);
        if (FAILED(hr)) return hr;
        return MakeList(m_state, std::move(nodes), list);
    }
    HRESULT selectSingleNode(BSTR pattern, IXMLDOMNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        if (!pattern) return E_INVALIDARG;
        HRESULT hr;
        // The whole set is evaluated and its first node returned; an empty set becomes S_FALSE
        // with null through WrapOut.
        std::vector<xmlNodePtr> nodes = Select(m_state, Self(), pattern, &hr);
        if (FAILED(hr)) return hr;
        return WrapOut(m_state, nodes.empty() ? nullptr : nodes.front(), node);
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        if (iid == IID_IXMLDOMNode) return static_cast<IXMLDOMNode*>(this);
        return nullptr;
    }

    // Serialises one node (the whole document for the document node) in UTF-8.
    static std::string Serialize(xmlNodePtr node)
    {
        xmlBufferPtr buf = xmlBufferCreate();
        if (!buf) return {};
        std::string text;
        xmlSaveCtxtPtr save = xmlSaveToBuffer(buf, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
        if (save) {
            // The children are written one by one instead of saving the document as a whole, which
            // leaves the declaration to Declaration.
            if (node->type == XML_DOCUMENT_NODE) {
                for (xmlNodePtr c = node->children; c; c = c->next) xmlSaveTree(save, c);
            } else {
                xmlSaveTree(save, node);
            }
            // Closing flushes the pending output into the buffer, so the buffer may be read only
            // after this.
            xmlSaveClose(save);
            text.assign(reinterpret_cast<const char*>(xmlBufferContent(buf)),
                        static_cast<size_t>(xmlBufferLength(buf)));
        }
        xmlBufferFree(buf);
        return text;
    }

    // For an element the whole content is replaced by at most one text node. Detached children
    // remain usable and can be inserted again.
    HRESULT SetText(BSTR text)
    {
        std::string t = U8(text);
        if (Self()->type == XML_ELEMENT_NODE || Self()->type == XML_DOCUMENT_NODE) {
            // Children are detached, not freed: wrappers may still hold them.
            while (xmlNodePtr c = Self()->children) {
                xmlUnlinkNode(c);
                m_state->Adopt(c);
            }
            // Empty text leaves the element without children instead of with an empty text node.
            // The new node is linked at once, so it never becomes an orphan.
            if (!t.empty()) LinkChild(Self(), xmlNewDocText(m_state->doc, X(t)), nullptr);
            return S_OK;
        }
        xmlNodeSetContent(Self(), nullptr);
        xmlNodeAddContent(Self(), X(t));
        return S_OK;
    }

    // The one way in for appendChild, insertBefore and replaceChild. All checks come before the
    // tree is touched, so a refused node stays where it was. A node that already has a parent is
    // moved, since LinkChild unlinks it first.
    HRESULT Insert(IXMLDOMNode* newChild, xmlNodePtr before, IXMLDOMNode** out)
    {
        if (out) *out = nullptr;
        xmlNodePtr c = NodeOf(newChild, m_state);
        if (!c) return E_INVALIDARG;
        // Attributes are set through the element or its attribute map, and a document cannot be a
        // child.
        if (c->type == XML_ATTRIBUTE_NODE || c->type == XML_DOCUMENT_NODE) return E_FAIL;
        if (Self()->type != XML_ELEMENT_NODE && Self()->type != XML_DOCUMENT_NODE) return E_FAIL;
        if (IsAncestorOrSelf(c, Self())) return E_FAIL;
        if (Self()->type == XML_DOCUMENT_NODE) {
            // A processing instruction named "xml" is turned into settings and does not reach the
            // tree; other instructions are linked as ordinary children.
            if (c->type == XML_PI_NODE && xmlStrcmp(c->name, X("xml")) == 0) return SetDeclaration(c, out);
            if (c->type == XML_TEXT_NODE) return E_FAIL;
            // A document has one root element at most. Moving the present root to another place
            // among the document's children is allowed.
            if (c->type == XML_ELEMENT_NODE && xmlDocGetRootElement(m_state->doc) &&
                xmlDocGetRootElement(m_state->doc) != c)
                return E_FAIL;
        }
        // The parent's tree owns the node from now on. Left in the set, it would be freed once as
        // an orphan and once with the tree.
        m_state->Release(c);
        LinkChild(Self(), c, before);
        if (out) return WrapOut(m_state, c, out);
        return S_OK;
    }

    // The declaration is kept as the document's encoding, not as a node.
    HRESULT SetDeclaration(xmlNodePtr pi, IXMLDOMNode** out)
    {
        std::string data = pi->content ? reinterpret_cast<const char*>(pi->content) : "";
        m_state->hasDeclaration = true;
        // Cleared first, so a declaration without an encoding removes the one set before.
        m_state->encoding.clear();
        // In version="1.0" encoding="UTF-16" the word is found at 14, the opening quote at 23 and
        // the same kind of quote again at 30, so the six characters from 24 are taken: UTF-16.
        // Without a closing quote the encoding stays empty.
        size_t p = data.find("encoding");
        if (p != std::string::npos) {
            size_t q = data.find_first_of("'\"", p);
            if (q != std::string::npos) {
                size_t e = data.find(data[q], q + 1);
                if (e != std::string::npos) m_state->encoding = data.substr(q + 1, e - q - 1);
            }
        }
        // The node is not released from the orphans, since no tree takes it over; DocState frees
        // it at the end.
        if (out) return WrapOut(m_state, pi, out);
        return S_OK;
    }

    DocPtr m_state;
    xmlNodePtr m_raw;
};

// Wraps CDATA sections as well as text nodes; get_nodeName and get_nodeType still tell them apart.
class Text final : public NodeBase<IXMLDOMText> {
public:
    using NodeBase::NodeBase;

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IXMLDOMText ? static_cast<IXMLDOMText*>(this) : NodeBase::FindInterface(iid);
    }
};

// Used by Wrap for node types without a class of their own, such as comments. It offers
// IXMLDOMNode only.
class Generic final : public NodeBase<IXMLDOMNode> {
public:
    using NodeBase::NodeBase;
};

class ProcessingInstruction final : public NodeBase<IXMLDOMProcessingInstruction> {
public:
    using NodeBase::NodeBase;
    // libxml2 keeps the target as the node's name and the data as its content, so the general
    // getters already give both.
    HRESULT get_target(BSTR* target) override { return get_nodeName(target); }
    HRESULT get_data(BSTR* data) override { return get_text(data); }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IXMLDOMProcessingInstruction ? static_cast<IXMLDOMProcessingInstruction*>(this)
                                                       : NodeBase::FindInterface(iid);
    }
};

class Attribute final : public NodeBase<IXMLDOMAttribute> {
public:
    using NodeBase::NodeBase;
    HRESULT get_name(BSTR* name) override { return get_nodeName(name); }
    HRESULT get_value(VARIANT* value) override { return get_nodeValue(value); }
    HRESULT put_value(VARIANT value) override { return put_nodeValue(value); }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IXMLDOMAttribute ? static_cast<IXMLDOMAttribute*>(this) : NodeBase::FindInterface(iid);
    }
};

// Collects the descendant elements in document order with a stack of its own instead of recursion,
// so deep trees do not use up the call stack. The start node is not part of the result; "*"
// matches each element.
std::vector<xmlNodePtr> ElementsByTagName(xmlNodePtr root, const std::string& name)
{
    std::vector<xmlNodePtr> out;
    bool any = name == "*";
    std::vector<xmlNodePtr> stack;
    // Pushed from last to first, so that the first child is popped first. For a with the children
    // b and c the stack receives c, then b, and the output is a, b, c.
    for (xmlNodePtr c = root->last; c; c = c->prev) stack.push_back(c);
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        if (n->type != XML_ELEMENT_NODE) continue;
        if (any || xmlStrcmp(n->name, X(name)) == 0) out.push_back(n);
        for (xmlNodePtr c = n->last; c; c = c->prev) stack.push_back(c);
    }
    return out;
}

class Element final : public NodeBase<IXMLDOMElement> {
public:
    using NodeBase::NodeBase;
    HRESULT get_tagName(BSTR* name) override { return get_nodeName(name); }
    HRESULT getAttribute(BSTR name, VARIANT* value) override
    {
        if (!value) return E_POINTER;
        VariantInit(value);
        // Set before the checks that follow, so a null name and a missing attribute both leave
        // VT_NULL in the output.
        value->vt = VT_NULL;
        if (!name) return E_INVALIDARG;
        xmlAttrPtr a = xmlHasProp(Self(), X(U8(name)));
        if (!a) return S_FALSE;
        value->vt = VT_BSTR;
        value->bstrVal = ToBstr(OwnedText(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a))));
        return S_OK;
    }
    HRESULT setAttribute(BSTR name, VARIANT value) override
    {
        if (!name) return E_INVALIDARG;
        std::string n = U8(name);
        // xmlValidateName returns 0 for a valid name. Others are refused here because xmlSetProp
        // does not check, and the saved file would not be well-formed.
        if (xmlValidateName(X(n), 0) != 0) return E_FAIL;
        com::Variant text;
        if (FAILED(VariantChangeType(text.Ptr(), &value, 0, VT_BSTR))) return E_INVALIDARG;
        return xmlSetProp(Self(), X(n), X(U8(text.Get().bstrVal))) ? S_OK : E_FAIL;
    }
    HRESULT removeAttribute(BSTR name) override
    {
        xmlAttrPtr a = xmlHasProp(Self(), X(U8(name)));
        if (!a) return S_FALSE;
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(a));
        // Kept instead of freed because a wrapper of this attribute may still exist.
        m_state->Adopt(reinterpret_cast<xmlNodePtr>(a));
        return S_OK;
    }
    HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** list) override
    {
        if (!list) return E_POINTER;
        return MakeList(m_state, ElementsByTagName(Self(), U8(name)), list);
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IXMLDOMElement ? static_cast<IXMLDOMElement*>(this) : NodeBase::FindInterface(iid);
    }
};

// Compares without regard to case, so "utf-16" matches. Encode writes these names itself; other
// names go to libxml2's converter.
bool IsUtf16Name(std::string enc)
{
    for (char& c : enc) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return enc == "UTF-16" || enc == "UTF-16LE" || enc == "UCS-2" || enc == "UNICODE";
}

class Document final : public NodeBase<IXMLDOMDocument> {
public:
    // The base keeps the present document only to know the node type; Self looks up the current
    // one on each call.
    explicit Document(DocPtr state) : NodeBase(state, reinterpret_cast<xmlNodePtr>(state->doc)) {}

    HRESULT get_documentElement(IXMLDOMElement** root) override
    {
        if (!root) return E_POINTER;
        *root = nullptr;
        xmlNodePtr r = xmlDocGetRootElement(m_state->doc);
        if (!r) return S_FALSE;
        return Wrap(m_state, r, IID_IXMLDOMElement, reinterpret_cast<void**>(root));
    }
    HRESULT putref_documentElement(IXMLDOMElement* root) override
    {
        xmlNodePtr r = NodeOf(root, m_state);
        if (!r || r->type != XML_ELEMENT_NODE) return E_INVALIDARG;
        // An old root marks the position for the new one and is then detached and adopted, so
        // nodes before and after the root keep their order. Setting the present root again changes
        // nothing.
        if (xmlNodePtr old = xmlDocGetRootElement(m_state->doc); old && old != r) {
            LinkChild(reinterpret_cast<xmlNodePtr>(m_state->doc), r, old);
            xmlUnlinkNode(old);
            m_state->Adopt(old);
        } else if (!old) {
            LinkChild(reinterpret_cast<xmlNodePtr>(m_state->doc), r, nullptr);
        }
        // The document's tree owns the element now, whether or not it was an orphan before.
        m_state->Release(r);
        return S_OK;
    }
    HRESULT createElement(BSTR tagName, IXMLDOMElement** element) override
    {
        if (!element) return E_POINTER;
        *element = nullptr;
        // NewElement registers the element as an orphan, so it is freed with the state even if the
        // caller never inserts it.
        xmlNodePtr n = NewElement(tagName);
        if (!n) return E_FAIL;
        return Wrap(m_state, n, IID_IXMLDOMElement, reinterpret_cast<void**>(element));
    }
    HRESULT createTextNode(BSTR data, IXMLDOMText** text) override
    {
        if (!text) return E_POINTER;
        xmlNodePtr n = xmlNewDocText(m_state->doc, X(U8(data)));
        if (!n) return E_OUTOFMEMORY;
        m_state->Adopt(n);
        return Wrap(m_state, n, IID_IXMLDOMText, reinterpret_cast<void**>(text));
    }
    HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) override
    {
        if (!pi) return E_POINTER;
        *pi = nullptr;
        std::string t = U8(target);
        if (xmlValidateName(X(t), 0) != 0) return E_FAIL;
        xmlNodePtr n = xmlNewDocPI(m_state->doc, X(t), X(U8(data)));
        if (!n) return E_OUTOFMEMORY;
        // Adopted before wrapping, so the node has an owner even when Wrap fails. The other create
        // methods keep the same order.
        m_state->Adopt(n);
        return Wrap(m_state, n, IID_IXMLDOMProcessingInstruction, reinterpret_cast<void**>(pi));
    }
    HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) override
    {
        if (!attribute) return E_POINTER;
        *attribute = nullptr;
        std::string n = U8(name);
        if (xmlValidateName(X(n), 0) != 0) return E_FAIL;
        xmlAttrPtr a = xmlNewDocProp(m_state->doc, X(n), X(""));
        if (!a) return E_OUTOFMEMORY;
        m_state->Adopt(reinterpret_cast<xmlNodePtr>(a));
        return Wrap(m_state, reinterpret_cast<xmlNodePtr>(a), IID_IXMLDOMAttribute,
                    reinterpret_cast<void**>(attribute));
    }
    HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) override
    {
        if (!node) return E_POINTER;
        *node = nullptr;
        // Null and empty namespaces both have length 0 and pass; elements with a namespace cannot
        // be created here.
        if (SysStringLen(namespaceURI) != 0) return E_NOTIMPL;
        com::Variant t;
        if (FAILED(VariantChangeType(t.Ptr(), &type, 0, VT_I4))) return E_INVALIDARG;
        switch (t.Get().lVal) {
        case NODE_ELEMENT: {
            // The creating method hands out its own interface, and the query below adds the
            // reference for the caller. The ComPtr then drops the first one on return.
            ComPtr<IXMLDOMElement> e;
            HRESULT hr = createElement(name, e.Out());
            if (FAILED(hr)) return hr;
            return e->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(node));
        }
        case NODE_TEXT: {
            ComPtr<IXMLDOMText> e;
            // A text node has no name, so the name argument is not used and the node starts empty.
            HRESULT hr = createTextNode(nullptr, e.Out());
            if (FAILED(hr)) return hr;
            return e->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(node));
        }
        case NODE_ATTRIBUTE: {
            ComPtr<IXMLDOMAttribute> e;
            HRESULT hr = createAttribute(name, e.Out());
            if (FAILED(hr)) return hr;
            return e->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(node));
        }
        default: return E_NOTIMPL;
        }
    }
    HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** list) override
    {
        if (!list) return E_POINTER;
        return MakeList(m_state, ElementsByTagName(Self(), U8(name)), list);
    }
    HRESULT load(VARIANT source, VARIANT_BOOL* ok) override
    {
        if (ok) *ok = VARIANT_FALSE;
        if (source.vt != VT_BSTR || !source.bstrVal) return E_INVALIDARG;
        std::vector<std::uint8_t> bytes;
        if (!base::ReadFileBytes(U8(source.bstrVal), bytes)) {
            // An unreadable file also replaces the current document with an empty one. The caller
            // gets S_FALSE with *ok false, and get_parseErrorReason returns this text.
            Reset(nullptr, "the file cannot be read");
            return S_FALSE;
        }
        // No encoding is forced, so libxml2 takes it from the byte-order mark or the declaration.
        return Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), nullptr, ok);
    }
    HRESULT loadXML(BSTR text, VARIANT_BOOL* ok) override
    {
        if (ok) *ok = VARIANT_FALSE;
        // The text is already decoded: parse its UTF-8 form whatever its declaration says.
        std::string utf8 = U8(text);
        return Parse(utf8.data(), utf8.size(), "UTF-8", ok);
    }
    HRESULT save(VARIANT destination) override
    {
        if (destination.vt != VT_BSTR || !destination.bstrVal) return E_INVALIDARG;
        std::string bytes;
        // The bytes are complete before the file is opened, so a failed conversion leaves an
        // existing file alone.
        if (!Encode(bytes)) return E_FAIL;
        return base::WriteFileBytes(U8(destination.bstrVal), bytes.data(), bytes.size()) ? S_OK : E_FAIL;
    }
    HRESULT get_readyState(LONG* state) override
    {
        // Loading runs to its end inside load and loadXML, so the state is complete at any time.
        // For the same reason put_async ignores its argument.
        if (!state) return E_POINTER;
        *state = 4;
        return S_OK;
    }
    HRESULT put_async(VARIANT_BOOL) override { return S_OK; }
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) override
    {
        // Read by Parse, so it must be set before loading; a document that is already loaded does
        // not change.
        m_state->preserveWhiteSpace = preserve != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT setProperty(BSTR name, VARIANT value) override
    {
        // The only property known. Its value goes into the shared state, so it also changes
        // selection from node wrappers that were handed out earlier.
        if (U8(name) != "SelectionLanguage") return E_INVALIDARG;
        com::Variant v;
        if (FAILED(VariantChangeType(v.Ptr(), &value, 0, VT_BSTR))) return E_INVALIDARG;
        std::string lang = U8(v.Get().bstrVal);
        if (lang == "XPath")
            m_state->xpath = true;
        else if (lang == "XSLPattern")
            m_state->xpath = false;
        else
            return E_FAIL;
        return S_OK;
    }
    HRESULT get_parseErrorReason(BSTR* reason) override
    {
        if (!reason) return E_POINTER;
        *reason = ToBstr(m_state->parseError);
        return S_OK;
    }
    HRESULT get_xml(BSTR* xml) override
    {
        if (!xml) return E_POINTER;
        *xml = ToBstr(Declaration(false) + Serialize(Self()));
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IXMLDOMDocument ? static_cast<IXMLDOMDocument*>(this) : NodeBase::FindInterface(iid);
    }

private:
    xmlNodePtr NewElement(BSTR tagName)
    {
        std::string name = U8(tagName);
        if (xmlValidateName(X(name), 0) != 0) return nullptr;
        xmlNodePtr n = xmlNewDocNode(m_state->doc, nullptr, X(name), nullptr);
        if (n) m_state->Adopt(n);
        return n;
    }

    // Makes `doc` (null: a new empty document) the current one. The old one is
    // kept until the last wrapper goes, since nodes of it may still be held.
    void Reset(xmlDocPtr doc, std::string error)
    {
        if (!doc) doc = xmlNewDoc(X("1.0"));
        // The old tree is kept, not freed, so each load adds to the memory held until the state
        // goes.
        m_state->retired.push_back(m_state->doc);
        m_state->doc = doc;
        m_state->parseError = std::move(error);
    }

    void DropBlankText(xmlNodePtr node)
    {
        for (xmlNodePtr c = node->children; c;) {
            // Fetched first because c may be freed in this pass. Freeing directly is fine here:
            // Parse calls this before the document is put into the state, so no wrapper can point
            // at its nodes.
            xmlNodePtr next = c->next;
            if (c->type == XML_TEXT_NODE && IsWhiteSpace(c->content)) {
                xmlUnlinkNode(c);
                xmlFreeNode(c);
            } else if (c->type == XML_ELEMENT_NODE && xmlNodeGetSpacePreserve(c) != 1) {
                DropBlankText(c);
            }
            c = next;
        }
    }

    // Shared by load and loadXML; a non-null encoding means that the text was already decoded.
    // Both callers set *ok to false beforehand, so only success touches it. On failure the state
    // receives an empty document and the reason.
    HRESULT Parse(const char* data, size_t size, const char* encoding, VARIANT_BOOL* ok)
    {
        // No network, no external entities, no DTD loading.
        int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
        // The error is kept per thread by libxml2; without this, a message from an earlier parse
        // could be reported for this one.
        xmlResetLastError();
        xmlDocPtr doc = xmlReadMemory(data, static_cast<int>(size), nullptr, encoding, options);
        // Documents with a document type declaration are refused, as MSXML
        // prohibits DTDs by default: no entity can expand behind our back.
        const bool hasDtd = doc && (doc->intSubset || doc->extSubset);
        if (!doc || !xmlDocGetRootElement(doc) || hasDtd) {
            // The message is copied into a string before the document is freed and Reset runs.
            const xmlError* err = xmlGetLastError();
            std::string reason = hasDtd                ? "a document type declaration is not allowed"
                                 : err && err->message ? err->message
                                                       : "not well-formed";
            if (doc) xmlFreeDoc(doc);
            Reset(nullptr, reason);
            m_state->hasDeclaration = false;
            m_state->encoding.clear();
            return S_FALSE;
        }
        if (!m_state->preserveWhiteSpace) DropBlankText(reinterpret_cast<xmlNodePtr>(doc));
        // Either sign is enough: an encoding that libxml2 recorded, or a leading "<?xml". The size
        // test guards the read of five bytes.
        bool declared = doc->encoding != nullptr || (size >= 5 && std::string(data, 5) == "<?xml");
        std::string enc = doc->encoding ? reinterpret_cast<const char*>(doc->encoding) : "";
        Reset(doc, {});
        // Set after Reset, which does not touch these two fields. Text from loadXML gets neither
        // declaration nor encoding, so a later save writes plain UTF-8 without a declaration.
        m_state->hasDeclaration = declared && !encoding;
        m_state->encoding = encoding ? std::string() : enc;
        if (ok) *ok = VARIANT_TRUE;
        return S_OK;
    }

    // get_xml asks for the line without the encoding, because its result is a BSTR and no longer
    // bytes in that encoding; Encode asks for it in full. The result is empty unless the document
    // has a declaration.
    std::string Declaration(bool withEncoding) const
    {
        if (!m_state->hasDeclaration) return {};
        std::string d = "<?xml version=\"1.0\"";
        if (withEncoding && !m_state->encoding.empty()) d += " encoding=\"" + m_state->encoding + "\"";
        return d + "?>\r\n";
    }

    // Builds the complete file content for save. False means that the buffer could not be
    // allocated or that libxml2 could not convert or write a node, for example because it does not
    // know the encoding.
    bool Encode(std::string& bytes) const
    {
        std::string enc = m_state->encoding.empty() ? "UTF-8" : m_state->encoding;
        std::string body;
        if (IsUtf16Name(enc)) {
            // Declaration and body are joined before the conversion, so both end up in two-byte
            // units.
            std::u16string text = base::Utf8ToUtf16(Declaration(true) + Serialize(Self()));
            bytes = "\xFF\xFE";
            for (char16_t c : text) {
                // Low byte first, to match the mark FF FE: the letter A (0x0041) becomes 41 00 and
                // the euro sign (0x20AC) becomes AC 20. Working on bytes makes this independent of
                // the machine's byte order.
                bytes.push_back(static_cast<char>(c & 0xFF));
                bytes.push_back(static_cast<char>(c >> 8));
            }
            return true;
        }
        xmlBufferPtr buf = xmlBufferCreate();
        if (!buf) return false;
        xmlSaveCtxtPtr save = xmlSaveToBuffer(buf, enc.c_str(), XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
        bool ok = save != nullptr;
        if (save) {
            for (xmlNodePtr c = Self()->children; c; c = c->next)
                if (xmlSaveTree(save, c) < 0) ok = false;
            // Closing writes out what is still pending, so an error can show up only here and must
            // count as well.
            if (xmlSaveClose(save) < 0) ok = false;
            body.assign(reinterpret_cast<const char*>(xmlBufferContent(buf)),
                        static_cast<size_t>(xmlBufferLength(buf)));
        }
        xmlBufferFree(buf);
        bytes = Declaration(true) + body;
        return ok;
    }
};

// Asks for a new wrapper on each call and keeps no table of them, so two requests for one node
// give different objects. Compare nodes through NodeOf, not by interface pointer.
HRESULT Wrap(const DocPtr& state, xmlNodePtr node, REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!node) return E_INVALIDARG;
    switch (node->type) {
    case XML_ELEMENT_NODE: return com::CreateObject<Element>(iid, ppv, state, node);
    case XML_ATTRIBUTE_NODE: return com::CreateObject<Attribute>(iid, ppv, state, node);
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: return com::CreateObject<Text>(iid, ppv, state, node);
    case XML_PI_NODE: return com::CreateObject<ProcessingInstruction>(iid, ppv, state, node);
    // Only the state is passed on, because a document wrapper always follows the state's current
    // document.
    case XML_DOCUMENT_NODE: return com::CreateObject<Document>(iid, ppv, state);
    default: return com::CreateObject<Generic>(iid, ppv, state, node);
    }
}

} // namespace

// Each call makes a DocState of its own, so nodes cannot be moved between two documents created
// here.
HRESULT MsXmlCreateDocument(REFCLSID clsid, REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_DOMDocument && clsid != CLSID_DOMDocument30) return REGDB_E_CLASSNOTREG;
    // Prepares libxml2's global tables before the first document is made; repeated calls do
    // nothing.
    xmlInitParser();
    auto state = std::make_shared<DocState>();
    if (!state->doc) return E_OUTOFMEMORY;
    return com::CreateObject<Document>(iid, ppv, state);
}
