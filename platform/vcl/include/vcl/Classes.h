// Persistent objects, components, collections, string lists and streams.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "vcl/System.h"

namespace vcl {

class TFiler;

class TPersistent : public TObject {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    // Copies from source; the default hands over to source->AssignTo and fails when nobody can.
    virtual void Assign(TPersistent* source);
    // Data the object streams itself beside its published properties: it
    // names each on the filer (TFiler::DefineProperty) with its read and write routines.
    virtual void DefineProperties(TFiler* filer) {}

protected:
    virtual void AssignTo(TPersistent* dest);
};

enum TComponentStateFlag { csLoading = 1, csReading = 2, csWriting = 4, csDestroying = 8, csDesigning = 16 };
enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return m_owner; }
    const String& Name() const { return m_name; }
    virtual void SetName(const String& name); // unique among the owner's components
    int ComponentCount() const { return static_cast<int>(m_components.size()); }
    TComponent* Components(int index) const { return m_components.at(static_cast<size_t>(index)); }
    int ComponentIndex() const;
    TComponent* FindComponent(const String& name) const; // case-insensitive, own components
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    unsigned ComponentState() const { return m_state; }
    void SetDesigning(bool on);
    LONG_PTR Tag = 0;

    // Loading from a form file: state csLoading until Loaded runs.
    void BeginLoading();
    virtual void Loaded();
    // Tells `component` when this one is freed (and this one when it is).
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);
    virtual void BeforeDestruction();
    // Frees the owned components (last first); derived destructors call it
    // while their own state still exists.
    void DestroyComponents();

    // Streaming of form descriptions: the components stored as this one's
    // children (owned by root), where read children go, and the parent a
    // read child is given.
    virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {}
    virtual TComponent* GetChildOwner() { return nullptr; }
    virtual TComponent* GetChildParent() { return this; }
    virtual void SetParentComponent(TComponent* parent) {}
    void SetReading(bool on) { SetState(csReading, on); }

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    void SetState(unsigned flag, bool on) { m_state = on ? (m_state | flag) : (m_state & ~flag); }

private:
    TComponent* m_owner = nullptr;
    String m_name;
    std::vector<TComponent*> m_components;
    std::vector<TComponent*> m_freeNotifies;
    unsigned m_state = 0;
};

// ---- Collections ----
class TCollection;

class TCollectionItem : public TPersistent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;
    TCollection* Collection() const { return m_collection; }
    int Index() const;
    void SetIndex(int index);
    virtual String DisplayName() const { return ClassName(); }
    // Moves the item, keeping its identity, to the end of another collection
    // (out of every collection when null); both collections are told. An item
    // whose constructor calls it is in its collection once Insert returns.
    virtual void SetCollection(TCollection* collection);

protected:
    void Changed(bool all);

private:
    friend class TCollection;
    TCollection* m_collection;
};

class TCollection : public TPersistent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    using ItemFactory = std::function<TCollectionItem*(TCollection*)>;
    explicit TCollection(ItemFactory factory, TPersistent* owner = nullptr);
    ~TCollection() override;
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    TCollectionItem* Items(int index) const { return m_items.at(static_cast<size_t>(index)); }
    TPersistent* Owner() const { return m_owner; }
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    void Assign(TPersistent* source) override;
    std::function<void(TCollectionItem*)> OnUpdate; // null item: everything changed

protected:
    virtual void Update(TCollectionItem* item);

private:
    friend class TCollectionItem;
    ItemFactory m_factory;
    TPersistent* m_owner;
    std::vector<TCollectionItem*> m_items;
    int m_updateCount = 0;
};

// ---- Streams ----
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    virtual LONGLONG Read(void* buffer, LONGLONG count) = 0;
    virtual LONGLONG Write(const void* buffer, LONGLONG count) = 0;
    virtual LONGLONG Seek(LONGLONG offset, TSeekOrigin origin) = 0;
    LONGLONG Position() { return Seek(0, soCurrent); }
    void SetPosition(LONGLONG p) { Seek(p, soBeginning); }
    LONGLONG Size();
    virtual void SetSize(LONGLONG size) = 0;
    void ReadBuffer(void* buffer, LONGLONG count);        // throws EStreamError on a short read
    void WriteBuffer(const void* buffer, LONGLONG count); // throws on a short write
    LONGLONG CopyFrom(TStream* source, LONGLONG count);   // 0: the whole source from its start
};

class TMemoryStream : public TStream {
public:
    LONGLONG Read(void* buffer, LONGLONG count) override;
    LONGLONG Write(const void* buffer, LONGLONG count) override;
    LONGLONG Seek(LONGLONG offset, TSeekOrigin origin) override;
    void SetSize(LONGLONG size) override;
    void* Memory() { return m_data.data(); }
    const std::vector<BYTE>& Bytes() const { return m_data; }
    void Clear();
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName);
    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream);

private:
    std::vector<BYTE> m_data;
    size_t m_pos = 0;
};

// Open modes: access in the low bits, sharing in 0xF0.
enum TFileMode : unsigned {
    fmOpenRead = 0,
    fmOpenWrite = 1,
    fmOpenReadWrite = 2,
    fmShareCompat = 0,
    fmShareExclusive = 0x10,
    fmShareDenyWrite = 0x20,
    fmShareDenyRead = 0x30,
    fmShareDenyNone = 0x40,
    fmCreate = 0xFF00,
};

class TFileStream : public TStream {
public:
    TFileStream(const String& fileName, unsigned mode); // EFCreateError, EFOpenError
    ~TFileStream() override;
    LONGLONG Read(void* buffer, LONGLONG count) override;
    LONGLONG Write(const void* buffer, LONGLONG count) override;
    LONGLONG Seek(LONGLONG offset, TSeekOrigin origin) override;
    void SetSize(LONGLONG size) override;

private:
    std::FILE* m_file = nullptr;
};

// The encodings text files are read and written in.
enum class TTextEncoding { Ansi, Utf8, Utf8Bom, Utf16 };

// ---- String lists ----
enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    virtual int Count() const = 0;
    virtual String Get(int index) const = 0;
    virtual void Put(int index, const String& s);
    virtual TObject* GetObject(int index) const { return nullptr; }
    virtual void PutObject(int index, TObject* object) {}
    virtual void Insert(int index, const String& s) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual int Add(const String& s);
    int AddObject(const String& s, TObject* object);
    void AddStrings(const TStrings* strings);
    virtual int IndexOf(const String& s) const; // case-insensitive
    int IndexOfName(const String& name) const;
    int IndexOfObject(const TObject* object) const;
    void Move(int from, int to);
    void Exchange(int a, int b);

    String Strings(int index) const { return Get(index); }
    String Names(int index) const;
    String ValueFromIndex(int index) const;
    String Values(const String& name) const;
    void SetValue(const String& name, const String& value); // empty value removes the line

    // Lines joined with CR LF (a trailing line break after the last line).
    String Text() const;
    void SetText(const String& text);
    String CommaText() const;
    void SetCommaText(const String& text);
    WCHAR Delimiter = u',';
    WCHAR QuoteChar = u'"';
    bool StrictDelimiter = false;
    String DelimitedText() const;
    void SetDelimitedText(const String& text);

    void BeginUpdate();
    void EndUpdate();
    // Files: UTF-8 or UTF-16 when the file starts with a byte-order mark, else
    // the ANSI code page; saving writes UTF-8 with a byte-order mark.
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName) const;
    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream) const;
    void Assign(TPersistent* source) override;
    bool Equals(const TStrings* other) const;
    void DefineProperties(TFiler* filer) override; // "Strings": the lines as a list

protected:
    virtual void SetUpdateState(bool updating) {}
    int UpdateCount() const { return m_updateCount; }

private:
    int m_updateCount = 0;
};

class TStringList : public TStrings {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    TStringList() = default;
    ~TStringList() override;
    int Count() const override { return static_cast<int>(m_items.size()); }
    String Get(int index) const override;
    void Put(int index, const String& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const String& s) override;
    void Delete(int index) override;
    void Clear() override;
    int Add(const String& s) override;
    int IndexOf(const String& s) const override;
    // Binary search of a sorted list: true when found; index is where it is or would go.
    bool Find(const String& s, int& index) const;
    void Sort();
    void CustomSort(const std::function<int(TStringList*, int, int)>& compare);

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates = dupIgnore;
    bool CaseSensitive = false;
    bool OwnsObjects = false;
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool updating) override;
    void Changed();
    void Changing();

private:
    int Compare(const String& a, const String& b) const;
    struct Item {
        String text;
        TObject* object = nullptr;
    };
    std::vector<Item> m_items;
    bool m_sorted = false;
};

// ---- Streaming of form descriptions ("TPF0") ----
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum TValueType : BYTE {
    vaNull,
    vaList,
    vaInt8,
    vaInt16,
    vaInt32,
    vaExtended,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,
    vaLString,
    vaNil,
    vaCollection,
    vaSingle,
    vaCurrency,
    vaDate,
    vaWString,
    vaInt64,
    vaUTF8String,
    vaDouble
};
enum TFilerFlag : BYTE { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

class TReader;
class TWriter;
using TReaderProc = std::function<void(TReader*)>;
using TWriterProc = std::function<void(TWriter*)>;
using TStreamProc = std::function<void(TStream*)>;

class TFiler : public TObject {
public:
    explicit TFiler(TStream* stream) : m_stream(stream) {}
    // Called by TPersistent::DefineProperties for each of an object's own data.
    virtual void DefineProperty(const String& name, const TReaderProc& read, const TWriterProc& write,
                                bool hasData) = 0;
    virtual void DefineBinaryProperty(const String& name, const TStreamProc& read, const TStreamProc& write,
                                      bool hasData) = 0;
    TComponent* Root = nullptr;
    TComponent* LookupRoot = nullptr;

protected:
    TStream* m_stream;
};

// The components read by one loading step, told Loaded together at its end.
// While a TLoadingStep lives on a thread, every reader of that thread adds to
// its list instead of finishing on its own.
class TLoadingStep {
public:
    TLoadingStep();
    ~TLoadingStep(); // Loaded for every component in reading order
    TLoadingStep(const TLoadingStep&) = delete;
    TLoadingStep& operator=(const TLoadingStep&) = delete;
    static TLoadingStep* Current();
    void Add(TComponent* component);
    void Remove(TComponent* component);
    void Finish();

private:
    TLoadingStep* m_outer;
    std::vector<TComponent*> m_loaded;
};

class TReader : public TFiler {
public:
    explicit TReader(TStream* stream) : TFiler(stream) {}
    ~TReader() override;
    // Reads a whole form description into root (made from the stream's class when null).
    TComponent* ReadRootComponent(TComponent* root);
    void ReadSignature(); // EReadError "Invalid stream format" unless "TPF0"

    TValueType ReadValue();
    TValueType NextValue();
    bool EndOfList();
    void ReadListBegin();
    void ReadListEnd();
    long long ReadInteger(); // any integer value
    long long ReadInt64() { return ReadInteger(); }
    bool ReadBoolean();
    double ReadFloat();  // extended, double, single, date, currency
    String ReadString(); // any string value
    String ReadIdent();  // identifiers, True, False, nil, Null
    String ReadStr();    // a bare short string (names)
    std::vector<BYTE> ReadBinary();
    void SkipValue();
    // The filer flags before a component's class name (and its child position).
    void ReadPrefix(BYTE& flags, int& childPos);
    // The object that holds the last segment of a dotted property path:
    // EPropertyError "Property %s does not exist" for an unknown segment,
    // "Invalid property path" for one that holds no object.
    static TPersistent* WalkPropPath(TPersistent* instance, const String& path, String& last);

    void DefineProperty(const String& name, const TReaderProc& read, const TWriterProc& write, bool hasData) override;
    void DefineBinaryProperty(const String& name, const TStreamProc& read, const TStreamProc& write,
                              bool hasData) override;

    TComponent* Owner = nullptr;
    TComponent* Parent = nullptr;

protected:
    // The loading protocol around one component's data: created from its
    // class (searched in the class registry) with Owner, parented, named,
    // flagged as loading and reading while ReadData runs, then listed for Loaded.
    TComponent* ReadComponentWith(const String& className, const String& name, BYTE flags);
    // A component's properties and children; Parent and Owner are its while they are read.
    virtual void ReadData(TComponent* instance);
    // Starts and ends reading a root: flags, lookup roots, loaded list, references.
    void BeginRoot(TComponent* root, const String& name);
    void EndRoot();
    void AbandonRoot();
    // A reference to a component by name, set once the root is read.
    void AddFixup(TObject* instance, const String& propName, const String& componentName);
    void ResolveFixups();
    // Runs the read routine of propName among the object's defined properties:
    // false when the object defines no such property.
    bool ReadDefined(TPersistent* object, const String& propName);
    // The defined property asked for by ReadDefined, and whether it was found.
    String m_definedName;
    bool m_definedFound = false;

private:
    void ReadProperty(TPersistent* instance);
    void ReadPropValue(TPersistent* instance, const PropInfo& prop);
    void ReadCollection(class TCollection* collection);
    struct Fixup {
        TObject* instance;
        String propName;
        String componentName;
    };
    std::vector<Fixup> m_fixups;
    std::unique_ptr<TLoadingStep> m_ownStep;
};

class TWriter : public TFiler {
public:
    explicit TWriter(TStream* stream) : TFiler(stream) {}
    void WriteRootComponent(TComponent* root); // "TPF0" and the component tree
    void WriteComponent(TComponent* component);
    void WriteSignature();

    void WriteValue(TValueType value);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    void WriteInteger(long long value); // the smallest integer type that holds it
    void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }
    void WriteFloat(double value); // extended
    void WriteSingle(float value);
    void WriteDouble(double value);
    void WriteCurrency(double value); // x 10000, rounded
    void WriteDate(double value);
    void WriteString(const String& value); // short ANSI when it fits, else wide
    void WriteIdent(const String& ident);
    void WriteSet(const std::vector<String>& names);
    void WriteBinary(const void* data, int size);
    void WriteStr(const String& value); // a bare short string (names)

    void DefineProperty(const String& name, const TReaderProc& read, const TWriterProc& write, bool hasData) override;
    void DefineBinaryProperty(const String& name, const TStreamProc& read, const TStreamProc& write,
                              bool hasData) override;

private:
    void WriteProperties(TPersistent* instance, const String& prefix);
    void WritePropName(const String& name);
    void WriteCollection(class TCollection* collection);
    String m_propPath;
};

// Text forms of the binary values, the same in every locale.
String FloatToText(double value);       // shortest text that reads back the same
double TextToFloat(const String& text); // EConvertError

} // namespace vcl
