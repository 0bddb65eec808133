/*
 * Fills live forms and their components from XML descriptions, and turns binary form descriptions
 * into XML. InitXMLFormComponent (files) and InitCompiledFormComponent (Qt resources) go through
 * the form's classes base first, so a derived class's document is laid over what its base set. For
 * each document a TXMLReader applies attributes and typed child elements as published properties,
 * lets DefineProperties pick up defined data, then reads child components the same way. Its place
 * is kept in m_element, m_definedObject and m_definedElement, which nested reads must put back. In
 * the other direction TFormTextWriter reads a binary stream once, in order, and FormResourceToXML
 * parses the text it builds.
 */
#include "LxControls/LxXmlForms.h"

#include <charconv>
#include <functional>

#include <QFile>

#include "base/Path.h"
#include "base/WString.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

namespace lx {

using namespace vcl;

namespace {

std::vector<IXMLNode> Attributes(const IXMLNode& node)
{
    return node->GetAttributes()->Items();
}

bool HasAttribute(const IXMLNode& node, const String& name)
{
    return static_cast<bool>(node->GetAttributeNode(name));
}

// A child element with a non-empty Name is a component of its own, unless it carries ClassName:
// that attribute marks the value of an object property, which ReadProperties handles. ReadData
// relies on this split so that no element is read both ways.
bool IsComponent(const IXMLNode& e)
{
    return !e->GetAttribute(u"Name").empty() && !HasAttribute(e, u"ClassName");
}

bool IsCollectionElement(const IXMLNode& e)
{
    return SameNameNoCase(e->GetAttribute(u"ValueType"), u"Collection");
}

// Used for error messages only; objects that are not components, and components without a name,
// are shown by their class name.
String ComponentName(const TPersistent* object)
{
    auto* c = dynamic_cast<const TComponent*>(object);
    return c && !c->Name().empty() ? c->Name() : object->ClassName();
}

bool IsHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The caller must have checked c with IsHexDigit. Setting bit 0x20 folds upper case to lower, so
// 'B' (0x42) becomes 'b' (0x62) and gives 1 + 10 = 11.
int HexValue(char16_t c)
{
    return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
}

// Two hex digits a byte; white space and control characters between bytes are skipped.
std::vector<BYTE> HexBytes(const String& text)
{
    std::vector<BYTE> out;
    // Holds the first digit of a pair, or -1 between pairs. For "4A" it is 4 after the first
    // character, and the second adds the byte 4 * 16 + 10 = 74.
    int high = -1;
    for (char16_t c : text) {
        if (c <= u' ') continue;
        if (!IsHexDigit(c)) throw EReadError(u"Invalid binary value");
        if (high < 0) {
            high = HexValue(c);
        } else {
            out.push_back(static_cast<BYTE>(high * 16 + HexValue(c)));
            high = -1;
        }
    }
    // A digit left without its partner means an odd count, which is an error and not a short last
    // byte.
    if (high >= 0) throw EReadError(u"Invalid binary value");
    return out;
}

// A ValueType or DataType name and the text it types, as a binary value;
// false for a type name that stands for no value ("Null" and unknown names).
bool WriteTypedValue(TWriter& w, const String& type, const String& text)
{
    auto is = [&](const char16_t* name) { return SameNameNoCase(type, name); };
    if (is(u"Integer") || is(u"Int64"))
        w.WriteInteger(std::stoll(base::Utf16ToUtf8(base::Trim(text))));
    else if (is(u"String"))
        w.WriteString(text);
    else if (is(u"Ident") || is(u"Boolean"))
        w.WriteIdent(base::Trim(text));
    else if (is(u"Float"))
        w.WriteFloat(TextToFloat(text));
    else if (is(u"Single"))
        w.WriteSingle(static_cast<float>(TextToFloat(text)));
    else if (is(u"Double"))
        w.WriteDouble(TextToFloat(text));
    else if (is(u"Date"))
        w.WriteDate(TextToFloat(text));
    else if (is(u"Currency"))
        w.WriteCurrency(TextToFloat(text));
    else if (is(u"Set")) {
        std::vector<String> names;
        String name;
        // The added comma flushes the last name through the same branch as the others. "[akLeft,
        // akTop]" gives akLeft and akTop; empty names are dropped, so "[]" gives an empty set.
        for (char16_t c : text + u",") {
            if (c == u',') {
                if (!base::Trim(name).empty()) names.push_back(base::Trim(name));
                name.clear();
            } else if (c != u'[' && c != u']') {
                name += c;
            }
        }
        w.WriteSet(names);
    } else if (is(u"Binary")) {
        std::vector<BYTE> bytes = HexBytes(text);
        w.WriteBinary(bytes.data(), static_cast<int>(bytes.size()));
    } else if (is(u"nil")) {
        w.WriteValue(vaNil);
    } else {
        return false;
    }
    return true;
}

// Roots read by this unit keep names unique among the open forms.
String UniqueRootName(TComponent* root, const String& name)
{
    auto taken = [&](const String& candidate) {
        for (int i = 0; i < Screen()->FormCount(); ++i) {
            TCustomForm* f = Screen()->Forms(i);
            if (f != root && base::WEqualsNoCase(f->Name(), candidate)) return true;
        }
        return false;
    };
    String unique = name;
    for (int n = 1; !name.empty() && taken(unique); ++n) unique = name + u"_" + base::IntToWStr(n);
    return unique;
}

} // namespace

// Keeps document order and drops text, comments and other non-element nodes. A null node gives an
// empty list, so callers need no check of their own.
std::vector<IXMLNode> ChildElements(const IXMLNode& node)
{
    std::vector<IXMLNode> out;
    if (node)
        for (const IXMLNode& child : node->GetChildNodes()->Items())
            if (child->GetNodeType() == ELEMENT_NODE) out.push_back(child);
    return out;
}

// The base reader wants a stream, but the values come from elements, so it is handed the
// placeholder member m_none.
TXMLReader::TXMLReader(IXMLNode rootElement) : TReader(&m_none), m_root(std::move(rootElement)) {}

TXMLReader::~TXMLReader() = default;

TComponent* TXMLReader::ReadRootComponent(TComponent* root)
{
    String name = m_root->GetAttribute(u"Name");
    // A form in the designer keeps the name it has; otherwise the name is made unique before it is
    // set. ReadProperty skips Name on components, so this is where the root gets it.
    if (!(root->ComponentState() & csDesigning) && !name.empty()) root->SetName(UniqueRootName(root, name));
    BeginRoot(root, String());
    // ReadData is passed only the instance and takes its element from m_element, so this must be
    // set before the call.
    m_element = m_root;
    try {
        ReadData(root);
        EndRoot();
    } catch (...) {
        // BeginRoot has to be matched on both paths: EndRoot after a complete read, AbandonRoot
        // when reading throws.
        AbandonRoot();
        throw;
    }
    return root;
}

// Points m_element at the child for the duration of the base class call and puts the old element
// back even on an exception, so the parent's loop carries on from its own place. The element's tag
// is the class name; the Name attribute goes in separately.
TComponent* TXMLReader::ReadComponent(const IXMLNode& element)
{
    IXMLNode saved = m_element;
    m_element = element;
    try {
        TComponent* c = ReadComponentWith(element->GetNodeName(), element->GetAttribute(u"Name"), 0);
        m_element = saved;
        return c;
    } catch (...) {
        m_element = saved;
        throw;
    }
}

void TXMLReader::ReadData(TComponent* instance)
{
    TComponent* savedParent = Parent;
    TComponent* savedOwner = Owner;
    // A local copy, because m_element moves to each child while the children are being read.
    IXMLNode element = m_element;
    Parent = instance->GetChildParent();
    // Children belong to the instance's own child owner if it names one, otherwise to the root
    // being read.
    Owner = instance->GetChildOwner() ? instance->GetChildOwner() : Root;
    try {
        // The instance's own properties are set before its child components are read, so the
        // children find their parent already configured.
        ReadProperties(instance, element);
        for (const IXMLNode& child : ChildElements(element))
            if (IsComponent(child)) ReadComponent(child);
    } catch (...) {
        Parent = savedParent;
        Owner = savedOwner;
        m_element = element;
        throw;
    }
    Parent = savedParent;
    Owner = savedOwner;
    m_element = element;
}

// Works in three passes: attributes, then child elements, then the object's defined data. Elements
// with a ClassName or ValueType="Collection" are descended into through the existing property
// object; text elements with a ValueType are set like attributes; the rest are left for
// DefineProperties or, if they are components, for ReadData.
void TXMLReader::ReadProperties(TPersistent* object, const IXMLNode& element)
{
    for (const IXMLNode& attr : Attributes(element))
        if (!SameNameNoCase(attr->GetNodeName(), u"ClassName")) ReadProperty(object, attr);
    for (const IXMLNode& child : ChildElements(element)) {
        if (!child->GetAttribute(u"ClassName").empty() || IsCollectionElement(child)) {
            String name = child->GetNodeName();
            try {
                // The nested object must already exist in its owner; it is filled in place and
                // never created here. A null value or one of another kind ends up as the property
                // path error.
                TObject* value = GetObjectProp(object, name);
                if (auto* collection = dynamic_cast<TCollection*>(value))
                    ReadCollection(collection, child);
                else if (auto* sub = dynamic_cast<TPersistent*>(value))
                    ReadProperties(sub, child);
                else
                    throw EPropertyError(u"Invalid property path");
            } catch (const EReadError&) {
                throw;
            } catch (const Exception& e) {
                throw EReadError(u"Error reading " + ComponentName(object) + u"." + name + u": " + e.Message());
            }
        } else if (child->IsTextElement() && HasAttribute(child, u"ValueType")) {
            ReadProperty(object, child);
        }
    }
    // DefineProperty and DefineBinaryProperty are called back from DefineProperties without an
    // element, so they learn the object and element from these two members. The old values return
    // afterwards, also on an exception.
    TPersistent* savedObject = m_definedObject;
    IXMLNode savedElement = m_definedElement;
    m_definedObject = object;
    m_definedElement = element;
    try {
        object->DefineProperties(this);
    } catch (...) {
        m_definedObject = savedObject;
        m_definedElement = savedElement;
        throw;
    }
    m_definedObject = savedObject;
    m_definedElement = savedElement;
}

void TXMLReader::ReadProperty(TPersistent* object, const IXMLNode& node)
{
    String path = node->GetNodeName();
    bool isAttribute = node->GetNodeType() == ATTRIBUTE_NODE;
    // Component names are handled by ReadRootComponent and ReadComponent. For other persistent
    // objects Name is an ordinary property and is read below.
    if (dynamic_cast<TComponent*>(object) && SameNameNoCase(path, u"Name")) return;
    try {
        String last;
        TPersistent* target = WalkPropPath(object, path, last);
        // Names that are no published property are the object's defined data,
        // read with the other defined elements, or nothing of ours.
        if (const PropInfo* p = GetPropInfo(target, last))
            SetValue(target, *p, node, isAttribute ? node->GetNodeValue() : node->GetText());
    } catch (const EReadError&) {
        throw;
    } catch (const Exception& e) {
        throw EReadError(u"Error reading " + ComponentName(object) + u"." + path + u": " + e.Message());
    }
}

// Each kind is checked for its setter first, so a read-only property raises an EPropertyError,
// which ReadProperty turns into an EReadError naming the property. String text is passed on
// untrimmed, since its spaces are part of the value.
void TXMLReader::SetValue(TPersistent* object, const PropInfo& prop, const IXMLNode& node, const String& text)
{
    switch (prop.kind) {
    case TypeKind::Class:
        if (node->GetNodeType() == ELEMENT_NODE && IsCollectionElement(node)) {
            auto* collection = dynamic_cast<TCollection*>(prop.objGet(object));
            if (!collection) throw EPropertyError(u"Invalid property value");
            ReadCollection(collection, node);
        } else if (!prop.objSet) {
            throw EPropertyError(u"Property is read-only");
        } else {
            // The text names another component, which may come later in the document, so the
            // reference is recorded for resolving instead of being set now.
            AddFixup(object, prop.name, base::Trim(text));
        }
        return;
    // Event handlers are looked up by name on Root, the form being read, and not on the object
    // that has the event.
    case TypeKind::Method: SetMethodProp(object, prop.name, Root, base::Trim(text)); return;
    case TypeKind::String:
        if (!prop.strSet) throw EPropertyError(u"Property is read-only");
        break;
    case TypeKind::Float:
        if (!prop.floatSet) throw EPropertyError(u"Property is read-only");
        break;
    default:
        if (!prop.ordSet) throw EPropertyError(u"Property is read-only");
        break;
    }
    SetPropValue(object, prop.name, text, Root);
}

// Replaces the contents: when a derived class's document gives the same collection, the items from
// the base level are cleared, not added to. Each child element becomes one item whatever its tag.
// EndUpdate must run on the exception path too, or the collection would stay in its updating
// state.
void TXMLReader::ReadCollection(TCollection* collection, const IXMLNode& element)
{
    collection->BeginUpdate();
    try {
        collection->Clear();
        for (const IXMLNode& child : ChildElements(element)) ReadProperties(collection->Add(), child);
    } catch (...) {
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}

IXMLNode TXMLReader::DefinedElement(const String& name) const
{
    for (const IXMLNode& child : ChildElements(m_definedElement))
        if (SameNameNoCase(child->GetNodeName(), name)) return child;
    return nullptr;
}

// The read callback expects a TReader, so the element's text is first written as a binary value to
// a memory stream and then read back through a second reader. Nothing happens if there is no read
// callback or no matching element. If a type name stands for no value, the callback is not called
// at all, and a half-written list is dropped with it.
void TXMLReader::DefineProperty(const String& name, const TReaderProc& read, const TWriterProc&, bool)
{
    IXMLNode element = m_definedObject && read ? DefinedElement(name) : nullptr;
    if (!element) return;
    try {
        // A string list takes the element's whole text as its lines, without the binary round
        // trip.
        if (auto* strings = dynamic_cast<TStrings*>(m_definedObject)) {
            strings->SetText(element->GetText());
            return;
        }
        String type = element->GetAttribute(u"ValueType");
        TMemoryStream data;
        TWriter writer(&data);
        if (SameNameNoCase(type, u"List")) {
            String itemType = element->GetAttribute(u"DataType");
            // List items are strings unless DataType says otherwise. They come from child elements
            // if there are any, else from the lines of the element's text, so two lines give two
            // items.
            if (itemType.empty()) itemType = u"String";
            writer.WriteListBegin();
            std::vector<IXMLNode> items = ChildElements(element);
            if (items.empty()) {
                TStringList lines;
                lines.SetText(element->GetText());
                for (int i = 0; i < lines.Count(); ++i)
                    if (!WriteTypedValue(writer, itemType, lines.Get(i))) return;
            } else {
                for (const IXMLNode& item : items)
                    if (!WriteTypedValue(writer, itemType, item->GetText())) return;
            }
            writer.WriteListEnd();
        } else if (SameNameNoCase(type, u"Collection")) {
            writer.WriteValue(vaCollection);
            writer.WriteListEnd();
        } else if (!WriteTypedValue(writer, type, element->GetText())) {
            return;
        }
        // Writing leaves the position at the end; the reader must start at the first byte.
        data.SetPosition(0);
        TReader reader(&data);
        // The callback may resolve component names through its reader, so the temporary reader
        // gets the same roots as this one.
        reader.Root = Root;
        reader.LookupRoot = LookupRoot;
        read(&reader);
    } catch (const Exception& e) {
        throw EReadError(u"Error reading " + ComponentName(m_definedObject) + u"." + name + u": " + e.Message());
    } catch (const std::exception&) {
        throw EReadError(u"Error reading " + ComponentName(m_definedObject) + u"." + name +
                         u": Invalid property value");
    }
}

// The callback gets a stream holding just the decoded bytes, positioned at the start. Bad hex
// digits from HexBytes are reported with the object and property name.
void TXMLReader::DefineBinaryProperty(const String& name, const TStreamProc& read, const TStreamProc&, bool)
{
    IXMLNode element = m_definedObject && read ? DefinedElement(name) : nullptr;
    if (!element) return;
    try {
        std::vector<BYTE> bytes = HexBytes(element->GetText());
        TMemoryStream data;
        data.WriteBuffer(bytes.data(), static_cast<LONGLONG>(bytes.size()));
        data.SetPosition(0);
        read(&data);
    } catch (const Exception& e) {
        throw EReadError(u"Error reading " + ComponentName(m_definedObject) + u"." + name + u": " + e.Message());
    }
}

namespace {

// Needs an existing component and an xform document element, of which only the first child element
// is read. These checks fail with false before anything is changed; errors during the read itself
// throw.
bool ReadXMLFormDocument(TXMLDocument* document, TComponent*& component)
{
    if (!document) return false;
    IXMLNode root = document->GetDocumentElement();
    if (!root || !SameNameNoCase(root->GetNodeName(), u"xform")) return false;
    std::vector<IXMLNode> elements = ChildElements(root);
    if (elements.empty() || !component) return false;
    TXMLReader reader(elements.front());
    component = reader.ReadRootComponent(component);
    return true;
}

// The classes of form after stopClass down to its own, base first.
std::vector<const TClass*> FormClassChain(TComponent* form, const TClass& stopClass)
{
    std::vector<const TClass*> chain;
    for (const TClass* c = &form->ClassType(); c && c != &stopClass && c != &TComponent::Class(); c = c->Parent())
        chain.insert(chain.begin(), c);
    return chain;
}

// Reads one document a class level (read answers whether it read one) as
// one loading step, so the form is told Loaded once, after every level.
bool ReadFormLevels(TComponent* form, const TClass& stopClass, const std::function<bool(const TClass&)>& read)
{
    std::unique_ptr<TLoadingStep> step;
    // A form that is already loading belongs to an outer step, which will finish it; a second step
    // here would tell it Loaded too early.
    if (!(form->ComponentState() & csLoading)) step = std::make_unique<TLoadingStep>();
    bool any = false;
    // The call to read stands on the left of || on purpose: the other way round, levels after the
    // first success would be skipped.
    for (const TClass* c : FormClassChain(form, stopClass)) any = read(*c) || any;
    if (step) {
        auto finishing = std::move(step);
        finishing->Finish();
    }
    return any;
}

} // namespace

// A document that cannot be loaded as XML answers false, so callers can treat it as absent. Errors
// while filling the component are outside the try and reach the caller.
bool ReadXMLFormFile(const String& fileName, TComponent*& component)
{
    XmlRef<TXMLDocument> document;
    try {
        document = LoadXMLDocument(fileName);
    } catch (const EXMLException&) {
        return false;
    }
    return ReadXMLFormDocument(document.get(), component);
}

// The folder is taken relative to the program folder, and false is returned before any file is
// opened if IsInsideFolder rejects it. Each class level looks for a file named after the class;
// fileName is untouched until one has been read.
bool InitXMLFormComponent(TComponent* form, const TClass& stopClass, const String& folder, String& fileName)
{
    std::string base = base::ProgramFolder();
    std::string dir = folder.empty() ? base : base::JoinPath(base, base::Utf16ToUtf8(folder));
    if (!base::IsInsideFolder(dir, base)) return false;
    bool any = false;
    return ReadFormLevels(form, stopClass, [&](const TClass& c) {
        String path = base::Utf8ToUtf16(base::JoinPath(dir, base::Utf16ToUtf8(c.Name()) + ".xfm"));
        if (any) fileName = path;
        if (!ReadXMLFormFile(path, form) || any) return false;
        any = true;
        fileName = path;
        return true;
    });
}

String CompiledFormPath(const String& className)
{
    // The leading colon selects Qt's resource system, so TMainForm is looked up as
    // ":/xforms/TMainForm.xfm".
    return u":/xforms/" + className + u".xfm";
}

// Like the file variant, but from resources built into the program. A class without a resource, or
// with one that does not parse, just contributes nothing, and the remaining levels are still read.
bool InitCompiledFormComponent(TComponent* form, const TClass& stopClass)
{
    return ReadFormLevels(form, stopClass, [&](const TClass& c) {
        QFile file(QString::fromUtf16(CompiledFormPath(c.Name()).c_str()));
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QByteArray bytes = file.readAll();
        XmlRef<TXMLDocument> document;
        try {
            document = XMLDocumentFromUTF8(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
        } catch (const EXMLException&) {
            return false;
        }
        return ReadXMLFormDocument(document.get(), form);
    });
}

// ---- Binary form description to XML text ----
namespace {

// From 32 bytes on, a line break comes before every 32nd byte, the first included: 40 bytes give
// breaks before bytes 0 and 32. HexBytes skips these breaks when reading.
String Hex(const std::vector<BYTE>& bytes)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    String out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 32 == 0 && bytes.size() >= 32) out += u"\r\n";
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

String Fixed18(double v)
{
    // The largest double has 309 digits before the point; with sign, point and 18 decimals that is
    // 329 characters, so the buffer cannot run short. For 1.5 the result is 1 followed by a point,
    // a 5 and 17 zeros.
    char buffer[400];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 18);
    return base::Utf8ToUtf16(std::string(buffer, r.ptr));
}

// Turns one binary form description into XML text. Normally a component becomes <TButton
// Name="Button1" Caption="OK"/>; in language mode the tag is the component's name, as in <Button1
// Caption="OK"/>, and attributes and collection items keep string values only. One writer serves
// one Convert call, since the stream is consumed as it goes.
class TFormTextWriter {
public:
    TFormTextWriter(TStream* stream, bool languageMode)
        : m_stream(stream), m_reader(stream), m_languageMode(languageMode)
    {
    }
    String Convert()
    {
        m_reader.ReadSignature();
        Object(0);
        return m_out;
    }

private:
    // A list or collection property does not fit into an attribute, so it is held here until the
    // start tag is complete and then written as a child element.
    struct Nested {
        String name;
        String text;                                               // element text of a list
        std::vector<std::vector<std::pair<String, String>>> items; // collection items
        bool isList = false;
    };

    static String Indent(int level) { return String(static_cast<size_t>(level) * 2, u' '); }

    // Follows the stream's order: prefix, class, name, properties up to a list end, then child
    // objects up to a second list end. Both ends must be consumed, or the parent would take the
    // leftover marker for its own.
    void Object(int level)
    {
        BYTE flags = 0;
        int childPos = 0;
        m_reader.ReadPrefix(flags, childPos);
        String className = m_reader.ReadStr();
        String name = m_reader.ReadStr();
        String tag = m_languageMode && !name.empty() ? name : className;
        String attrs;
        if (!m_languageMode) {
            if (flags & ffInherited)
                attrs += u" FilerFlags=\"inherited\"";
            else if (flags & ffInline)
                attrs += u" FilerFlags=\"inline\"";
            if (flags & ffChildPos) attrs += u" ChildPos=\"" + base::IntToWStr(childPos) + u"\"";
            if (!name.empty()) attrs += u" Name=\"" + EscapeXMLText(name, true) + u"\"";
        }
        std::vector<Nested> nested;
        while (!m_reader.EndOfList()) {
            String prop = m_reader.ReadStr();
            Value(name.empty() ? className : name, prop, attrs, nested);
        }
        m_reader.ReadListEnd();
        String children;
        // Children append to m_out, but whether this tag closes itself depends on whether there
        // are any. The text so far is set aside, the children's text is gathered alone, and the
        // two are joined after the start tag.
        String saved = std::move(m_out);
        m_out.clear();
        while (!m_reader.EndOfList()) Object(level + 1);
        m_reader.ReadListEnd();
        children = std::move(m_out);
        m_out = std::move(saved);

        m_out += Indent(level) + u"<" + tag + attrs;
        if (nested.empty() && children.empty()) {
            m_out += u"/>\r\n";
            return;
        }
        m_out += u">\r\n";
        for (const Nested& n : nested) {
            if (n.isList) {
                m_out += Indent(level + 1) + u"<" + n.name + u">" + n.text + u"</" + n.name + u">\r\n";
                continue;
            }
            m_out += Indent(level + 1) + u"<" + n.name + u" ValueType=\"Collection\">\r\n";
            for (const auto& item : n.items) {
                m_out += Indent(level + 2) + u"<item";
                for (const auto& [k, v] : item) m_out += u" " + k + u"=\"" + v + u"\"";
                m_out += u"/>\r\n";
            }
            m_out += Indent(level + 1) + u"</" + n.name + u">\r\n";
        }
        m_out += children;
        m_out += Indent(level) + u"</" + tag + u">\r\n";
    }

    // One value: a plain one goes into attrs, lists and collections into nested.
    void Value(const String& owner, const String& prop, String& attrs, std::vector<Nested>& nested)
    {
        TValueType type = m_reader.NextValue();
        if (type == vaList) {
            Nested n{prop, String(), {}, true};
            m_reader.ReadListBegin();
            while (!m_reader.EndOfList()) {
                bool isString = false;
                String text = Plain(owner, prop, isString);
                // The character reference becomes a line feed when the XML is parsed, so every
                // item ends as a line of its own in the element's text.
                n.text += EscapeXMLText(text, true) + u"&#10;";
            }
            m_reader.ReadListEnd();
            nested.push_back(std::move(n));
            return;
        }
        if (type == vaCollection) {
            Nested n{prop, String(), {}, false};
            m_reader.ReadValue();
            while (!m_reader.EndOfList()) {
                std::vector<std::pair<String, String>> item;
                // An integer before the item's list is its optional order number and is kept as an
                // extra attribute.
                if (m_reader.NextValue() != vaList)
                    item.emplace_back(u"Order", base::IntToWStr(m_reader.ReadInteger()));
                m_reader.ReadListBegin();
                while (!m_reader.EndOfList()) {
                    String itemProp = m_reader.ReadStr();
                    bool isString = false;
                    // The value has to be read even when language mode then drops it, because
                    // reading is what moves the stream on to the next property.
                    String text = Plain(owner, itemProp, isString);
                    if (!m_languageMode || isString) item.emplace_back(itemProp, text);
                }
                m_reader.ReadListEnd();
                n.items.push_back(std::move(item));
            }
            m_reader.ReadListEnd();
            nested.push_back(std::move(n));
            return;
        }
        bool isString = false;
        String text = Plain(owner, prop, isString);
        if (!m_languageMode || isString) attrs += u" " + prop + u"=\"" + text + u"\"";
    }

    // The XML-escaped text of a value that is not a list or collection.
    String Plain(const String& owner, const String& prop, bool& isString)
    {
        TValueType type;
        try {
            type = m_reader.NextValue();
        } catch (const EReadError&) {
            BYTE b = 0;
            // Steps back over the byte that was not a known value type and reads it again
            // directly, so the message can give its number.
            m_stream->Seek(-1, soCurrent);
            m_stream->ReadBuffer(&b, 1);
            throw EReadError(u"Error reading " + owner + u"." + prop + u": " + base::IntToWStr(b));
        }
        isString = false;
        switch (type) {
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64: return base::IntToWStr(m_reader.ReadInteger());
        case vaExtended:
        case vaDouble: return Fixed18(m_reader.ReadFloat());
        case vaDate: {
            double v = m_reader.ReadFloat();
            // The suffixes d, s and c keep date, single and currency apart from plain
            // floating-point numbers, which have none.
            return FloatToText(v) + u"d";
        }
        case vaSingle: return FloatToText(m_reader.ReadFloat()) + u"s";
        case vaCurrency: return FloatToText(m_reader.ReadFloat()) + u"c";
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String: isString = true; return EscapeXMLText(m_reader.ReadString(), true);
        case vaIdent:
        case vaFalse:
        case vaTrue:
        case vaNil:
        case vaNull: return m_reader.ReadIdent();
        case vaSet: {
            m_reader.ReadValue();
            String text = u"[";
            // An empty name ends the set. The text has size 1 while it holds just the bracket, so
            // no comma comes before the first name; the result has the form "[akLeft, akTop]",
            // which WriteTypedValue can split again.
            for (String n = m_reader.ReadStr(); !n.empty(); n = m_reader.ReadStr())
                text += (text.size() > 1 ? u", " : u"") + n;
            return text + u"]";
        }
        case vaBinary: return Hex(m_reader.ReadBinary());
        default: throw EReadError(u"Error reading " + owner + u"." + prop + u": " + base::IntToWStr(type));
        }
    }

    TStream* m_stream;
    TReader m_reader;
    bool m_languageMode;
    String m_out;
};

} // namespace

// The stream must stand at the signature of a binary form description; EReadError from the
// conversion passes to the caller.
IXMLDocument FormResourceToXML(TStream* stream, bool languageMode)
{
    return IXMLDocument(XMLDocumentFromText(TFormTextWriter(stream, languageMode).Convert()).get());
}

} // namespace lx
