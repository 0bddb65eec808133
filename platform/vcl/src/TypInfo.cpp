// Property access by name and the text forms used by form and language files.
#include "vcl/TypInfo.h"

#include "FilerInternal.h"
#include "base/WString.h"
#include "vcl/Graphics.h"

namespace vcl {
namespace {

// Reads and writes object properties by name, using the PropInfo records that an object's class
// supplies. Need looks up the record or throws, the typed getters and setters check its kind
// before calling its accessor, and GetPropValue and SetPropValue switch on that kind to convert to
// and from text. The path functions first let Walk follow a dotted path from a root component to
// the object owning the last segment, then use the text functions on it. Nothing is cached here,
// so each call looks the property up again, and failures surface as exceptions.
const PropInfo& Need(const TObject* object, const String& name)
{
    const PropInfo* p = GetPropInfo(object, name);
    if (!p) throw EPropertyError(u"Property " + name + u" does not exist");
    return *p;
}

bool IsOrdinal(TypeKind k)
{
    // These kinds share the ordGet and ordSet accessors, so their values all travel as long long:
    // a set as a bit mask, a Boolean as zero or nonzero.
    return k == TypeKind::Integer || k == TypeKind::Enum || k == TypeKind::Set || k == TypeKind::Boolean ||
           k == TypeKind::Color;
}

// Accepts decimal, $ hex and 0x hex, with surrounding blanks trimmed. The whole text must be
// consumed, so "12ab" is rejected rather than read as 12.
long long ParseInteger(const String& text)
{
    String t = base::Trim(text);
    if (t.empty()) throw EConvertError(u"'' is not a valid integer value");
    std::string s = base::Utf16ToUtf8(t);
    // Counts the characters consumed, prefix included, because stoll sees only the text after the
    // prefix. For "$1F" it reports 2, the increment makes 3, which equals the full length, and 31
    // is returned.
    size_t used = 0;
    long long v = 0;
    try {
        if (s[0] == '$')
            v = std::stoll(s.substr(1), &used, 16), ++used;
        else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
            v = std::stoll(s.substr(2), &used, 16), used += 2;
        else
            v = std::stoll(s, &used, 10);
    } catch (const std::exception&) {
        // The text is not empty at this point, so zero can never match its size. Malformed and
        // out-of-range numbers therefore reach the same EConvertError below.
        used = 0;
    }
    if (used != s.size()) throw EConvertError(u"'" + t + u"' is not a valid integer value");
    return v;
}

// Turns "[a,c]" into a mask with one bit per name, at the position ValueOf gives. If a is 0 and c
// is 2, the result is 1 + 4 = 5. "[]" gives 0, repeated names have no further effect, and without
// enumInfo any name is an error.
long long ParseSet(const PropInfo& p, const String& text)
{
    String t = base::Trim(text);
    if (t.size() < 2 || t.front() != u'[' || t.back() != u']') throw EConvertError(u"Invalid set value " + text);
    long long mask = 0;
    size_t start = 1;
    while (start < t.size() - 1) {
        size_t end = t.find(u',', start);
        // The last element has no comma after it, so it ends at the closing bracket. In "[a,c]"
        // the second search starts at 3, finds nothing, and end becomes 4.
        if (end == String::npos || end > t.size() - 1) end = t.size() - 1;
        String name = base::Trim(std::u16string_view(t).substr(start, end - start));
        // Blank elements are skipped, so a doubled or trailing comma is tolerated.
        if (!name.empty()) {
            int v = p.enumInfo ? p.enumInfo->ValueOf(name) : -1;
            if (v < 0) throw EPropertyError(u"Invalid property value");
            mask |= 1LL << v;
        }
        start = end + 1;
    }
    return mask;
}

// The reverse of ParseSet: names come out in enumInfo order, without blanks. Bits that have no
// name are left out, and a property without enumInfo gives "[]".
String SetText(const PropInfo& p, long long mask)
{
    String out = u"[";
    bool first = true;
    for (size_t i = 0; p.enumInfo && i < p.enumInfo->names.size(); ++i)
        if (mask & (1LL << i)) {
            if (!first) out += u',';
            out += p.enumInfo->names[i];
            first = false;
        }
    return out + u"]";
}

// Resolves all but the last segment of a path to the object that owns the final property.
TObject* Walk(TComponent* root, const String& path, String& last)
{
    TObject* current = root;
    size_t start = 0;
    for (;;) {
        size_t dot = path.find(u'.', start);
        String part = path.substr(start, dot == String::npos ? String::npos : dot - start);
        // No further dot means this is the property itself. It is handed back unresolved, so a
        // path without dots yields the root and the whole path as the name.
        if (dot == String::npos) {
            last = part;
            return current;
        }
        start = dot + 1;
        String name = part;
        int index = -1;
        size_t bracket = part.find(u'[');
        if (bracket != String::npos) {
            name = part.substr(0, bracket);
            // For "Columns[1]" the bracket is at 7 and its partner at 9, so one character, "1", is
            // parsed. An index of -1 means that the segment had none.
            index = static_cast<int>(ParseInteger(part.substr(bracket + 1, part.find(u']') - bracket - 1)));
        }
        TObject* next = nullptr;
        // A property takes precedence over a component of the same name. FindComponent is tried
        // only for a segment without an index that the current component does not publish.
        if (auto* comp = dynamic_cast<TComponent*>(current); comp && index < 0 && !GetPropInfo(current, name))
            next = comp->FindComponent(name);
        // Handles a collection reached by an earlier segment, as in "Columns.Items[1]", where
        // Items indexes the current object directly instead of being looked up as a property.
        if (!next && base::WEqualsNoCase(name, u"Items") && index >= 0 && dynamic_cast<TCollection*>(current)) {
            auto* coll = static_cast<TCollection*>(current);
            if (index >= coll->Count())
                throw EPropertyError(u"List index out of bounds (" + base::IntToWStr(index) + u")");
            next = coll->Items(index);
        } else if (!next) {
            // Also reached when FindComponent found nothing; GetObjectProp then throws because the
            // property is missing.
            next = GetObjectProp(current, name);
            // Covers the short form "Columns[1]", where the property must hold a collection and
            // the index selects one of its items.
            if (index >= 0) {
                auto* coll = dynamic_cast<TCollection*>(next);
                if (!coll || index >= coll->Count())
                    throw EPropertyError(u"List index out of bounds (" + base::IntToWStr(index) + u")");
                next = coll->Items(index);
            }
        }
        // Catches a class property that exists but currently holds null, since the walk cannot
        // continue through it.
        if (!next) throw EPropertyError(u"Property " + part + u" does not exist");
        current = next;
    }
}

} // namespace

// A null object gives null just as an unknown name does, so Need reports both as a property that
// does not exist.
const PropInfo* GetPropInfo(const TObject* object, const String& name)
{
    return object ? object->ClassType().FindProperty(name) : nullptr;
}

bool IsPublishedProp(const TObject* object, const String& name)
{
    return GetPropInfo(object, name) != nullptr;
}

long long GetOrdProp(TObject* object, const String& name)
{
    const PropInfo& p = Need(object, name);
    if (!IsOrdinal(p.kind)) throw EPropertyError(u"Invalid property type: " + name);
    return p.ordGet(object);
}

// A property without a setter is refused with the same error as one of the wrong kind. The other
// typed setters for strings and floats follow this rule too.
void SetOrdProp(TObject* object, const String& name, long long value)
{
    const PropInfo& p = Need(object, name);
    if (!IsOrdinal(p.kind) || !p.ordSet) throw EPropertyError(u"Invalid property type: " + name);
    p.ordSet(object, value);
}

String GetStrProp(TObject* object, const String& name)
{
    const PropInfo& p = Need(object, name);
    if (p.kind != TypeKind::String) throw EPropertyError(u"Invalid property type: " + name);
    return p.strGet(object);
}

void SetStrProp(TObject* object, const String& name, const String& value)
{
    const PropInfo& p = Need(object, name);
    if (p.kind != TypeKind::String || !p.strSet) throw EPropertyError(u"Invalid property type: " + name);
    p.strSet(object, value);
}

double GetFloatProp(TObject* object, const String& name)
{
    const PropInfo& p = Need(object, name);
    if (p.kind != TypeKind::Float) throw EPropertyError(u"Invalid property type: " + name);
    return p.floatGet(object);
}

void SetFloatProp(TObject* object, const String& name, double value)
{
    const PropInfo& p = Need(object, name);
    if (p.kind != TypeKind::Float || !p.floatSet) throw EPropertyError(u"Invalid property type: " + name);
    p.floatSet(object, value);
}

TObject* GetObjectProp(TObject* object, const String& name)
{
    const PropInfo& p = Need(object, name);
    if (p.kind != TypeKind::Class) throw EPropertyError(u"Invalid property type: " + name);
    return p.objGet(object);
}

void SetObjectProp(TObject* object, const String& name, TObject* value)
{
    const PropInfo& p = Need(object, name);
    if (p.kind != TypeKind::Class) throw EPropertyError(u"Invalid property type: " + name);
    if (p.objSet) {
        p.objSet(object, value);
        return;
    }
    // A sub-object that the owner keeps: the value's state is assigned into it.
    auto* target = dynamic_cast<TPersistent*>(p.objGet(object));
    auto* source = dynamic_cast<TPersistent*>(value);
    // Without a setter, null cannot be assigned, so clearing such a property ends here, as does
    // any value that is not a TPersistent.
    if (!target || !source) throw EPropertyError(u"Property " + name + u" is read-only");
    target->Assign(source);
}

// Binds by name: the target's class supplies a binder, which is called with the target to produce
// the handler that is stored. An empty name stores an empty std::any, which clears the handler and
// needs no target.
void SetMethodProp(TObject* object, const String& name, TObject* target, const String& methodName)
{
    const PropInfo& p = Need(object, name);
    if (p.kind != TypeKind::Method) throw EPropertyError(u"Invalid property type: " + name);
    if (methodName.empty()) {
        p.methodSet(object, std::any());
        return;
    }
    const MethodBinder* binder = target ? target->ClassType().FindMethod(methodName) : nullptr;
    if (!binder) throw EPropertyError(u"Invalid property value");
    p.methodSet(object, (*binder)(target));
}

String GetEnumProp(TObject* object, const String& name)
{
    const PropInfo& p = Need(object, name);
    long long v = GetOrdProp(object, name);
    if (p.kind == TypeKind::Boolean) return v ? u"True" : u"False";
    // A value outside the name table is shown as its number instead of failing: with three names,
    // 5 reads as "5". The range test must precede the indexing below.
    if (!p.enumInfo || v < 0 || v >= static_cast<long long>(p.enumInfo->names.size())) return base::IntToWStr(v);
    return p.enumInfo->names[static_cast<size_t>(v)];
}

void SetEnumProp(TObject* object, const String& name, const String& value)
{
    const PropInfo& p = Need(object, name);
    int v = -1;
    if (p.kind == TypeKind::Boolean)
        v = base::WEqualsNoCase(value, u"True") ? 1 : base::WEqualsNoCase(value, u"False") ? 0 : -1;
    else if (p.enumInfo)
        v = p.enumInfo->ValueOf(base::Trim(value));
    // Unknown names, unrecognised Boolean text and properties with no enumInfo all arrive here as
    // a negative value, so nothing is written.
    if (v < 0) throw EPropertyError(u"Invalid property value");
    SetOrdProp(object, name, v);
}

String GetSetProp(TObject* object, const String& name)
{
    return SetText(Need(object, name), GetOrdProp(object, name));
}

void SetSetProp(TObject* object, const String& name, const String& value)
{
    SetOrdProp(object, name, ParseSet(Need(object, name), value));
}

String GetPropValue(TObject* object, const String& name)
{
    const PropInfo& p = Need(object, name);
    switch (p.kind) {
    case TypeKind::Integer: return base::IntToWStr(p.ordGet(object));
    case TypeKind::Enum:
    case TypeKind::Boolean: return GetEnumProp(object, name);
    case TypeKind::Set: return GetSetProp(object, name);
    case TypeKind::Color: return ColorToString(static_cast<TColor>(p.ordGet(object)));
    case TypeKind::String: return p.strGet(object);
    case TypeKind::Float: return FloatToText(p.floatGet(object));
    // Only components have a name to show. A null reference and a sub-object that is not a
    // component both read as empty text.
    case TypeKind::Class: {
        auto* c = dynamic_cast<TComponent*>(p.objGet(object));
        return c ? c->Name() : String();
    }
    // Handlers have no text form here. Writing this empty result back through SetPropValue would
    // clear the handler.
    case TypeKind::Method: return String();
    }
    return String();
}

// The root is the scope for names inside the value: component references are searched from it, and
// handler names are looked up in its class. Without a root, a nonempty value for either kind
// throws.
void SetPropValue(TObject* object, const String& name, const String& value, TComponent* root)
{
    const PropInfo& p = Need(object, name);
    switch (p.kind) {
    case TypeKind::Integer: SetOrdProp(object, name, ParseInteger(value)); break;
    case TypeKind::Enum:
    case TypeKind::Boolean: SetEnumProp(object, name, value); break;
    case TypeKind::Set: SetSetProp(object, name, value); break;
    case TypeKind::Color: SetOrdProp(object, name, StringToColor(value)); break;
    case TypeKind::String: SetStrProp(object, name, value); break;
    case TypeKind::Float: SetFloatProp(object, name, TextToFloat(value)); break;
    case TypeKind::Class: {
        if (value.empty()) {
            SetObjectProp(object, name, nullptr);
            break;
        }
        TComponent* c = root ? FindComponentPath(root, value) : nullptr;
        // The root may itself be the referenced component, so its own name is compared once the
        // search below it has found nothing.
        if (!c && root && base::WEqualsNoCase(root->Name(), value)) c = root;
        if (!c) throw EPropertyError(u"Invalid property value");
        SetObjectProp(object, name, c);
        break;
    }
    case TypeKind::Method: SetMethodProp(object, name, root, value); break;
    }
}

void SetPropPath(TComponent* root, const String& path, const String& value)
{
    String last;
    TObject* target = Walk(root, path, last);
    // The original root is passed on, not the object Walk found, so references and handlers in a
    // nested object still resolve against the root. For "Columns[1].Width", the target is the item
    // and last is "Width".
    SetPropValue(target, last, value, root);
}

String GetPropPath(TComponent* root, const String& path)
{
    String last;
    TObject* target = Walk(root, path, last);
    return GetPropValue(target, last);
}

} // namespace vcl
