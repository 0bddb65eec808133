// Published properties by name: typed get and set, text conversion for form
// and language files, class and event binding.
#pragma once

#include <functional>
#include <type_traits>

#include "vcl/Classes.h"

namespace vcl {

// Builds a class's property table.
template <typename T>
class Publisher {
public:
    // Holds the class record by reference, and each publishing call appends one PropInfo to it and
    // returns the Publisher, so calls can be chained. The Publisher may be a temporary because the
    // lambdas capture only member pointers.
    explicit Publisher(TClass& cls) : m_cls(cls) {}
    // Getters and setters may be members of T or of a base class; getters may be const or not.
    template <typename G, typename S>
    Publisher& Integer(String name, G get, S set)
    {
        return Ordinal(std::move(name), TypeKind::Integer, nullptr, get, set);
    }
    template <typename G, typename S>
    Publisher& Enum(String name, const EnumInfo& info, G get, S set)
    {
        // The address of `info` is stored, not a copy, so the EnumInfo must live as long as the
        // class record.
        return Ordinal(std::move(name), TypeKind::Enum, &info, get, set);
    }
    template <typename G, typename S>
    Publisher& Set(String name, const EnumInfo& info, G get, S set)
    {
        // Here `info` names the elements that can be in the set, while the value passing through
        // get and set is the whole mask as one ordinal.
        return Ordinal(std::move(name), TypeKind::Set, &info, get, set);
    }
    template <typename G, typename S>
    Publisher& Boolean(String name, G get, S set)
    {
        return Ordinal(std::move(name), TypeKind::Boolean, nullptr, get, set);
    }
    template <typename G, typename S>
    Publisher& Color(String name, G get, S set)
    {
        // The accessors are the same as for Integer; only the kind differs, and it tells a reader
        // of the table to treat the number as a colour.
        return Ordinal(std::move(name), TypeKind::Color, nullptr, get, set);
    }
    // Plain data members.
    template <typename C, typename V>
    Publisher& Field(String name, TypeKind kind, V C::*field, const EnumInfo* info = nullptr)
    {
        // The accessor pair is picked by the field's C++ type V, not by `kind`, so the two must
        // agree. A String field published with an ordinal kind would have strGet and strSet filled
        // but ordGet and ordSet empty, and calling an empty std::function throws.
        PropInfo p;
        p.name = std::move(name);
        p.kind = kind;
        p.enumInfo = info;
        // The choice has to be made at compile time: the ordinal branch would not compile for a
        // String, which has no cast to long long.
        if constexpr (std::is_same_v<V, String>) {
            p.strGet = [field](TObject* o) { return Self(o)->*field; };
            p.strSet = [field](TObject* o, const String& v) { Self(o)->*field = v; };
        } else if constexpr (std::is_floating_point_v<V>) {
            p.floatGet = [field](TObject* o) { return static_cast<double>(Self(o)->*field); };
            p.floatSet = [field](TObject* o, double v) { Self(o)->*field = static_cast<V>(v); };
        } else {
            p.ordGet = [field](TObject* o) { return static_cast<long long>(Self(o)->*field); };
            // The cast narrows without a range check: 300 written to an unsigned char field is
            // stored as 44, and any nonzero value written to a bool becomes true.
            p.ordSet = [field](TObject* o, long long v) { Self(o)->*field = static_cast<V>(v); };
        }
        return Add(std::move(p));
    }
    template <typename G, typename S>
    Publisher& Str(String name, G get, S set)
    {
        PropInfo p;
        p.name = std::move(name);
        p.kind = TypeKind::String;
        // Building a String lets the getter return a value, a reference or a character pointer;
        // the caller gets its own copy either way.
        p.strGet = [get](TObject* o) { return String(std::invoke(get, Self(o))); };
        p.strSet = [set](TObject* o, const String& v) { std::invoke(set, Self(o), v); };
        return Add(std::move(p));
    }
    template <typename G, typename S>
    Publisher& Float(String name, G get, S set)
    {
        PropInfo p;
        p.name = std::move(name);
        p.kind = TypeKind::Float;
        p.floatGet = [get](TObject* o) { return static_cast<double>(std::invoke(get, Self(o))); };
        p.floatSet = [set](TObject* o, double v) { std::invoke(set, Self(o), v); };
        return Add(std::move(p));
    }
    // Class-valued: a sub-object kept by the owner (setting assigns into it), or
    // with a setter a reference that setting replaces.
    template <typename G>
    Publisher& Object(String name, G get)
    {
        PropInfo p;
        p.name = std::move(name);
        p.kind = TypeKind::Class;
        // objSet stays empty, which is what tells a sub-object kept by its owner from a reference
        // that can be replaced.
        p.objGet = [get](TObject* o) -> TObject* { return std::invoke(get, Self(o)); };
        return Add(std::move(p));
    }
    // Chosen when a setter is given. C is deduced from the setter's parameter and becomes the
    // class that new values are checked against.
    template <typename G, typename C, typename Base>
    Publisher& Object(String name, G get, void (Base::*set)(C*))
    {
        PropInfo p;
        p.name = std::move(name);
        p.kind = TypeKind::Class;
        p.objGet = [get](TObject* o) -> TObject* { return std::invoke(get, Self(o)); };
        p.objSet = [set](TObject* o, TObject* v) {
            // Null is a valid value and reaches the setter as null, clearing the reference. A
            // non-null object of the wrong class throws before the setter runs, so the property
            // keeps its old value.
            C* typed = v ? dynamic_cast<C*>(v) : nullptr;
            if (v && !typed) throw EPropertyError(u"Invalid property value");
            (Self(o)->*set)(typed);
        };
        return Add(std::move(p));
    }
    template <typename C, typename Event>
    Publisher& Method(String name, Event C::*field)
    {
        PropInfo p;
        p.name = std::move(name);
        p.kind = TypeKind::Method;
        p.methodSet = [field](TObject* o, const std::any& v) {
            // An empty std::any means "no handler" and unbinds the event.
            if (!v.has_value()) {
                Self(o)->*field = nullptr;
                return;
            }
            // The match is on the exact type, so the std::any must hold the field's own Event
            // type, as PublishMethod produces when given the same Event. A bare lambda or another
            // std::function type gives null here, even if its call signature would fit.
            const Event* e = std::any_cast<Event>(&v);
            if (!e) throw EPropertyError(u"Invalid property value");
            Self(o)->*field = *e;
        };
        p.methodAssigned = [field](TObject* o) { return static_cast<bool>(Self(o)->*field); };
        return Add(std::move(p));
    }

private:
    // The cast is unchecked: the object must be a T or derived from it. That holds when the
    // PropInfo was found through the object's own class, since lookup covers only that class and
    // its parents.
    static T* Self(TObject* o) { return static_cast<T*>(o); }
    template <typename G, typename S>
    Publisher& Ordinal(String name, TypeKind kind, const EnumInfo* info, G get, S set)
    {
        PropInfo p;
        p.name = std::move(name);
        p.kind = kind;
        p.enumInfo = info;
        // std::invoke accepts const and non-const getters alike, and the cast brings enums,
        // booleans and integers to the one ordinal type.
        p.ordGet = [get](TObject* o) { return static_cast<long long>(std::invoke(get, Self(o))); };
        p.ordSet = [set](TObject* o, long long v) { SetOrdinal(set, Self(o), v); };
        return Add(std::move(p));
    }
    // Deduces the setter's parameter type so that the ordinal can be cast to it, which an enum
    // class needs. Reference and const are stripped first, so a setter taking `const V&` works as
    // well as one taking V.
    template <typename C, typename V>
    static void SetOrdinal(void (C::*set)(V), T* self, long long v)
    {
        (self->*set)(static_cast<std::remove_cvref_t<V>>(v));
    }
    Publisher& Add(PropInfo p)
    {
        m_cls.AddProperty(std::move(p));
        return *this;
    }
    TClass& m_cls;
};

const PropInfo* GetPropInfo(const TObject* object, const String& name);
bool IsPublishedProp(const TObject* object, const String& name);
long long GetOrdProp(TObject* object, const String& name);
void SetOrdProp(TObject* object, const String& name, long long value);
String GetStrProp(TObject* object, const String& name);
void SetStrProp(TObject* object, const String& name, const String& value);
double GetFloatProp(TObject* object, const String& name);
void SetFloatProp(TObject* object, const String& name, double value);
TObject* GetObjectProp(TObject* object, const String& name);
void SetObjectProp(TObject* object, const String& name, TObject* value);
// Binds the event to the published method `methodName` of `target`.
void SetMethodProp(TObject* object, const String& name, TObject* target, const String& methodName);
String GetEnumProp(TObject* object, const String& name);
void SetEnumProp(TObject* object, const String& name, const String& value);
String GetSetProp(TObject* object, const String& name); // "[a,b]"
void SetSetProp(TObject* object, const String& name, const String& value);

// Text form of any property, and setting from text as form and language files
// give it: numbers, enum and colour names, sets "[a,b]", True/False, component
// names for references (looked up from `root`), method names for events.
String GetPropValue(TObject* object, const String& name);
void SetPropValue(TObject* object, const String& name, const String& value, TComponent* root = nullptr);
// A dotted path through class-valued properties and components: "Panel1.Font.Size",
// "Columns.Items[1].Caption" (collection items by index).
void SetPropPath(TComponent* root, const String& path, const String& value);
String GetPropPath(TComponent* root, const String& path);

} // namespace vcl
