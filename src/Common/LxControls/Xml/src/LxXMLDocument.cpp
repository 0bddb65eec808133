// The document: node factory, XML declaration, loading and saving, and the
// entry points of the unit.
#include <cerrno>
#include <cstring>

#include "LxControls/LxClasses.h"
#include "LxControls/LxXMLDOM.h"
#include "LxControls/WideFileUtils.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/WString.h"

namespace lx {

// Builds nodes for a document, fills its tree from bytes, writes it back out and edits its XML
// declaration. Load, LoadXML and the loading entry points at the end all lead to LoadFromStream,
// which decodes through a text stream and runs the parser; Save goes through SaveToStream. A parse
// error makes LoadFromStream return false with ParseError filled in, while other exceptions pass
// through. Nodes reach their document through a shared counted link, whose first count belongs to
// the document itself.
TXMLDocument::TXMLDocument()
    : TXMLNode(nullptr, nullptr), ParseError(new TXMLParseError()), m_link(new TXMLDocumentLink{this, 1})
{
    NodeType = DOCUMENT_NODE;
    NodeName = u"#document";
    // The base class was given a null document because m_link did not exist yet; only now can the
    // document be tied to itself.
    SetOwnerDocument(this);
}

XmlRef<TXMLDocument> TXMLDocument::CreateWithRoot(const String& name)
{
    XmlRef<TXMLDocument> doc = Create();
    doc->GetChildNodes()->Add(IXMLNode(doc->CreateElement(name)));
    return doc;
}

TXMLDocument::~TXMLDocument()
{
    ParseError = nullptr;
    // Every node this document made, in the tree or not, now sees no document.
    m_link->Document = nullptr;
    SetOwnerDocument(nullptr);
    // Drops the document's own count from construction. The link outlives the document for as long
    // as Refs stays above zero.
    if (--m_link->Refs == 0) delete m_link;
}

String TXMLDocument::GetText()
{
    // On a document without an element this call adds one with an empty name, so reading the text
    // can change the tree.
    return GetDocumentElement()->GetText();
}

IXMLNode TXMLDocument::GetDocumentElement()
{
    for (const IXMLNode& child : GetChildNodes()->Items())
        if (Supports<IXMLElement>(child)) return child;
    return AppendChild(IXMLNode(CreateElement(String())));
}

void TXMLDocument::SetDocumentElement(const IXMLNode& node)
{
    IXMLNodeList kids = GetChildNodes();
    const auto& items = kids->Items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->GetNodeType() == ELEMENT_NODE) {
            // The new node takes index i and pushes the old root to i + 1, where it is deleted.
            // With a declaration at 0 and the root at 1, the old root goes from 2. The loop must
            // end here because the list it walks has changed.
            kids->Insert(static_cast<int>(i), node);
            kids->Delete(static_cast<int>(i) + 1);
            return;
        }
    AppendChild(node);
}

IXMLAttr TXMLDocument::CreateAttribute(const String& name)
{
    return IXMLAttr(new TXMLAttr(this, name));
}

IXMLCDATASection TXMLDocument::CreateCDATASection(const String& data)
{
    return IXMLCDATASection(new TXMLCDATASection(this, data));
}

IXMLComment TXMLDocument::CreateComment(const String& data)
{
    return IXMLComment(new TXMLComment(this, data));
}

IXMLDocumentType TXMLDocument::CreateDocType(const String& data)
{
    // Unlike the other factories, this one also keeps the node, so GetDocType returns the latest
    // one made.
    DocType = new TXMLDocumentType(this, data);
    return DocType;
}

IXMLDocumentFragment TXMLDocument::CreateDocumentFragment()
{
    return IXMLDocumentFragment(new TXMLDocumentFragment(this));
}

IXMLElement TXMLDocument::CreateElement(const String& tagName)
{
    return IXMLElement(new TXMLElement(this, tagName));
}

void TXMLDocument::CreateEntityReference(const String&)
{
    throw EAssertionFailed(u"NYI - CreateEntityReference");
}

IXMLProcessingInstruction TXMLDocument::CreateProcessingInstruction(const String& target, const String& data)
{
    return IXMLProcessingInstruction(new TXMLProcessingInstruction(this, target, data));
}

IXMLText TXMLDocument::CreateTextNode(const String& data)
{
    return IXMLText(new TXMLText(this, data));
}

bool TXMLDocument::Load(const String& fileName)
{
    m_loadingFileName = fileName;
    try {
        TWideFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        return LoadFromStream(file, 65001);
    } catch (...) {
        // LoadFromStream clears the name itself; this covers a file that could not be opened.
        m_loadingFileName.clear();
        throw;
    }
}

bool TXMLDocument::LoadFromStream(TStream& stream, int codePage)
{
    // Clears the name on every way out, so a later load from a plain stream does not report an old
    // file as its URL.
    struct ClearName {
        String& name;
        ~ClearName() { name.clear(); }
    } clearName{m_loadingFileName};
    // The previous tree is gone from here on, even if parsing then fails.
    GetChildNodes()->Clear();
    TXMLTextStream text(stream, codePage, TXMLTextStream::ReadMode);
    try {
        ReadFromStream(text);
        return true;
    } catch (const EXMLException& e) {
        // The same record is refilled in place, so a reference taken from GetParseError earlier
        // sees the new values.
        TXMLParseError& err = *ParseError;
        err.ErrorCode = e.XMLErrorCode;
        err.FilePos = text.InputPosition();
        // The stream counts lines from 0; the record counts from 1.
        err.Line = text.Line + 1;
        err.LinePos = text.LinePos;
        // Takes the raw table text, without the arguments formatted into the exception's own
        // message.
        err.Reason = e.XMLErrorCode >= 0 && e.XMLErrorCode < XMLErrorCount ? XMLErrorMessages[e.XMLErrorCode] : u"%s";
        err.SrcText = text.CurrentLineText();
        if (err.SrcText.empty()) err.SrcText = text.PreviousToken();
        char16_t previous;
        if (err.SrcText.empty() && text.TakePreviousChar(previous)) err.SrcText = String(1, previous);
        err.URL = m_loadingFileName;
        return false;
    }
}

void TXMLDocument::SaveToStream(TStream& stream, BYTE format, int codePage)
{
    // A known encoding in the declaration wins over the codePage argument, which counts only when
    // the name is absent or unknown.
    int named = CodePageFromName(GetEncoding());
    TXMLTextStream text(stream, named ? named : codePage, TXMLTextStream::WriteMode);
    text.SetOutputFormat(format);
    WriteToStream(text);
    text.Flush();
}

void TXMLDocument::Save(const String& fileName, BYTE format, int codePage)
{
    // The whole document is made first and then put in place at once, so a
    // failed save never leaves a cut-off file where the old one was.
    TMemoryStream memory;
    SaveToStream(memory, format, codePage);
    std::string path = base::Utf16ToUtf8(WideExpandFileName(fileName));
    if (!base::WriteFileBytes(path, memory.Memory(), memory.Bytes().size())) {
        // Saved first, since building the message may overwrite errno.
        int err = errno;
        throw EFCreateError(
            base::WFormat(u"Cannot create file \"%s\". %S", base::Utf8ToUtf16(path).c_str(), std::strerror(err)));
    }
}

bool TXMLDocument::LoadXML(const String& text)
{
    TMemoryStream memory;
    // The byte-order mark keeps a declaration inside the text from switching the decoder. Units
    // are written low byte first on any host: '<' (0x003C) becomes 3C 00.
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + text.size() * 2);
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    memory.Write(bytes.data(), static_cast<LONGLONG>(bytes.size()));
    // The text stream reads from the current position, which the write left at the end.
    memory.SetPosition(0);
    return LoadFromStream(memory, 1200);
}

IXMLNode TXMLDocument::BindDocumentElement(const String& tagName, TXMLNodeClass nodeClass)
{
    RegisterChildNode(tagName, nodeClass);
    // An existing root is returned whatever its tag; tagName names a new element only when there
    // is none.
    for (const IXMLNode& child : GetChildNodes()->Items())
        if (Supports<IXMLElement>(child)) return child;
    return AppendChild(IXMLNode(CreateElement(tagName)));
}

IXMLProcessingInstruction TXMLDocument::Declaration()
{
    IXMLNode first = GetFirstChild();
    // Only the very first child counts, and its name must be lower-case.
    if (!first || first->GetNodeType() != PROCESSING_INSTRUCTION_NODE || first->GetNodeName() != u"xml") return nullptr;
    return Supports<IXMLProcessingInstruction>(first);
}

String TXMLDocument::DeclarationValue(const String& name)
{
    IXMLProcessingInstruction decl = Declaration();
    if (!decl) return String();
    const String data = decl->GetNodeValue();
    // A plain text search, not attribute parsing. In version="1.0" encoding="UTF-8", "encoding" is
    // found at 14, the quotes at 23 and 29, and the five characters between them are returned.
    // Anything missing gives an empty string.
    size_t at = data.find(name);
    if (at == String::npos) return String();
    size_t open = data.find_first_of(u"'\"", at + name.size());
    if (open == String::npos) return String();
    size_t close = data.find_first_of(u"'\"", open + 1);
    if (close == String::npos) return String();
    return data.substr(open + 1, close - open - 1);
}

String TXMLDocument::GetVersion()
{
    return DeclarationValue(u"version");
}
String TXMLDocument::GetEncoding()
{
    return DeclarationValue(u"encoding");
}
String TXMLDocument::GetStandalone()
{
    return DeclarationValue(u"standalone");
}
void TXMLDocument::SetVersion(const String& value)
{
    RebuildDeclaration(u"version", value);
}
void TXMLDocument::SetEncoding(const String& value)
{
    RebuildDeclaration(u"encoding", value);
}
void TXMLDocument::SetStandalone(const String& value)
{
    RebuildDeclaration(u"standalone", value);
}

void TXMLDocument::RebuildDeclaration(const String& name, const String& value)
{
    IXMLProcessingInstruction decl = Declaration();
    String parts[3][2] = {{u"version", u"1.0"}, {u"encoding", String()}, {u"standalone", String()}};
    if (decl) {
        for (auto& part : parts) {
            String v = DeclarationValue(part[0]);
            part[1] = v.empty() && part[0] == u"version" ? String(u"1.0") : v;
        }
    }
    String data;
    for (auto& part : parts) {
        // Replaced after the old values are read, so an empty value removes that part, even the
        // version. Setting encoding to UTF-16 with no declaration gives version="1.0"
        // encoding="UTF-16".
        if (part[0] == name) part[1] = value;
        if (part[1].empty()) continue;
        if (!data.empty()) data += u' ';
        data += base::WFormat(u"%s=\"%s\"", part[0].c_str(), part[1].c_str());
    }
    IXMLNode fresh(CreateProcessingInstruction(u"xml", data));
    if (decl) {
        ReplaceChild(fresh, IXMLNode(decl));
    } else {
        // Must be at index 0, the only place Declaration looks.
        GetChildNodes()->Insert(0, fresh);
        fresh->SetParentNode(this);
    }
}

XmlRef<TXMLDocument> XMLDocumentFromText(const String& text)
{
    XmlRef<TXMLDocument> doc = TXMLDocument::Create();
    doc->SetEncoding(u"UTF-16");
    doc->LoadXML(text);
    return doc;
}

XmlRef<TXMLDocument> XMLDocumentFromUTF8(const std::string& bytes)
{
    XmlRef<TXMLDocument> doc = TXMLDocument::Create();
    TAnsiStringStream stream(bytes);
    // The result is dropped: the caller gets a document even for malformed input and learns of the
    // failure from GetParseError.
    doc->LoadFromStream(stream, 65001);
    return doc;
}

XmlRef<TXMLDocument> LoadXMLDocument(const String& fileName)
{
    // Null means only a missing file; one that exists but cannot be opened throws.
    if (!WideFileExists(fileName)) return nullptr;
    XmlRef<TXMLDocument> doc = TXMLDocument::Create();
    doc->Load(fileName);
    return doc;
}

bool SaveXMLDocument(TXMLDocument* document, const String& fileName)
{
    document->Save(fileName, 2, 65001);
    // Failure is reported by the exception from Save, never by false.
    return true;
}

} // namespace lx
