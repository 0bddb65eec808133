// The base of the class library: strings, exceptions, TObject with its class
// record (name, parent, factory, published properties and methods, message
// handlers) and message dispatch by number.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Types.h"

namespace vcl {

using String = std::u16string;

class Exception : public std::exception {
public:
    explicit Exception(String message);
    const String& Message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    String m_message;
    std::string m_utf8;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};
class EListError : public Exception {
public:
    using Exception::Exception;
};
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};
class EInOutError : public Exception {
public:
    EInOutError(String message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    int ErrorCode;
};
class EPropertyError : public Exception {
public:
    using Exception::Exception;
};
class EClassNotFound : public Exception {
public:
    using Exception::Exception;
};
class EComponentError : public Exception {
public:
    using Exception::Exception;
};
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// EListError "List index out of bounds (%d)" and "List capacity out of bounds (%d)".
[[noreturn]] void ListIndexError(int index);
[[noreturn]] void ListCapacityError(int capacity);

// A window message as the class library passes it around.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

class TObject;
class TComponent;
class TClass;

using TNotifyEvent = std::function<void(TObject* sender)>;

enum class TypeKind { Integer, Enum, Set, String, Float, Boolean, Color, Class, Method };

// Names of an enumeration's values in order (value i is names[i]).
struct EnumInfo {
    String typeName;
    std::vector<String> names;
    int ValueOf(const String& name) const; // -1 when unknown (case-insensitive)
};

// One published property with typed access. Ordinal kinds (integer, enum,
// set, boolean, colour) go through ordGet/ordSet; a set is a bit mask of its
// enumeration's values.
struct PropInfo {
    String name;
    TypeKind kind = TypeKind::Integer;
    const EnumInfo* enumInfo = nullptr;
    std::function<long long(TObject*)> ordGet;
    std::function<void(TObject*, long long)> ordSet;
    std::function<double(TObject*)> floatGet;
    std::function<void(TObject*, double)> floatSet;
    std::function<String(TObject*)> strGet;
    std::function<void(TObject*, const String&)> strSet;
    std::function<TObject*(TObject*)> objGet;
    std::function<void(TObject*, TObject*)> objSet;
    // Events: the value is a bound handler (std::function of the event's own type) in std::any.
    std::function<void(TObject*, const std::any&)> methodSet;
    std::function<bool(TObject*)> methodAssigned;
    bool stored = true;
};

using MessageHandler = std::function<void(TObject*, TMessage&)>;
// A published method: given the instance, the handler bound to it.
using MethodBinder = std::function<std::any(TObject*)>;

class TClass {
public:
    TClass(String name, const TClass* parent, std::function<TComponent*(TComponent*)> factory = nullptr);
    const String& Name() const { return m_name; }
    const TClass* Parent() const { return m_parent; }
    bool InheritsFrom(const TClass& other) const;
    bool CanCreate() const { return static_cast<bool>(m_factory); }
    TComponent* Create(TComponent* owner) const;

    void AddProperty(PropInfo info);
    const PropInfo* FindProperty(const String& name) const; // own or inherited, case-insensitive
    std::vector<const PropInfo*> Properties() const;        // inherited first

    void AddMessage(UINT msg, MessageHandler handler);
    const MessageHandler* FindMessage(UINT msg) const; // own only

    void AddMethod(String name, MethodBinder binder);
    const MethodBinder* FindMethod(const String& name) const; // own or inherited

private:
    String m_name;
    const TClass* m_parent;
    std::function<TComponent*(TComponent*)> m_factory;
    std::vector<PropInfo> m_properties;
    std::map<UINT, MessageHandler> m_messages;
    std::map<String, MethodBinder> m_methods;
};

// Classes registered for creation by name (form files).
void RegisterClass(const TClass& cls);
const TClass* FindClass(const String& name); // null when not registered
const TClass& GetClass(const String& name);  // throws EClassNotFound

class TObject {
public:
    virtual ~TObject() = default;
    static TClass& Class();
    virtual const TClass& ClassType() const { return Class(); }
    String ClassName() const { return ClassType().Name(); }
    bool InheritsFrom(const TClass& cls) const { return ClassType().InheritsFrom(cls); }
    // The handler registered for the message by the nearest class, else DefaultHandler.
    virtual void Dispatch(TMessage& message);
    virtual void DefaultHandler(TMessage& message) {}
    // Runs once the most derived constructor is done (New, TClass::Create and
    // TApplication::CreateForm call it).
    virtual void AfterConstruction() {}

protected:
    // Inside a message handler of class `from`: the next handler up the chain.
    void DispatchInherited(const TClass& from, TMessage& message);
};

// Creates an object and runs its AfterConstruction.
template <typename T, typename... Args>
T* New(Args&&... args)
{
    T* object = new T(std::forward<Args>(args)...);
    object->AfterConstruction();
    return object;
}

template <typename T>
T* As(TObject* o)
{
    return dynamic_cast<T*>(o);
}

// Registration helpers for a class's table: message handlers and published methods.
template <typename T>
void OnMessage(TClass& cls, UINT msg, void (T::*handler)(TMessage&))
{
    cls.AddMessage(msg, [handler](TObject* self, TMessage& m) { (static_cast<T*>(self)->*handler)(m); });
}

template <typename T, typename Event, typename Method>
void PublishMethod(TClass& cls, String name, Method method)
{
    cls.AddMethod(std::move(name), [method](TObject* self) -> std::any {
        T* target = static_cast<T*>(self);
        return Event(
            [target, method](auto&&... args) { return (target->*method)(std::forward<decltype(args)>(args)...); });
    });
}

} // namespace vcl
