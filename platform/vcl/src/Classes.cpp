// Persistent objects, components with ownership and free notification,
// collections and streams.
#include "vcl/Classes.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "FilerInternal.h"
#include "base/WString.h"

namespace vcl {

// ---- TPersistent ----
TClass& TPersistent::Class()
{
    static TClass cls(u"TPersistent", &TObject::Class());
    return cls;
}

void TPersistent::Assign(TPersistent* source)
{
    if (source)
        source->AssignTo(this);
    else
        throw EConvertError(u"Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest)
{
    throw EConvertError(u"Cannot assign a " + ClassName() + u" to a " + (dest ? dest->ClassName() : String(u"nil")));
}

// ---- TComponent ----
TClass& TComponent::Class()
{
    static TClass cls(u"TComponent", &TPersistent::Class());
    return cls;
}

TComponent::TComponent(TComponent* owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    SetState(csDestroying, true);
    DropPendingReferences(this);
    auto notifies = freeNotifies_;
    for (TComponent* c : notifies)
        if (c) {
            c->RemoveFreeNotification(this);
            c->Notification(this, opRemove);
        }
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

void TComponent::BeforeDestruction() { SetState(csDestroying, true); }

void TComponent::DestroyComponents()
{
    SetState(csDestroying, true);
    while (!components_.empty()) {
        TComponent* c = components_.back();
        RemoveComponent(c);
        delete c;
    }
}

void TComponent::SetName(const String& name)
{
    if (name == name_)
        return;
    if (owner_ && !name.empty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw EComponentError(u"A component named " + name + u" already exists");
    }
    name_ = name;
}

int TComponent::ComponentIndex() const
{
    if (!owner_)
        return -1;
    auto& list = owner_->components_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(const String& name) const
{
    if (name.empty())
        return nullptr;
    for (TComponent* c : components_)
        if (base::WEqualsNoCase(c->name_, name))
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
    if (!component || component->owner_ == this)
        return;
    if (!component->name_.empty() && FindComponent(component->name_))
        throw EComponentError(u"A component named " + component->name_ + u" already exists");
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end())
        return;
    Notification(component, opRemove);
    components_.erase(std::find(components_.begin(), components_.end(), component));
    component->owner_ = nullptr;
}

void TComponent::SetDesigning(bool on)
{
    SetState(csDesigning, on);
    for (TComponent* c : components_)
        c->SetDesigning(on);
}

void TComponent::BeginLoading()
{
    SetState(csLoading | csReading, true);
    for (TComponent* c : components_)
        c->BeginLoading();
}

void TComponent::Loaded()
{
    SetState(csLoading | csReading, false);
}

void TComponent::FreeNotification(TComponent* component)
{
    if (!component || component == this)
        return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) == component->freeNotifies_.end())
        component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    std::erase(freeNotifies_, component);
    if (component)
        std::erase(component->freeNotifies_, this);
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove && component)
        std::erase(freeNotifies_, component);
    for (TComponent* c : components_)
        if (c != component)
            c->Notification(component, operation);
}

// ---- Collections ----
TClass& TCollectionItem::Class()
{
    static TClass cls(u"TCollectionItem", &TPersistent::Class());
    return cls;
}

TCollectionItem::TCollectionItem(TCollection* collection) : collection_(collection) {}

TCollectionItem::~TCollectionItem()
{
    if (collection_) {
        std::erase(collection_->items_, this);
        collection_->Update(nullptr);
    }
}

int TCollectionItem::Index() const
{
    if (!collection_)
        return -1;
    auto& list = collection_->items_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TCollectionItem::SetIndex(int index)
{
    int current = Index();
    if (current < 0 || index == current || index < 0 || index >= collection_->Count())
        return;
    auto& list = collection_->items_;
    list.erase(list.begin() + current);
    list.insert(list.begin() + index, this);
    Changed(true);
}

void TCollectionItem::SetCollection(TCollection* collection)
{
    if (collection && collection == collection_ && Index() < collection->Count())
        return;
    if (TCollection* old = collection_) {
        collection_ = nullptr;
        if (std::erase(old->items_, this))
            old->Update(nullptr);
    }
    collection_ = collection;
    if (collection) {
        collection->items_.push_back(this);
        collection->Update(nullptr);
    }
}

void TCollectionItem::Changed(bool all)
{
    if (collection_)
        collection_->Update(all ? nullptr : this);
}

TClass& TCollection::Class()
{
    static TClass cls(u"TCollection", &TPersistent::Class());
    return cls;
}

TCollection::TCollection(ItemFactory factory, TPersistent* owner) : factory_(std::move(factory)), owner_(owner) {}

TCollection::~TCollection()
{
    ++updateCount_;
    Clear();
}

TCollectionItem* TCollection::Add() { return Insert(Count()); }

TCollectionItem* TCollection::Insert(int index)
{
    TCollectionItem* item = factory_(this);
    item->collection_ = this;
    std::erase(items_, item);   // an item that placed itself in its constructor
    items_.insert(items_.begin() + std::clamp(index, 0, Count()), item);
    Update(nullptr);
    return item;
}

void TCollection::Delete(int index)
{
    TCollectionItem* item = items_.at(static_cast<size_t>(index));
    delete item;
}

void TCollection::Clear()
{
    BeginUpdate();
    while (!items_.empty())
        delete items_.back();
    EndUpdate();
}

void TCollection::EndUpdate()
{
    if (--updateCount_ == 0)
        Update(nullptr);
}

void TCollection::Update(TCollectionItem* item)
{
    if (updateCount_ == 0 && OnUpdate)
        OnUpdate(item);
}

void TCollection::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    BeginUpdate();
    Clear();
    for (TCollectionItem* item : other->items_)
        Add()->Assign(item);
    EndUpdate();
}

// ---- Streams ----
LONGLONG TStream::Size()
{
    LONGLONG pos = Seek(0, soCurrent);
    LONGLONG size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, LONGLONG count)
{
    if (count != 0 && Read(buffer, count) != count)
        throw EStreamError(u"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, LONGLONG count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EStreamError(u"Stream write error");
}

LONGLONG TStream::CopyFrom(TStream* source, LONGLONG count)
{
    if (count == 0) {
        source->SetPosition(0);
        count = source->Size();
    }
    std::vector<BYTE> buffer(64 * 1024);
    LONGLONG done = 0;
    while (done < count) {
        LONGLONG n = std::min<LONGLONG>(count - done, static_cast<LONGLONG>(buffer.size()));
        source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        done += n;
    }
    return done;
}

LONGLONG TMemoryStream::Read(void* buffer, LONGLONG count)
{
    if (count <= 0 || pos_ >= data_.size())
        return 0;
    size_t n = std::min<size_t>(static_cast<size_t>(count), data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<LONGLONG>(n);
}

LONGLONG TMemoryStream::Write(const void* buffer, LONGLONG count)
{
    if (count <= 0)
        return 0;
    size_t n = static_cast<size_t>(count);
    if (pos_ + n > data_.size())
        data_.resize(pos_ + n);
    std::memcpy(data_.data() + pos_, buffer, n);
    pos_ += n;
    return count;
}

LONGLONG TMemoryStream::Seek(LONGLONG offset, TSeekOrigin origin)
{
    LONGLONG base = origin == soBeginning ? 0 : origin == soCurrent ? static_cast<LONGLONG>(pos_) : static_cast<LONGLONG>(data_.size());
    pos_ = static_cast<size_t>(std::max<LONGLONG>(0, base + offset));
    return static_cast<LONGLONG>(pos_);
}

void TMemoryStream::SetSize(LONGLONG size)
{
    data_.resize(static_cast<size_t>(std::max<LONGLONG>(0, size)));
    pos_ = std::min(pos_, data_.size());
}

void TMemoryStream::Clear()
{
    data_.clear();
    pos_ = 0;
}

void TMemoryStream::LoadFromFile(const String& fileName)
{
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(&f);
}

void TMemoryStream::SaveToFile(const String& fileName)
{
    TFileStream f(fileName, fmCreate);
    SaveToStream(&f);
}

void TMemoryStream::LoadFromStream(TStream* stream)
{
    stream->SetPosition(0);
    data_.resize(static_cast<size_t>(stream->Size()));
    stream->ReadBuffer(data_.data(), static_cast<LONGLONG>(data_.size()));
    pos_ = 0;
}

void TMemoryStream::SaveToStream(TStream* stream) { stream->WriteBuffer(data_.data(), static_cast<LONGLONG>(data_.size())); }

TFileStream::TFileStream(const String& fileName, unsigned mode)
{
    std::string path = base::Utf16ToUtf8(fileName);
    const char* how = mode == fmCreate ? "w+b" : (mode & 3) == fmOpenRead ? "rb" : "r+b";
    file_ = std::fopen(path.c_str(), how);
    if (!file_ && mode == fmCreate)
        throw EFCreateError(u"Cannot create file \"" + fileName + u"\"");
    if (!file_)
        throw EFOpenError(u"Cannot open file \"" + fileName + u"\"");
}

TFileStream::~TFileStream()
{
    if (file_)
        std::fclose(file_);
}

LONGLONG TFileStream::Read(void* buffer, LONGLONG count)
{
    return count > 0 ? static_cast<LONGLONG>(std::fread(buffer, 1, static_cast<size_t>(count), file_)) : 0;
}

LONGLONG TFileStream::Write(const void* buffer, LONGLONG count)
{
    return count > 0 ? static_cast<LONGLONG>(std::fwrite(buffer, 1, static_cast<size_t>(count), file_)) : 0;
}

LONGLONG TFileStream::Seek(LONGLONG offset, TSeekOrigin origin)
{
    std::fseek(file_, static_cast<long>(offset), origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END);
    return static_cast<LONGLONG>(std::ftell(file_));
}

void TFileStream::SetSize(LONGLONG size)
{
    std::fflush(file_);
    if (::ftruncate(fileno(file_), static_cast<off_t>(size)) != 0)
        throw EStreamError(u"Stream write error");
}

} // namespace vcl
