// The binary form description ("TPF0"): a component tree as class and
// component names, published property values by name, the objects' own
// defined data and child components, each list closed by a null value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include "FilerInternal.h"
#include "base/WString.h"
#include "vcl/Classes.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/TypInfo.h"

namespace vcl {
namespace {

// Turns component trees into a tagged byte stream and back. TReader and TWriter mirror each other:
// each value starts with a type byte, and the order of names, properties and children written must
// be the order read. Reading creates components and sets properties at once, but collects
// component references as fixups, because the target may come later in the stream. When the root
// is complete, references are set first and only then does the TLoadingStep call Loaded.
// References to forms that are not open wait in a mutex-guarded list shared by all readers, while
// the current step is kept per thread.
thread_local TLoadingStep* currentStep = nullptr;

// A reference to "Form.Component" of a form that was not open when the
// reference was read: set when that form has been read.
struct PendingReference {
    // The pointers here are not owned. An entry has to be removed before its instance or root is
    // destroyed, which is what DropPendingReferences is for.
    TObject* instance;
    String propName;
    String formName;
    String componentPath;
    TComponent* root; // the form the instance belongs to
};

std::mutex pendingMutex;
std::vector<PendingReference> pendingReferences;

TComponent* FindOpenForm(const String& name)
{
    for (int i = 0; i < Screen()->FormCount(); ++i)
        if (base::WEqualsNoCase(Screen()->Forms(i)->Name(), name)) return Screen()->Forms(i);
    return nullptr;
}

// Sets every pending reference whose form is open now.
void ResolvePendingReferences()
{
    // Matching entries are moved out under the lock and set after it is released. The mutex is not
    // recursive, so a property setter that came back to the pending list with the lock held would
    // block itself.
    std::vector<PendingReference> ready;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        std::erase_if(pendingReferences, [&](const PendingReference& p) {
            if (!FindOpenForm(p.formName)) return false;
            ready.push_back(p);
            return true;
        });
    }
    for (const PendingReference& p : ready)
        SetObjectProp(p.instance, p.propName, FindComponentPath(FindOpenForm(p.formName), p.componentPath));
}

// Exactly four bytes without a terminating zero, so it has to be compared and written with an
// explicit length.
const char kSignature[4] = {'T', 'P', 'F', '0'};

String Latin1ToString(const std::string& s)
{
    String out;
    for (unsigned char c : s) out += static_cast<char16_t>(c);
    return out;
}

// The limit is 255 characters because the length is stored in one byte. Only ASCII qualifies, so
// any other text is written as UTF-16 by WriteString and loses nothing.
bool FitsShortString(const String& s)
{
    return s.size() < 256 && std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; });
}

// An error already wrapped with the place it happened, passed on unchanged
// through the enclosing properties.
class EPropertyReadError : public EReadError {
public:
    using EReadError::EReadError;
};

// Names the component if it has a name and otherwise the class, so a collection item is reported
// by its class name. A bad size could read "Error reading Edit1.Font.Size: ..." with the full
// dotted path.
[[noreturn]] void PropertyError(const TPersistent* instance, const String& path, const String& message)
{
    auto* component = dynamic_cast<const TComponent*>(instance);
    String who = component && !component->Name().empty() ? component->Name() : instance->ClassName();
    throw EPropertyReadError(u"Error reading " + who + u"." + path + u": " + message);
}

} // namespace

// ---- Float text ----
String FloatToText(double value)
{
    char buffer[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // whatever the locale: 0.1 becomes "0.1". That never comes near 64 characters.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Latin1ToString(std::string(buffer, result.ptr));
}

double TextToFloat(const String& text)
{
    std::string s = base::Utf16ToUtf8(base::Trim(text));
    double v = 0;
    const char* begin = s.data();
    // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over here.
    if (!s.empty() && s[0] == '+') ++begin;
    auto result = std::from_chars(begin, s.data() + s.size(), v);
    // The number must use up the whole trimmed text: "1.5" is accepted, while "1.5x", an empty
    // text and a value out of range such as "1e999" raise the conversion error.
    if (s.empty() || result.ec != std::errc() || result.ptr != s.data() + s.size())
        throw EConvertError(u"'" + text + u"' is not a valid floating point value");
    return v;
}

// ---- TLoadingStep ----
TLoadingStep::TLoadingStep() : m_outer(currentStep)
{
    currentStep = this;
}

TLoadingStep::~TLoadingStep()
{
    // The outer step becomes current again before Finish runs, so components read by a Loaded
    // method called from here join the outer step and not the one being destroyed.
    currentStep = m_outer;
    try {
        Finish();
    } catch (...) {
        // A destructor must not throw; Finish is called directly where errors matter.
    }
}

TLoadingStep* TLoadingStep::Current()
{
    return currentStep;
}

// A component is kept once, at its first position, so one Finish does not call its Loaded twice.
void TLoadingStep::Add(TComponent* component)
{
    if (std::find(m_loaded.begin(), m_loaded.end(), component) == m_loaded.end()) m_loaded.push_back(component);
}

void TLoadingStep::Remove(TComponent* component)
{
    std::erase(m_loaded, component);
}

void TLoadingStep::Finish()
{
    // The list is taken out before the first call. Loaded may add components without disturbing
    // this loop, and a second Finish, such as the one in the destructor, does not repeat the calls
    // already made.
    auto loaded = std::move(m_loaded);
    m_loaded.clear();
    for (TComponent* c : loaded) c->Loaded();
}

// ---- TReader ----
TReader::~TReader() = default;

void TReader::ReadSignature()
{
    char sig[4] = {};
    if (m_stream->Read(sig, 4) != 4 || std::memcmp(sig, kSignature, 4) != 0) throw EReadError(u"Invalid stream format");
}

TValueType TReader::ReadValue()
{
    BYTE b = 0;
    m_stream->ReadBuffer(&b, 1);
    // The type byte comes straight from the stream, so it is checked against the highest known
    // type before it becomes an enum value.
    if (b > vaDouble) throw EReadError(u"Invalid property value type " + base::IntToWStr(b));
    return static_cast<TValueType>(b);
}

// Peeks at the type by reading it and stepping back one byte, so the stream must be able to seek.
// The typed read that follows still finds its type byte.
TValueType TReader::NextValue()
{
    TValueType v = ReadValue();
    m_stream->Seek(-1, soCurrent);
    return v;
}

// Where a list may end, the next property or component name may begin
// instead: its length byte can be any number, so only the end mark is checked.
bool TReader::EndOfList()
{
    BYTE b = 0;
    m_stream->ReadBuffer(&b, 1);
    m_stream->Seek(-1, soCurrent);
    return b == vaNull;
}

void TReader::ReadListBegin()
{
    if (ReadValue() != vaList) throw EReadError(u"Invalid property value");
}

void TReader::ReadListEnd()
{
    if (ReadValue() != vaNull) throw EReadError(u"Invalid property value");
}

// One length byte and then that many Latin-1 characters, with no type byte in front. Length 0
// gives the empty string, which also serves as the end mark of a set.
String TReader::ReadStr()
{
    BYTE len = 0;
    m_stream->ReadBuffer(&len, 1);
    std::string s(len, '\0');
    m_stream->ReadBuffer(s.data(), len);
    return Latin1ToString(s);
}

// The type byte decides how many bytes follow, and narrow values are sign-extended: the byte 0xFF
// after vaInt8 gives -1. Callers need not know which width the writer chose.
long long TReader::ReadInteger()
{
    switch (ReadValue()) {
    case vaInt8: {
        int8_t v;
        m_stream->ReadBuffer(&v, 1);
        return v;
    }
    case vaInt16: {
        int16_t v;
        m_stream->ReadBuffer(&v, 2);
        return v;
    }
    case vaInt32: {
        int32_t v;
        m_stream->ReadBuffer(&v, 4);
        return v;
    }
    case vaInt64: {
        int64_t v;
        m_stream->ReadBuffer(&v, 8);
        return v;
    }
    default: throw EReadError(u"Invalid property value");
    }
}

bool TReader::ReadBoolean()
{
    TValueType v = ReadValue();
    if (v != vaTrue && v != vaFalse) throw EReadError(u"Invalid property value");
    return v == vaTrue;
}

double TReader::ReadFloat()
{
    switch (ReadValue()) {
    case vaExtended: {
        long double v = 0;
        // Ten bytes are the 80-bit extended format of the x87 unit, so this relies on a compiler
        // whose long double has that layout. Starting from 0 clears the padding bytes.
        m_stream->ReadBuffer(&v, 10);
        return static_cast<double>(v);
    }
    case vaSingle: {
        float v;
        m_stream->ReadBuffer(&v, 4);
        return v;
    }
    case vaDate:
    case vaDouble: {
        double v;
        m_stream->ReadBuffer(&v, 8);
        return v;
    }
    case vaCurrency: {
        int64_t v;
        m_stream->ReadBuffer(&v, 8);
        // Currency is a whole number of ten-thousandths: a stored 123457 gives 12.3457.
        return static_cast<double>(v) / 10000.0;
    }
    // A whole number is valid for a float property too. The type byte is given back because
    // ReadInteger reads it again, and that call rejects whatever is not an integer.
    default: m_stream->Seek(-1, soCurrent); return static_cast<double>(ReadInteger());
    }
}

String TReader::ReadString()
{
    switch (ReadValue()) {
    case vaString: return ReadStr();
    case vaLString:
    case vaUTF8String: {
        int32_t len = 0;
        m_stream->ReadBuffer(&len, 4);
        // A length that is negative or larger than the whole stream is refused before memory is
        // allocated for it.
        if (len < 0 || len > m_stream->Size()) throw EReadError(u"Invalid property value");
        std::string s(static_cast<size_t>(len), '\0');
        m_stream->ReadBuffer(s.data(), len);
        return base::Utf8ToUtf16(s);
    }
    case vaWString: {
        int32_t len = 0;
        m_stream->ReadBuffer(&len, 4);
        if (len < 0 || len > m_stream->Size()) throw EReadError(u"Invalid property value");
        String s(static_cast<size_t>(len), u'\0');
        // For vaWString the length counts UTF-16 units and not bytes, so 3 characters take 6
        // bytes.
        m_stream->ReadBuffer(s.data(), len * 2LL);
        return s;
    }
    default: throw EReadError(u"Invalid property value");
    }
}

// Gives the constants that have a type byte of their own the same textual form as a stored
// identifier, so Boolean, enum and reference properties can all be handled by name.
String TReader::ReadIdent()
{
    switch (ReadValue()) {
    case vaIdent: return ReadStr();
    case vaFalse: return u"False";
    case vaTrue: return u"True";
    case vaNil: return u"nil";
    case vaNull: return u"Null";
    default: throw EReadError(u"Invalid property value");
    }
}

// Consumes one value of any type by running its normal read and dropping the result, which leaves
// the stream at the next name or list end. Lists and collections recurse into their elements.
void TReader::SkipValue()
{
    TValueType v = ReadValue();
    m_stream->Seek(-1, soCurrent);
    switch (v) {
    case vaList:
        ReadValue();
        while (!EndOfList()) SkipValue();
        ReadListEnd();
        break;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64: ReadInteger(); break;
    case vaExtended:
    case vaSingle:
    case vaDate:
    case vaCurrency:
    case vaDouble: ReadFloat(); break;
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String: ReadString(); break;
    case vaIdent:
    case vaFalse:
    case vaTrue:
    case vaNil:
    case vaNull: ReadIdent(); break;
    case vaBinary: ReadBinary(); break;
    case vaSet:
        ReadValue();
        // Set elements are plain names without type bytes, closed by an empty one, so this loop
        // also consumes the end mark.
        while (!ReadStr().empty()) {}
        break;
    case vaCollection:
        ReadValue();
        while (!EndOfList()) {
            // An item may have an integer in front of its list, so anything other than vaList at
            // this place is read as that number first.
            if (NextValue() != vaList) ReadInteger();
            ReadListBegin();
            while (!EndOfList()) {
                ReadStr();
                SkipValue();
            }
            ReadListEnd();
        }
        ReadListEnd();
        break;
    }
}

std::vector<BYTE> TReader::ReadBinary()
{
    if (ReadValue() != vaBinary) throw EReadError(u"Invalid property value");
    int32_t len = 0;
    m_stream->ReadBuffer(&len, 4);
    // The length is compared with what is left after the current position, so a damaged length
    // fails before the buffer is allocated.
    if (len < 0 || len > m_stream->Size() - m_stream->Position()) throw EReadError(u"Invalid property value");
    std::vector<BYTE> bytes(static_cast<size_t>(len));
    m_stream->ReadBuffer(bytes.data(), len);
    return bytes;
}

void TReader::ReadPrefix(BYTE& flags, int& childPos)
{
    flags = 0;
    childPos = 0;
    BYTE b = 0;
    m_stream->ReadBuffer(&b, 1);
    // A prefix byte has all four high bits set and carries the flags in the low ones: 0xF2 gives
    // flags 2. Any other byte, such as 0x05, is already the length of the class name and is put
    // back for ReadStr.
    if ((b & 0xF0) != 0xF0) {
        m_stream->Seek(-1, soCurrent);
        return;
    }
    flags = b & 0x0F;
    if (flags & ffChildPos) childPos = static_cast<int>(ReadInteger());
}

void TReader::BeginRoot(TComponent* root, const String& name)
{
    // A root in design mode keeps its own state and name. Otherwise the streamed name is used only
    // if the root has none yet.
    if (!(root->ComponentState() & csDesigning)) {
        root->BeginLoading();
        if (root->Name().empty() && !name.empty()) root->SetName(name);
    }
    Root = LookupRoot = Owner = root;
    // Only the outermost read on a thread creates a step. A root read inside another one joins the
    // existing step, so its Loaded call waits until the outer step finishes.
    if (!TLoadingStep::Current()) m_ownStep = std::make_unique<TLoadingStep>();
    TLoadingStep::Current()->Add(root);
}

void TReader::EndRoot()
{
    Root->SetReading(false);
    // References have to be set before Loaded runs, so that a Loaded method can already use the
    // components its properties point to.
    ResolveFixups();
    if (m_ownStep) {
        // With the step moved to a local variable, m_ownStep is empty if a Loaded method throws,
        // and AbandonRoot then has no step left to clean up.
        auto step = std::move(m_ownStep);
        step->Finish();
    }
}

// Walks one name at a time and returns null as soon as one is not found. For "Owner.Edit1" the
// first part stays at the root and "Edit1" is then looked up in it; "Owner" has this meaning only
// in first place.
TComponent* FindComponentPath(TComponent* root, const String& path)
{
    TComponent* found = root;
    size_t start = 0;
    while (found) {
        size_t dot = path.find(u'.', start);
        String part = path.substr(start, dot == String::npos ? String::npos : dot - start);
        if (!(start == 0 && base::WEqualsNoCase(part, u"Owner"))) found = found->FindComponent(part);
        if (dot == String::npos) break;
        start = dot + 1;
    }
    return found;
}

// Removes entries that would set a property of this component as well as those that belong to it
// as the root, since both hold plain pointers to it.
void DropPendingReferences(TComponent* component)
{
    std::lock_guard<std::mutex> lock(pendingMutex);
    std::erase_if(pendingReferences,
                  [&](const PendingReference& p) { return p.root == component || p.instance == component; });
}

void TReader::AbandonRoot()
{
    m_fixups.clear();
    DropPendingReferences(Root);
    // The root must leave the list before the step is reset, because the step's destructor calls
    // Finish, which would run Loaded on a root that was only partly read.
    if (m_ownStep) TLoadingStep::Current()->Remove(Root);
    m_ownStep.reset();
}

// Fills the given root, or creates one from the class name in the stream if it is null. The caller
// receives ownership of a created root; after an error it is deleted here, while a root passed in
// stays with the caller.
TComponent* TReader::ReadRootComponent(TComponent* root)
{
    ReadSignature();
    BYTE flags = 0;
    int childPos = 0;
    ReadPrefix(flags, childPos);
    String className = ReadStr();
    String name = ReadStr();
    std::unique_ptr<TComponent> made;
    if (!root) {
        made.reset(GetClass(className).Create(nullptr));
        root = made.get();
    }
    BeginRoot(root, name);
    try {
        ReadData(root);
        EndRoot();
    } catch (...) {
        // This runs before a created root is deleted, while the pointers in the fixups and the
        // pending list still refer to a living object.
        AbandonRoot();
        throw;
    }
    made.release();
    return root;
}

TComponent* TReader::ReadComponentWith(const String& className, const String& name, BYTE flags)
{
    const TClass* cls = FindClass(className);
    if (!cls || !cls->CanCreate()) throw EClassNotFound(u"Class " + className + u" not found");
    // Held by the smart pointer until everything has been read, so an error in the name, a
    // property or a child deletes the component during unwinding.
    std::unique_ptr<TComponent> made(cls->Create(Owner));
    TComponent* c = made.get();
    c->BeginLoading();
    TComponent* savedLookup = LookupRoot;
    try {
        // The parent is set before name and properties, so the property setters already run on a
        // component that has its place in the tree.
        if (Parent) c->SetParentComponent(Parent);
        c->SetName(name);
        if (flags & ffInline) LookupRoot = c;
        ReadData(c);
    } catch (...) {
        LookupRoot = savedLookup;
        throw;
    }
    LookupRoot = savedLookup;
    c->SetReading(false);
    // Added after its own children, which ReadData has already added. If root R holds P and P
    // holds C, Loaded runs in the order R, C, P.
    TLoadingStep::Current()->Add(c);
    return made.release();
}

// Reads the two lists of a component, first properties and then children. Parent and Owner are
// switched to what this instance prescribes for its children, and restored on both exits so that
// the next sibling gets the right ones.
void TReader::ReadData(TComponent* instance)
{
    TComponent* savedParent = Parent;
    TComponent* savedOwner = Owner;
    Parent = instance->GetChildParent();
    // An instance that names no owner for its children leaves them to the root, where
    // FindComponentPath can find them by a simple name.
    Owner = instance->GetChildOwner() ? instance->GetChildOwner() : Root;
    try {
        while (!EndOfList()) ReadProperty(instance);
        ReadListEnd();
        while (!EndOfList()) {
            BYTE flags = 0;
            int childPos = 0;
            ReadPrefix(flags, childPos);
            String className = ReadStr();
            String name = ReadStr();
            ReadComponentWith(className, name, flags);
        }
        ReadListEnd();
    } catch (...) {
        Parent = savedParent;
        Owner = savedOwner;
        throw;
    }
    Parent = savedParent;
    Owner = savedOwner;
}

void TReader::ReadProperty(TPersistent* instance)
{
    String path = ReadStr();
    try {
        String last;
        TPersistent* target = WalkPropPath(instance, path, last);
        // A published property takes precedence, and only a name that is not published is offered
        // to DefineProperties. If neither takes it, the read stops, since the value would be left
        // unread.
        if (const PropInfo* p = GetPropInfo(target, last))
            ReadPropValue(target, *p);
        else if (!ReadDefined(target, last))
            throw EPropertyError(u"Property " + last + u" does not exist");
    } catch (const EPropertyReadError&) {
        throw;
    } catch (const Exception& e) {
        PropertyError(instance, path, e.Message());
    }
}

// Follows a dotted path to the object that has the last property. "Font.Size" makes the Font
// object the target and leaves "Size" in last; a path without a dot returns the instance itself.
TPersistent* TReader::WalkPropPath(TPersistent* instance, const String& path, String& last)
{
    TPersistent* target = instance;
    size_t start = 0;
    last = path;
    for (size_t dot; (dot = path.find(u'.', start)) != String::npos; start = dot + 1) {
        String part = path.substr(start, dot - start);
        const PropInfo* p = GetPropInfo(target, part);
        if (!p) throw EPropertyError(u"Property " + part + u" does not exist");
        auto* next = p->kind == TypeKind::Class ? dynamic_cast<TPersistent*>(p->objGet(target)) : nullptr;
        if (!next) throw EPropertyError(u"Invalid property path");
        target = next;
        last = path.substr(dot + 1);
    }
    return target;
}

bool TReader::ReadDefined(TPersistent* object, const String& propName)
{
    // A read callback may itself read properties and come back here for another object, so the
    // name searched for and the result are saved and restored around the call.
    String savedName = m_definedName;
    bool savedFound = m_definedFound;
    m_definedName = propName;
    m_definedFound = false;
    // The object declares its defined properties one by one, and DefineProperty or
    // DefineBinaryProperty reads the one whose name matches.
    object->DefineProperties(this);
    bool found = m_definedFound;
    m_definedName = savedName;
    m_definedFound = savedFound;
    return found;
}

void TReader::DefineProperty(const String& name, const TReaderProc& read, const TWriterProc&, bool)
{
    // Ignores declarations that do not match, compared without regard to case. Once one has
    // matched, later ones with the same name are passed over, because its value has already been
    // consumed.
    if (m_definedFound || !read || !base::WEqualsNoCase(name, m_definedName)) return;
    m_definedFound = true;
    read(this);
}

void TReader::DefineBinaryProperty(const String& name, const TStreamProc& read, const TStreamProc&, bool)
{
    if (m_definedFound || !read || !base::WEqualsNoCase(name, m_definedName)) return;
    m_definedFound = true;
    std::vector<BYTE> bytes = ReadBinary();
    // The callback works on a copy of its own data, rewound to the start, so it cannot read past
    // the value or leave the form stream at a wrong position.
    TMemoryStream data;
    data.WriteBuffer(bytes.data(), static_cast<LONGLONG>(bytes.size()));
    data.SetPosition(0);
    read(&data);
}

void TReader::ReadPropValue(TPersistent* instance, const PropInfo& prop)
{
    switch (prop.kind) {
    case TypeKind::Integer:
    case TypeKind::Color:
        // An integer may be stored by name, as colors often are; SetPropValue then translates the
        // name.
        if (NextValue() == vaIdent)
            SetPropValue(instance, prop.name, ReadIdent());
        else
            SetOrdProp(instance, prop.name, ReadInteger());
        break;
    case TypeKind::Enum:
    case TypeKind::Boolean: SetEnumProp(instance, prop.name, ReadIdent()); break;
    case TypeKind::Set: {
        if (ReadValue() != vaSet) throw EPropertyError(u"Invalid property value");
        String text = u"[";
        // Rebuilds the text form of the set: the names akLeft and akTop give "[akLeft,akTop]", and
        // no names at all give "[]".
        for (String n = ReadStr(); !n.empty(); n = ReadStr()) text += (text.size() > 1 ? u"," : u"") + n;
        SetSetProp(instance, prop.name, text + u"]");
        break;
    }
    case TypeKind::String: SetStrProp(instance, prop.name, ReadString()); break;
    case TypeKind::Float: SetFloatProp(instance, prop.name, ReadFloat()); break;
    // Event handlers are stored as method names and looked up in the root, not in the component
    // that has the event.
    case TypeKind::Method: SetMethodProp(instance, prop.name, Root, ReadIdent()); break;
    case TypeKind::Class: {
        if (NextValue() == vaCollection) {
            auto* collection = dynamic_cast<TCollection*>(prop.objGet(instance));
            if (!collection) throw EPropertyError(u"Invalid property value");
            ReadCollection(collection);
            break;
        }
        String ident = ReadIdent();
        if (ident == u"nil")
            SetObjectProp(instance, prop.name, nullptr);
        else
            AddFixup(instance, prop.name, ident);
        break;
    }
    }
}

// Replaces the existing items with those of the stream. EndUpdate is called on the error path as
// well, so the collection does not stay locked in its update state.
void TReader::ReadCollection(TCollection* collection)
{
    ReadValue();
    collection->BeginUpdate();
    collection->Clear();
    try {
        while (!EndOfList()) {
            if (NextValue() != vaList) ReadInteger(); // the item's order value
            TCollectionItem* item = collection->Add();
            ReadListBegin();
            while (!EndOfList()) ReadProperty(item);
            ReadListEnd();
        }
        ReadListEnd();
    } catch (...) {
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}

void TReader::AddFixup(TObject* instance, const String& propName, const String& componentName)
{
    m_fixups.push_back(Fixup{instance, propName, componentName});
}

// Names are searched from the root: "Owner" is the root itself, "." and "->"
// separate nested names. A name of another form's component ("Form.Name")
// that is not open yet waits for that form; any other name that is not found
// leaves the reference null.
void TReader::ResolveFixups()
{
    auto fixups = std::move(m_fixups);
    m_fixups.clear();
    for (const Fixup& f : fixups) {
        String name = f.componentName;
        // Both separators are brought to one form, so "Form2->Edit1" is handled as "Form2.Edit1".
        for (size_t at; (at = name.find(u"->")) != String::npos;) name.replace(at, 2, u".");
        TComponent* found = FindComponentPath(Root, name);
        size_t dot = name.find(u'.');
        String first = name.substr(0, dot);
        // The first name is taken as a form only if the root search failed and the root has no
        // component of that name. With "Panel1.Missing", an existing Panel1 means the reference is
        // simply not found and becomes null.
        if (!found && dot != String::npos && !base::WEqualsNoCase(first, u"Owner") && !Root->FindComponent(first)) {
            if (TComponent* form = FindOpenForm(first)) {
                found = FindComponentPath(form, name.substr(dot + 1));
            } else {
                std::lock_guard<std::mutex> lock(pendingMutex);
                pendingReferences.push_back(
                    PendingReference{f.instance, f.propName, first, name.substr(dot + 1), Root});
                continue;
            }
        }
        SetObjectProp(f.instance, f.propName, found);
    }
    // The form just read may be the one that earlier references were waiting for, so the shared
    // list is tried again after each root.
    ResolvePendingReferences();
}

// ---- TWriter ----
void TWriter::WriteSignature()
{
    m_stream->WriteBuffer(kSignature, 4);
}

void TWriter::WriteValue(TValueType value)
{
    BYTE b = value;
    m_stream->WriteBuffer(&b, 1);
}

// Cuts the text to 255 characters and replaces those above 0xFF by a question mark, so it suits
// names; free text goes through WriteString.
void TWriter::WriteStr(const String& value)
{
    std::string s;
    for (char16_t c : value.substr(0, 255)) s += static_cast<char>(c < 0x100 ? c : '?');
    BYTE len = static_cast<BYTE>(s.size());
    m_stream->WriteBuffer(&len, 1);
    m_stream->WriteBuffer(s.data(), len);
}

// Picks the smallest width that holds the value: 100 is stored as vaInt8 with one byte, 200
// exceeds 127 and becomes vaInt16.
void TWriter::WriteInteger(long long value)
{
    if (value >= INT8_MIN && value <= INT8_MAX) {
        WriteValue(vaInt8);
        int8_t v = static_cast<int8_t>(value);
        m_stream->WriteBuffer(&v, 1);
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        WriteValue(vaInt16);
        int16_t v = static_cast<int16_t>(value);
        m_stream->WriteBuffer(&v, 2);
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteValue(vaInt32);
        int32_t v = static_cast<int32_t>(value);
        m_stream->WriteBuffer(&v, 4);
    } else {
        WriteValue(vaInt64);
        int64_t v = value;
        m_stream->WriteBuffer(&v, 8);
    }
}

void TWriter::WriteFloat(double value)
{
    WriteValue(vaExtended);
    long double v = value;
    m_stream->WriteBuffer(&v, 10);
}

void TWriter::WriteSingle(float value)
{
    WriteValue(vaSingle);
    m_stream->WriteBuffer(&value, 4);
}

void TWriter::WriteDouble(double value)
{
    WriteValue(vaDouble);
    m_stream->WriteBuffer(&value, 8);
}

void TWriter::WriteCurrency(double value)
{
    WriteValue(vaCurrency);
    // Rounds to four decimals, the precision of the format: 12.34567 becomes 123457, which reads
    // back as 12.3457.
    int64_t v = std::llround(value * 10000.0);
    m_stream->WriteBuffer(&v, 8);
}

void TWriter::WriteDate(double value)
{
    WriteValue(vaDate);
    m_stream->WriteBuffer(&value, 8);
}

void TWriter::WriteString(const String& value)
{
    if (FitsShortString(value)) {
        WriteValue(vaString);
        WriteStr(value);
        return;
    }
    WriteValue(vaWString);
    int32_t len = static_cast<int32_t>(value.size());
    m_stream->WriteBuffer(&len, 4);
    m_stream->WriteBuffer(value.data(), len * 2LL);
}

// The four constants are written as a type byte alone, with no text. ReadIdent turns them back
// into names, in the fixed spelling used there.
void TWriter::WriteIdent(const String& ident)
{
    if (base::WEqualsNoCase(ident, u"False"))
        WriteValue(vaFalse);
    else if (base::WEqualsNoCase(ident, u"True"))
        WriteValue(vaTrue);
    else if (base::WEqualsNoCase(ident, u"nil"))
        WriteValue(vaNil);
    else if (base::WEqualsNoCase(ident, u"Null"))
        WriteValue(vaNull);
    else {
        WriteValue(vaIdent);
        WriteStr(ident);
    }
}

void TWriter::WriteSet(const std::vector<String>& names)
{
    WriteValue(vaSet);
    for (const String& n : names) WriteStr(n);
    // The empty name is the end mark, so an empty set consists of the type byte and this single
    // zero byte.
    WriteStr(String());
}

void TWriter::WriteBinary(const void* data, int size)
{
    WriteValue(vaBinary);
    int32_t len = size;
    m_stream->WriteBuffer(&len, 4);
    m_stream->WriteBuffer(data, size);
}

void TWriter::WriteRootComponent(TComponent* root)
{
    Root = LookupRoot = root;
    WriteSignature();
    WriteComponent(root);
}

// Writes properties and children as two lists, each with its own end mark even when empty, because
// ReadData expects both. Children are written by recursion, so the stream is in depth-first order.
void TWriter::WriteComponent(TComponent* component)
{
    WriteStr(component->ClassName());
    WriteStr(component->Name());
    WriteProperties(component, String());
    WriteListEnd();
    component->GetChildren([this](TComponent* child) { WriteComponent(child); }, Root);
    WriteListEnd();
}

void TWriter::WritePropName(const String& name)
{
    WriteStr(m_propPath + name);
}

// Writes the stored properties of one object under the given path prefix. Sub-objects that are not
// components are flattened into the same list with a longer prefix, so Size of Font appears as
// "Font.Size", which WalkPropPath takes apart again.
void TWriter::WriteProperties(TPersistent* instance, const String& prefix)
{
    String savedPath = m_propPath;
    m_propPath = prefix;
    for (const PropInfo* p : instance->ClassType().Properties()) {
        // Event handlers are left out of the written data, though the reader accepts them.
        if (!p->stored || p->kind == TypeKind::Method) continue;
        switch (p->kind) {
        case TypeKind::Integer: WritePropName(p->name), WriteInteger(p->ordGet(instance)); break;
        case TypeKind::Color: {
            String text = ColorToString(static_cast<TColor>(p->ordGet(instance)));
            WritePropName(p->name);
            // Only a color with a name starting in "cl" is written as an identifier; others are
            // stored as numbers, and ReadPropValue accepts both.
            if (text.starts_with(u"cl"))
                WriteIdent(text);
            else
                WriteInteger(p->ordGet(instance));
            break;
        }
        case TypeKind::Enum:
        case TypeKind::Boolean: WritePropName(p->name), WriteIdent(GetEnumProp(instance, p->name)); break;
        case TypeKind::Set: {
            std::vector<String> names;
            long long mask = p->ordGet(instance);
            // Bit i of the mask stands for the i-th enum name: with mask 5, the names at index 0
            // and 2 are written.
            for (size_t i = 0; p->enumInfo && i < p->enumInfo->names.size(); ++i)
                if (mask & (1LL << i)) names.push_back(p->enumInfo->names[i]);
            WritePropName(p->name);
            WriteSet(names);
            break;
        }
        case TypeKind::String: WritePropName(p->name), WriteString(p->strGet(instance)); break;
        case TypeKind::Float: WritePropName(p->name), WriteFloat(p->floatGet(instance)); break;
        case TypeKind::Class: {
            TObject* value = p->objGet(instance);
            // The order of these tests matters: collections and components need forms of their
            // own, and the general TPersistent case would write a component's properties in place
            // instead of a reference to it.
            if (auto* collection = dynamic_cast<TCollection*>(value)) {
                WritePropName(p->name);
                WriteCollection(collection);
            } else if (auto* component = dynamic_cast<TComponent*>(value)) {
                WritePropName(p->name);
                // A component of this root is written by its plain name, one with another owner as
                // "Form2.Edit1", the form that ResolveFixups looks up among the open forms.
                WriteIdent(component->Owner() == Root || component == Root
                               ? component->Name()
                               : component->Owner()->Name() + u"." + component->Name());
            } else if (auto* sub = dynamic_cast<TPersistent*>(value)) {
                WriteProperties(sub, m_propPath + p->name + u".");
            } else if (p->objSet) {
                WritePropName(p->name);
                WriteValue(vaNil);
            }
            break;
        }
        case TypeKind::Method: break;
        }
    }
    // Called while the prefix is still in effect, so the defined data of a sub-object also gets
    // its full path, such as "Lines.Strings".
    instance->DefineProperties(this);
    m_propPath = savedPath;
}

void TWriter::WriteCollection(TCollection* collection)
{
    WriteValue(vaCollection);
    for (int i = 0; i < collection->Count(); ++i) {
        WriteListBegin();
        // Names inside an item are relative to that item, as ReadCollection reads them with the
        // item as the instance, so the prefix starts empty.
        WriteProperties(collection->Items(i), String());
        WriteListEnd();
    }
    WriteListEnd();
}

// Without data not even the name is written, so the reader leaves the property of the new object
// as it is.
void TWriter::DefineProperty(const String& name, const TReaderProc&, const TWriterProc& write, bool hasData)
{
    if (!hasData || !write) return;
    WritePropName(name);
    write(this);
}

void TWriter::DefineBinaryProperty(const String& name, const TStreamProc&, const TStreamProc& write, bool hasData)
{
    if (!hasData || !write) return;
    TMemoryStream data;
    // The data is collected in memory first because its length has to be written before the bytes.
    write(&data);
    WritePropName(name);
    WriteBinary(data.Memory(), static_cast<int>(data.Size()));
}

// ---- TStrings ----
void TStrings::DefineProperties(TFiler* filer)
{
    filer->DefineProperty(
        u"Strings",
        [this](TReader* reader) {
            BeginUpdate();
            // Streamed lines replace whatever the list held before, for example text set by a
            // constructor.
            Clear();
            reader->ReadListBegin();
            while (!reader->EndOfList()) Add(reader->ReadString());
            reader->ReadListEnd();
            EndUpdate();
        },
        [this](TWriter* writer) {
            writer->WriteListBegin();
            for (int i = 0; i < Count(); ++i) writer->WriteString(Get(i));
            writer->WriteListEnd();
        },
        Count() > 0);
}

} // namespace vcl
