// TObject, class records and the registry of classes creatable by name.
#include "vcl/Classes.h"

#include <algorithm>

#include "base/WString.h"

namespace vcl {

// The second initializer reads m_message, so that member must be declared before m_utf8: members
// are initialized in the order of their declaration.
Exception::Exception(String message) : m_message(std::move(message)), m_utf8(base::Utf16ToUtf8(m_message)) {}

void ListIndexError(int index)
{
    throw EListError(u"List index out of bounds (" + base::IntToWStr(index) + u")");
}

void ListCapacityError(int capacity)
{
    throw EListError(u"List capacity out of bounds (" + base::IntToWStr(capacity) + u")");
}

// The value of a name is its position in the list, compared without regard to case; -1 means no
// such name.
int EnumInfo::ValueOf(const String& name) const
{
    for (size_t i = 0; i < names.size(); ++i)
        if (base::WEqualsNoCase(names[i], name)) return static_cast<int>(i);
    return -1;
}

TClass::TClass(String name, const TClass* parent, std::function<TComponent*(TComponent*)> factory)
    : m_name(std::move(name)), m_parent(parent), m_factory(std::move(factory))
{
}

// A class counts as inheriting from itself. Records are compared by address, so each class must
// have a single record, which the static in its Class() provides.
bool TClass::InheritsFrom(const TClass& other) const
{
    for (const TClass* c = this; c; c = c->m_parent)
        if (c == &other) return true;
    return false;
}

TComponent* TClass::Create(TComponent* owner) const
{
    if (!m_factory) throw EClassNotFound(u"Cannot create an instance of abstract class " + m_name);
    TComponent* object = m_factory(owner);
    // Runs after the factory has returned, when the constructors of the whole class chain are
    // done.
    object->AfterConstruction();
    return object;
}

void TClass::AddProperty(PropInfo info)
{
    m_properties.push_back(std::move(info));
}

// Searches from this class upwards, so a property declared again in a derived class wins over the
// inherited one.
const PropInfo* TClass::FindProperty(const String& name) const
{
    for (const TClass* c = this; c; c = c->m_parent)
        for (const PropInfo& p : c->m_properties)
            if (base::WEqualsNoCase(p.name, name)) return &p;
    return nullptr;
}

// Lists the properties of the root class first, then down to this class. A name declared again
// lower down appears once for each declaration.
std::vector<const PropInfo*> TClass::Properties() const
{
    std::vector<const TClass*> chain;
    for (const TClass* c = this; c; c = c->m_parent) chain.push_back(c);
    std::vector<const PropInfo*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const PropInfo& p : (*it)->m_properties) out.push_back(&p);
    return out;
}

void TClass::AddMessage(UINT msg, MessageHandler handler)
{
    m_messages[msg] = std::move(handler);
}

// Looks in this class alone; Dispatch and DispatchInherited do the walk up the parents.
const MessageHandler* TClass::FindMessage(UINT msg) const
{
    auto it = m_messages.find(msg);
    return it == m_messages.end() ? nullptr : &it->second;
}

void TClass::AddMethod(String name, MethodBinder binder)
{
    // Names are stored in upper case, as FindMethod looks them up; binding the same name again
    // replaces the earlier binder.
    m_methods[base::ToUpper(name)] = std::move(binder);
}

const MethodBinder* TClass::FindMethod(const String& name) const
{
    String key = base::ToUpper(name);
    for (const TClass* c = this; c; c = c->m_parent) {
        auto it = c->m_methods.find(key);
        if (it != c->m_methods.end()) return &it->second;
    }
    return nullptr;
}

namespace {
std::map<String, const TClass*>& Registry()
{
    // Made on first use, so RegisterClass also works when called while other static objects are
    // still being initialized.
    static std::map<String, const TClass*> registry;
    return registry;
}
} // namespace

void RegisterClass(const TClass& cls)
{
    // Keeps the address and not a copy, so the record must outlive the registry. A second class of
    // the same name replaces the first.
    Registry()[base::ToUpper(cls.Name())] = &cls;
}

// The library's own creatable classes, registered on first lookup.
void RegisterLibraryClasses();

const TClass* FindClass(const String& name)
{
    // The static's initializer runs once, on the first call. RegisterLibraryClasses must not call
    // FindClass, since entering the initialization of a static again is undefined.
    static bool registered = (RegisterLibraryClasses(), true);
    (void)registered;
    auto it = Registry().find(base::ToUpper(name));
    return it == Registry().end() ? nullptr : it->second;
}

const TClass& GetClass(const String& name)
{
    const TClass* c = FindClass(name);
    if (!c) throw EClassNotFound(u"Class " + name + u" not found");
    return *c;
}

TClass& TObject::Class()
{
    static TClass cls(u"TObject", nullptr);
    return cls;
}

// Searches from the object's actual class upwards. The first handler found gets the message alone,
// and has to call DispatchInherited if its parents are to see it.
void TObject::Dispatch(TMessage& message)
{
    for (const TClass* c = &ClassType(); c; c = c->Parent())
        if (const MessageHandler* h = c->FindMessage(message.Msg)) {
            (*h)(this, message);
            return;
        }
    DefaultHandler(message);
}

void TObject::DispatchInherited(const TClass& from, TMessage& message)
{
    // Starts above the class whose handler is calling. Starting at ClassType() would find that
    // same handler again and never end.
    for (const TClass* c = from.Parent(); c; c = c->Parent())
        if (const MessageHandler* h = c->FindMessage(message.Msg)) {
            (*h)(this, message);
            return;
        }
    DefaultHandler(message);
}

} // namespace vcl
