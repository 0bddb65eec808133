// The program's own XML document object model: reference-counted nodes with
// case-insensitive (ASCII) lookups, node lists, the parser, the writer, a
// small path language and the document with its load and save functions.
//
// A reference to a node or list is an intrusive counted pointer; the type
// names IXMLNode, IXMLElement, ... are those counted references. Asking a
// node for one of its interfaces is Supports<IXMLElement>(node).
//
// Text decoding: UTF-8 (with or without a byte-order mark), UTF-16 in both
// byte orders, UTF-32 with a mark, and the code pages of the code page table.
// The ANSI code page is Windows-1252 on this platform.
//
// Documents are used by one thread at a time; nothing here takes a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LxControls/LxBase.h"
#include "base/Guid.h"

namespace lx {

class TXMLNode;
class TXMLDocument;

// Intrusive counted reference.
template <typename T>
class XmlRef {
public:
    XmlRef() = default;
    XmlRef(std::nullptr_t) {}
    XmlRef(T* p) : m_p(p) { Acquire(); }
    XmlRef(const XmlRef& o) : m_p(o.m_p) { Acquire(); }
    XmlRef(XmlRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <typename U>
    XmlRef(const XmlRef<U>& o) : m_p(o.get())
    {
        Acquire();
    }
    ~XmlRef() { Drop(); }
    XmlRef& operator=(XmlRef o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    friend bool operator==(const XmlRef& a, const XmlRef& b) { return a.m_p == b.m_p; }
    friend bool operator==(const XmlRef& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    void Acquire()
    {
        if (m_p) m_p->AddRef();
    }
    void Drop()
    {
        if (m_p) m_p->Release();
        m_p = nullptr;
    }
    T* m_p = nullptr;
};

class TXMLCounted {
public:
    TXMLCounted() = default;
    TXMLCounted(const TXMLCounted&) = delete;
    TXMLCounted& operator=(const TXMLCounted&) = delete;
    virtual ~TXMLCounted() = default;
    void AddRef() { ++m_refCount; }
    void Release()
    {
        if (--m_refCount == 0) delete this;
    }

private:
    int m_refCount = 0;
};

class TXMLElement;
class TXMLAttr;
class TXMLProcessingInstruction;
class TXMLCharacterData;
class TXMLText;
class TXMLCDATASection;
class TXMLDocumentType;
class TXMLComment;
class TXMLDocumentFragment;
class TXMLCustomList;
class TXMLNodeList;
class TXMLNamedNodeMap;
class TXMLNodeListEnumerator;
class TXMLParseError;
class TXMLTextStream;

using IXMLNode = XmlRef<TXMLNode>;
using IXMLNodeInternal = XmlRef<TXMLNode>;
using IXMLElement = XmlRef<TXMLElement>;
using IXMLAttr = XmlRef<TXMLAttr>;
using IXMLProcessingInstruction = XmlRef<TXMLProcessingInstruction>;
using IXMLCharacterData = XmlRef<TXMLCharacterData>;
using IXMLText = XmlRef<TXMLText>;
using IXMLCDATASection = XmlRef<TXMLCDATASection>;
using IXMLDocumentType = XmlRef<TXMLDocumentType>;
using IXMLComment = XmlRef<TXMLComment>;
using IXMLDocumentFragment = XmlRef<TXMLDocumentFragment>;
using IXMLDocument = XmlRef<TXMLDocument>;
using IXMLCustomList = XmlRef<TXMLCustomList>;
using IXMLNodeList = XmlRef<TXMLNodeList>;
using IXMLNamedNodeMap = XmlRef<TXMLNamedNodeMap>;
using IXMLNodeListEnumerator = XmlRef<TXMLNodeListEnumerator>;
using IXMLParseError = XmlRef<TXMLParseError>;
using IXMLTextStream = XmlRef<TXMLTextStream>;

// Interface identifiers, for callers that name an interface by its GUID
// (CreateCollection's item interface, for one).
inline constexpr GUID IID_IXMLNode = MakeGuid("{F4D7D3DE-C6EC-4191-8E35-F652C2705E81}");
inline constexpr GUID IID_IXMLNodeInternal = MakeGuid("{CFE0CB93-AA1A-45AF-9C0F-43396120859A}");
inline constexpr GUID IID_IXMLElement = MakeGuid("{C858C4E1-FB3F-4C98-8BDE-671E060D17B9}");
inline constexpr GUID IID_IXMLAttr = MakeGuid("{10796B8E-FBAC-4ADF-BDD8-E4BBC5A5196F}");
inline constexpr GUID IID_IXMLProcessingInstruction = MakeGuid("{AF449E32-2615-4EF7-82B6-B2E9DCCE9FC3}");
inline constexpr GUID IID_IXMLCharacterData = MakeGuid("{613A6538-A0DC-49BC-AFA6-D8E611176B86}");
inline constexpr GUID IID_IXMLText = MakeGuid("{0EC46ED2-AB58-4DC9-B964-965615248564}");
inline constexpr GUID IID_IXMLCDATASection = MakeGuid("{CF58778D-775D-4299-884C-F1DC61925D54}");
inline constexpr GUID IID_IXMLDocumentType = MakeGuid("{E956F945-E8F6-4589-BF8D-D4DC23DE1089}");
inline constexpr GUID IID_IXMLComment = MakeGuid("{B094A54C-039F-4ED7-9331-F7CF5A711EDA}");
inline constexpr GUID IID_IXMLDocumentFragment = MakeGuid("{A21A11BF-E489-4416-9607-172EFA2CFE45}");
inline constexpr GUID IID_IXMLDocument = MakeGuid("{59A76970-451C-4343-947C-242EFF17413C}");
inline constexpr GUID IID_IXMLCustomList = MakeGuid("{6520A0BC-8738-4E40-8CDB-33713DED32ED}");
inline constexpr GUID IID_IXMLNodeList = MakeGuid("{66AF674E-4697-4356-ACCC-4258DA138EA1}");
inline constexpr GUID IID_IXMLNamedNodeMap = MakeGuid("{87964B1D-F6CC-46D2-A602-67E198C8BFF5}");
inline constexpr GUID IID_IXMLParseError = MakeGuid("{546E9AE4-4E1E-4014-B0B8-4F024C797544}");
inline constexpr GUID IID_IXMLTextStream = MakeGuid("{F3ECA11F-EA18-491C-B59A-4203D5DC8CCA}");

// The interface `I` of a node, null when its class does not offer it.
template <typename I, typename T>
I Supports(const XmlRef<T>& node)
{
    return I(dynamic_cast<decltype(I().get())>(node.get()));
}

enum : BYTE {
    ELEMENT_NODE = 1,
    ATTRIBUTE_NODE = 2,
    TEXT_NODE = 3,
    CDATA_SECTION_NODE = 4,
    ENTITY_REFERENCE_NODE = 5,
    ENTITY_NODE = 6,
    PROCESSING_INSTRUCTION_NODE = 7,
    COMMENT_NODE = 8,
    DOCUMENT_NODE = 9,
    DOCUMENT_TYPE_NODE = 10,
    DOCUMENT_FRAGMENT_NODE = 11,
    NOTATION_NODE = 12,
};

// Type names by code - 1, as put into message 89.
extern const char16_t* const NodeTypeNames[12];

// Messages by XML error code 0..130.
extern const char16_t* const XMLErrorMessages[131];
inline constexpr int XMLErrorCount = 131;

// The parse error codes raised here beyond the lenient core: input that ends
// inside markup, an open element at the end, and too deep nesting.
enum XMLErrorCode : int {
    XML_ERR_INTERNAL = 23,
    XML_ERR_TAGS_NOT_CLOSED = 41,
    XML_ERR_UNEXPECTED_EOF = 47,
    XML_ERR_PI_NOT_CLOSED = 51,
    XML_ERR_ELEMENT_NOT_CLOSED = 52,
    XML_ERR_END_ELEMENT_NOT_CLOSED = 53,
    XML_ERR_STRING_NOT_CLOSED = 54,
    XML_ERR_COMMENT_NOT_CLOSED = 55,
    XML_ERR_DECLARATION_NOT_CLOSED = 56,
    XML_ERR_CDATA_NOT_CLOSED = 58,
};

// Elements nested deeper than this are a parse error.
inline constexpr int XMLMaxNesting = 1000;

class EXMLException : public Exception {
public:
    // Message alone: both codes 0.
    explicit EXMLException(String message);
    // The table text of xmlCode formatted with args (at most two).
    EXMLException(int domCode, int xmlCode, std::vector<String> args = {});
    int DOMErrorCode = 0;
    int XMLErrorCode = 0;
};

// A node class: makes an object initialised as a plain node (no name, type 0)
// for binding; null means "no class".
using TXMLNodeClass = TXMLNode* (*)();
template <typename T>
TXMLNode* NodeClassOf()
{
    return new T(typename T::BindTag{});
}

struct TNodeClassInfo {
    String TagName;
    TXMLNodeClass NodeClass = nullptr;
};
using TNodeClassArray = std::vector<TNodeClassInfo>;

// Document liveness shared by the nodes a document made; the document clears
// it when it goes, so a node kept beyond its document never sees a dead one.
struct TXMLDocumentLink {
    TXMLDocument* Document = nullptr;
    int Refs = 0;
};

class TXMLNode : public TXMLCounted {
public:
    struct BindTag {};
    explicit TXMLNode(BindTag) {}
    TXMLNode(TXMLNode* parent, TXMLDocument* document);
    ~TXMLNode() override;

    // ---- IXMLNode ----
    IXMLNamedNodeMap GetAttributes();
    IXMLNodeList GetChildNodes();
    IXMLNode GetFirstChild();
    IXMLNode GetLastChild();
    IXMLNode GetNextSibling();
    String GetNodeName() const;
    BYTE GetNodeType() const;
    virtual String GetNodeValue();
    virtual IXMLDocument GetOwnerDocument();
    IXMLNode GetParentNode() const { return IXMLNode(ParentNode); }
    IXMLNode GetPreviousSibling();
    virtual void SetNodeValue(const String& value);
    void SetParentNode(TXMLNode* node) { ParentNode = node; }
    IXMLNode InsertBefore(const IXMLNode& newChild, const IXMLNode& refChild);
    IXMLNode ReplaceChild(const IXMLNode& newChild, const IXMLNode& oldChild);
    IXMLNode RemoveChild(const IXMLNode& oldChild);
    IXMLNode AppendChild(const IXMLNode& newChild);
    bool HasChildNodes();
    bool IsTextElement();
    IXMLNode CloneNode(bool deep);
    IXMLNode CloneNode(TXMLDocument* document, bool deep);
    String GetAttribute(const String& name);
    void SetAttribute(const String& name, const String& value);
    void RemoveAttribute(const String& name);
    IXMLAttr GetAttributeNode(const String& name);
    void SetAttributeNode(const IXMLAttr& attribute) {}
    void RemoveAttributeNode(const IXMLAttr& attribute);
    IXMLNodeList GetElementsByTagName(const String& name);
    virtual String GetText();
    virtual void SetText(const String& text);
    String GetXML();
    virtual void WriteToStream(TXMLTextStream& stream);
    bool IsEmpty();
    IXMLNode GetBoundNode() const { return BoundNode; }
    IXMLNode SelectSingleNode(const String& expression);
    IXMLNodeList SelectNodes(const String& expression);
    String GetChildValue(const String& name);
    void SetChildValue(const String& name, const String& value);
    IXMLNode AddChild(const String& name);
    IXMLNode AppendElement(const String& name) { return AddChild(name); }
    IXMLNode GetOrAddChild(const String& name);
    IXMLAttr GetOrAddAttribute(const String& name, const String& value);

    // ---- IXMLNodeInternal ----
    void ClearDocumentReference();
    void ClearParentReference() { ParentNode = nullptr; }
    void RegisterChildNode(const String& tagName, TXMLNodeClass nodeClass);
    void RegisterChildNodes(const std::vector<String>& tagNames, const std::vector<TXMLNodeClass>& nodeClasses);
    IXMLNode CreateCollection(TXMLNodeClass collectionClass, const GUID& itemInterface, const String& itemTag);
    void SetCollectionTag(int32_t value) { CollectionTag = value; }

    // The parser of each class; reads from the text stream into this node.
    virtual void ReadFromStream(TXMLTextStream& stream);
    virtual void SetChildNodes(const IXMLNodeList& list);

    TXMLDocument* OwnerDocument() const { return m_docLink ? m_docLink->Document : nullptr; }
    TXMLNode* HostNode = nullptr;
    int32_t CollectionTag = 0;

protected:
    friend class TXMLDocument;
    friend class TXMLCustomList;
    friend struct XMLParser;
    void SetOwnerDocument(TXMLDocument* document);
    void WriteChildren(TXMLTextStream& stream);
    TXMLNode* ParentNode = nullptr;
    BYTE NodeType = 0;
    String NodeName;
    String NodeValue;
    IXMLNode BoundNode;
    IXMLNamedNodeMap Attributes;
    IXMLNodeList ChildNodes;
    TNodeClassArray ChildNodeClasses;
    std::vector<TXMLNode*> HostedNodes;
    bool ChildNodesChanged = false;

private:
    IXMLNodeList BuildChildList();
    IXMLNode BindChild(const IXMLNode& child);
    void BindTo(const IXMLNode& bound, TXMLDocument* document, TXMLNode* parent);
    static TXMLNode* MakeBoundNode(TXMLNodeClass nodeClass, const IXMLNode& bound, TXMLDocument* document,
                                   TXMLNode* parent);
    const TNodeClassArray& GetChildNodeClasses() const;
    TXMLDocumentLink* m_docLink = nullptr;
};

// A node made by CreateCollection: the item interface and tag it serves.
class TXMLNodeCollection : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    GUID ItemInterface{};
    String ItemTag;
};

class TXMLElement : public TXMLNode {
public:
    using TXMLNode::BindTag;
    explicit TXMLElement(BindTag t) : TXMLNode(t) {}
    TXMLElement(TXMLDocument* document, const String& tagName);
    void SetTagName(const String& name) { NodeName = name; }
    void WriteToStream(TXMLTextStream& stream) override;
    void ReadFromStream(TXMLTextStream& stream) override;
};

class TXMLAttr : public TXMLNode {
public:
    explicit TXMLAttr(BindTag t) : TXMLNode(t) {}
    TXMLAttr(TXMLDocument* document, const String& name);
    String GetName() const { return NodeName; }
    bool GetSpecified() const { return true; }
    String GetValue() { return GetNodeValue(); }
    void SetValue(const String& value) { SetNodeValue(value); }
    String GetText() override;
    void SetNodeValue(const String& value) override;
    void WriteToStream(TXMLTextStream& stream) override;
    void ReadFromStream(TXMLTextStream& stream) override;
    bool Specified = true;
};

class TXMLProcessingInstruction : public TXMLNode {
public:
    explicit TXMLProcessingInstruction(BindTag t) : TXMLNode(t) {}
    TXMLProcessingInstruction(TXMLDocument* document, const String& target, const String& data);
    String GetData() const { return Data; }
    String GetTarget() const { return NodeName; }
    String GetNodeValue() override;
    void SetNodeValue(const String& value) override;
    void WriteToStream(TXMLTextStream& stream) override;
    void ReadFromStream(TXMLTextStream& stream) override;
    String Data;
};

class TXMLCharacterData : public TXMLNode {
public:
    explicit TXMLCharacterData(BindTag t) : TXMLNode(t) {}
    String GetData() const { return NodeValue; }
    int GetLength() const { return static_cast<int>(NodeValue.size()); }
    virtual void SetData(const String& value) { NodeValue = value; }
    void SubstringData();
    void AppendData();
    void InsertData();
    void DeleteData();
    void ReplaceData();
    void SetNodeValue(const String& value) override;
    void WriteToStream(TXMLTextStream& stream) override;

protected:
    TXMLCharacterData(TXMLDocument* document, BYTE type, const char16_t* name);
};

class TXMLText : public TXMLCharacterData {
public:
    explicit TXMLText(BindTag t) : TXMLCharacterData(t) {}
    TXMLText(TXMLDocument* document, const String& value);
    void SplitText();
    void ReadFromStream(TXMLTextStream& stream) override;

protected:
    TXMLText(TXMLDocument* document, BYTE type, const char16_t* name) : TXMLCharacterData(document, type, name) {}
};

class TXMLCDATASection : public TXMLText {
public:
    explicit TXMLCDATASection(BindTag t) : TXMLText(t) {}
    TXMLCDATASection(TXMLDocument* document, const String& value);
    void SetData(const String& value) override;
    void SetNodeValue(const String& value) override;
    void WriteToStream(TXMLTextStream& stream) override;
    void ReadFromStream(TXMLTextStream& stream) override;
};

class TXMLDocumentType : public TXMLText {
public:
    explicit TXMLDocumentType(BindTag t) : TXMLText(t) {}
    TXMLDocumentType(TXMLDocument* document, const String& value);
    void WriteToStream(TXMLTextStream& stream) override;
    void ReadFromStream(TXMLTextStream& stream) override;
};

class TXMLComment : public TXMLCharacterData {
public:
    explicit TXMLComment(BindTag t) : TXMLCharacterData(t) {}
    TXMLComment(TXMLDocument* document, const String& value);
    void WriteToStream(TXMLTextStream& stream) override;
    void ReadFromStream(TXMLTextStream& stream) override;
};

class TXMLDocumentFragment : public TXMLNode {
public:
    explicit TXMLDocumentFragment(BindTag t) : TXMLNode(t) {}
    explicit TXMLDocumentFragment(TXMLDocument* document);
    void ReadFromStream(TXMLTextStream& stream) override;
};

// ---- Lists ----
class TXMLCustomList : public TXMLCounted {
public:
    explicit TXMLCustomList(TXMLNode* owner) : m_owner(owner) {}
    int GetLength() const { return static_cast<int>(m_items.size()); }
    IXMLNode GetItem(int index) const; // EListError outside 0..length-1
    IXMLNode GetNodeByName(const String& name) const;
    int Add(const IXMLNode& node);
    int IndexOf(const IXMLNode& node) const;
    void Insert(int index, const IXMLNode& node);
    int Remove(const IXMLNode& node);
    void Delete(int index);
    void Clear();
    IXMLNode FindNode(const String& name) const;
    int IndexOfName(const String& name) const;
    int RemoveByName(const String& name);
    IXMLNodeListEnumerator GetEnumerator();
    TXMLNode* Owner() const { return m_owner; }
    // Direct view for loops inside the library.
    const std::vector<IXMLNode>& Items() const { return m_items; }

protected:
    TXMLNode* m_owner;
    std::vector<IXMLNode> m_items;
};

class TXMLNodeList : public TXMLCustomList {
public:
    using TXMLCustomList::TXMLCustomList;
    IXMLNode AddNode(const IXMLNode& node)
    {
        Add(node);
        return node;
    }
    void Reset() { Position = 0; }
    IXMLNode GetNext();
    int32_t Position = 0;
};

class TXMLNamedNodeMap : public TXMLCustomList {
public:
    using TXMLCustomList::TXMLCustomList;
    IXMLNode GetNamedItem(const String& name) const { return FindNode(name); }
    void SetNamedItem(const IXMLNode& node);
    IXMLNode RemoveNamedItem(const String& name);
};

class TXMLNodeListEnumerator : public TXMLCounted {
public:
    explicit TXMLNodeListEnumerator(IXMLCustomList list) : m_list(std::move(list)) {}
    IXMLNode GetCurrent() const { return m_list->GetItem(m_index); }
    bool MoveNext();

private:
    IXMLCustomList m_list;
    int m_index = -1;
};

// ---- Parse error record ----
class TXMLParseError : public TXMLCounted {
public:
    int32_t GetErrorCode() const { return ErrorCode; }
    int32_t GetFilePos() const { return FilePos; }
    int32_t GetLine() const { return Line; }
    int32_t GetLinePos() const { return LinePos; }
    String GetReason() const { return Reason; }
    String GetSrcText() const { return SrcText; }
    String GetURL() const { return URL; }
    int32_t ErrorCode = 0;
    int32_t FilePos = 0;
    int32_t Line = 0;
    int32_t LinePos = 0;
    String Reason;
    String SrcText;
    String URL;
};

// ---- Text stream ----
// Decodes bytes into UTF-16 code units for the parser and encodes the
// writer's text; one object reads or writes, never both.
class TXMLTextStream : public TXMLCounted {
public:
    enum Mode { ReadMode = 0, WriteMode = 1 };
    // Reading takes the rest of `stream` at once; writing empties it first and
    // writes the byte-order mark of a Unicode code page.
    TXMLTextStream(TStream& stream, int codePage, Mode mode);
    ~TXMLTextStream() override;

    int GetCodePage() const { return m_codePage; }
    void SetCodePage(int codePage);
    BYTE GetOutputFormat() const { return m_outputFormat; }
    void SetOutputFormat(BYTE format) { m_outputFormat = format; }
    void IncIndent();
    void DecIndent();
    void WriteIndent(bool force);
    void UndoRead();
    bool ReadChar(char16_t& ch);
    bool ReadString(String& s, int count);
    void AppendChar(char16_t ch)
    {
        if (m_bufferLength == m_buffer.size()) m_buffer.resize(m_buffer.size() * 2);
        m_buffer[m_bufferLength++] = ch;
    }
    String TakeBuffer();
    int BufferLength() const { return static_cast<int>(m_bufferLength); }
    void ClearBuffer() { m_bufferLength = 0; }
    void WriteString(std::u16string_view text);

    // Failure details.
    int32_t InputPosition() const;
    String PreviousToken() const { return m_previousToken; }
    String CurrentLineText();
    bool TakePreviousChar(char16_t& ch);
    int32_t Line = 0;
    int32_t LinePos = 0;
    // Element nesting of the reader in progress.
    int32_t Depth = 0;
    // Whether the input began with a byte-order mark (a declaration then
    // never changes the decoding).
    bool HasByteOrderMark() const { return m_hasBom; }
    // Writes what the writer produced to the target stream.
    void Flush();

private:
    bool Decode(char16_t& ch);
    void Encode(std::u16string_view text);
    void SelectDecoder();
    bool m_hasBom = false;
    TStream& m_stream;
    Mode m_mode;
    int m_codePage;
    // Reading.
    std::vector<BYTE> m_input;
    size_t m_pos = 0;
    size_t m_lineStart = 0;
    char16_t m_pendingLow = 0; // second unit of a surrogate pair
    char16_t m_previousChar = 0;
    bool m_canUndo = false;
    bool m_undoPending = false;
    bool m_redelivered = false;
    std::u16string m_buffer = std::u16string(256, u'\0');
    size_t m_bufferLength = 0;
    String m_previousToken;
    char16_t m_singleByte[256] = {}; // table of a single-byte code page
    struct Converter;
    std::unique_ptr<Converter> m_converter; // multi-byte code pages
    // Writing.
    BYTE m_outputFormat = 0;
    int32_t m_indent = -1;
    std::string m_output;
};

// Known encodings by name (ASCII case ignored); 0 when unknown.
int CodePageFromName(std::u16string_view name);

// ---- Document ----
class TXMLDocument : public TXMLNode {
public:
    TXMLDocument();
    static XmlRef<TXMLDocument> Create() { return XmlRef<TXMLDocument>(new TXMLDocument()); }
    static XmlRef<TXMLDocument> CreateWithRoot(const String& name);
    ~TXMLDocument() override;

    IXMLDocument GetOwnerDocument() override { return nullptr; }
    String GetText() override;

    IXMLDocumentType GetDocType() const { return DocType; }
    IXMLNode GetDocumentElement();
    void SetDocumentElement(const IXMLNode& node);
    bool GetPreserveWhiteSpace() const { return PreserveWhiteSpace; }
    void SetPreserveWhiteSpace(bool value) { PreserveWhiteSpace = value; }
    IXMLAttr CreateAttribute(const String& name);
    IXMLCDATASection CreateCDATASection(const String& data);
    IXMLComment CreateComment(const String& data);
    IXMLDocumentType CreateDocType(const String& data);
    IXMLDocumentFragment CreateDocumentFragment();
    IXMLElement CreateElement(const String& tagName);
    void CreateEntityReference(const String& name);
    IXMLProcessingInstruction CreateProcessingInstruction(const String& target, const String& data);
    IXMLText CreateTextNode(const String& data);
    bool Load(const String& fileName);
    bool LoadFromStream(TStream& stream, int codePage);
    void Save(const String& fileName, BYTE format, int codePage);
    void SaveToStream(TStream& stream, BYTE format, int codePage);
    bool LoadXML(const String& text);
    IXMLNode BindDocumentElement(const String& tagName, TXMLNodeClass nodeClass);
    IXMLParseError GetParseError() const { return ParseError; }
    String GetVersion();
    String GetEncoding();
    String GetStandalone();
    void SetVersion(const String& value);
    void SetEncoding(const String& value);
    void SetStandalone(const String& value);

    void WriteToStream(TXMLTextStream& stream) override;
    void ReadFromStream(TXMLTextStream& stream) override;
    TXMLDocumentLink* Link() const { return m_link; }

    IXMLDocumentType DocType;
    XmlRef<TXMLParseError> ParseError;
    bool PreserveWhiteSpace = true;

private:
    IXMLProcessingInstruction Declaration();
    String DeclarationValue(const String& name);
    void RebuildDeclaration(const String& name, const String& value);
    TXMLDocumentLink* m_link;
    String m_loadingFileName;
};

// Names compared with only the ASCII letters folded.
bool SameNameNoCase(std::u16string_view a, std::u16string_view b);

// CR or LF (a CR LF pair once) as "&#10;", the five markup characters as
// their entities; the apostrophe only when asked.
String EscapeXMLText(const String& text, bool escapeApostrophe);

// Entry points; the caller owns the document it receives.
XmlRef<TXMLDocument> XMLDocumentFromText(const String& text);
XmlRef<TXMLDocument> XMLDocumentFromUTF8(const std::string& bytes);
XmlRef<TXMLDocument> LoadXMLDocument(const String& fileName); // null when the file is missing
bool SaveXMLDocument(TXMLDocument* document, const String& fileName);

} // namespace lx
