// Persistent objects, components, collections, string lists and streams.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "vcl/System.h"

namespace vcl {

class TPersistent : public TObject {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    // Copies from source; the default hands over to source->AssignTo and fails when nobody can.
    virtual void Assign(TPersistent* source);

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

    TComponent* Owner() const { return owner_; }
    const String& Name() const { return name_; }
    virtual void SetName(const String& name);   // unique among the owner's components
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
    int ComponentIndex() const;
    TComponent* FindComponent(const String& name) const;   // case-insensitive, own components
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    unsigned ComponentState() const { return state_; }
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

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    void SetState(unsigned flag, bool on) { state_ = on ? (state_ | flag) : (state_ & ~flag); }

private:
    TComponent* owner_ = nullptr;
    String name_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    unsigned state_ = 0;
};

// ---- Collections ----
class TCollection;

class TCollectionItem : public TPersistent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;
    TCollection* Collection() const { return collection_; }
    int Index() const;
    void SetIndex(int index);
    virtual String DisplayName() const { return ClassName(); }

protected:
    void Changed(bool all);

private:
    friend class TCollection;
    TCollection* collection_;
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
    int Count() const { return static_cast<int>(items_.size()); }
    TCollectionItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
    TPersistent* Owner() const { return owner_; }
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    void Assign(TPersistent* source) override;
    std::function<void(TCollectionItem*)> OnUpdate;   // null item: everything changed

protected:
    virtual void Update(TCollectionItem* item);

private:
    friend class TCollectionItem;
    ItemFactory factory_;
    TPersistent* owner_;
    std::vector<TCollectionItem*> items_;
    int updateCount_ = 0;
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
    void ReadBuffer(void* buffer, LONGLONG count);          // throws EStreamError on a short read
    void WriteBuffer(const void* buffer, LONGLONG count);   // throws on a short write
    LONGLONG CopyFrom(TStream* source, LONGLONG count);     // 0: the whole source from its start
};

class TMemoryStream : public TStream {
public:
    LONGLONG Read(void* buffer, LONGLONG count) override;
    LONGLONG Write(const void* buffer, LONGLONG count) override;
    LONGLONG Seek(LONGLONG offset, TSeekOrigin origin) override;
    void SetSize(LONGLONG size) override;
    void* Memory() { return data_.data(); }
    const std::vector<BYTE>& Bytes() const { return data_; }
    void Clear();
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName);
    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream);

private:
    std::vector<BYTE> data_;
    size_t pos_ = 0;
};

enum TFileMode { fmOpenRead = 0, fmOpenWrite = 1, fmOpenReadWrite = 2, fmCreate = 0xFF00 };

class TFileStream : public TStream {
public:
    TFileStream(const String& fileName, unsigned mode);   // EFCreateError, EFOpenError
    ~TFileStream() override;
    LONGLONG Read(void* buffer, LONGLONG count) override;
    LONGLONG Write(const void* buffer, LONGLONG count) override;
    LONGLONG Seek(LONGLONG offset, TSeekOrigin origin) override;
    void SetSize(LONGLONG size) override;

private:
    std::FILE* file_ = nullptr;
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
    virtual int IndexOf(const String& s) const;   // case-insensitive
    int IndexOfName(const String& name) const;
    int IndexOfObject(const TObject* object) const;
    void Move(int from, int to);
    void Exchange(int a, int b);

    String Strings(int index) const { return Get(index); }
    String Names(int index) const;
    String ValueFromIndex(int index) const;
    String Values(const String& name) const;
    void SetValue(const String& name, const String& value);   // empty value removes the line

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

protected:
    virtual void SetUpdateState(bool updating) {}
    int UpdateCount() const { return updateCount_; }

private:
    int updateCount_ = 0;
};

class TStringList : public TStrings {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    TStringList() = default;
    ~TStringList() override;
    int Count() const override { return static_cast<int>(items_.size()); }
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

    bool Sorted() const { return sorted_; }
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
    std::vector<Item> items_;
    bool sorted_ = false;
};

} // namespace vcl
