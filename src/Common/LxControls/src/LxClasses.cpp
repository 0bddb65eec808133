/*
 * Supplies worker threads that can run calls on the main thread, a locked pointer queue, lists of
 * objects, events and idents, and streams over strings, files and memory. A worker's Synchronize
 * queues a pointer to a record on its own stack and sleeps until CheckSynchronize, on the main
 * thread, has run the call and marked it done. Workers therefore depend on the main thread calling
 * CheckSynchronize, which WaitFor does while it waits. One mutex, syncMutex, guards the queue, the
 * done flags and each thread's finished_ flag.
 */
#include "LxControls/LxClasses.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Format.h"
#include "base/WString.h"

namespace lx {

// ---------------------------------------------------------------- synchronisation

namespace {

// Taken during static initialisation, so the thread that initialises this code is the one treated
// as the main thread.
const std::thread::id MainThreadId = std::this_thread::get_id();

// Lives on the stack of the thread inside Synchronize. The queue holds bare pointers to it, valid
// only until done is set.
struct SyncCall {
    const std::function<void()>* method;
    std::exception_ptr error;
    bool done = false;
};

std::mutex syncMutex;
std::condition_variable syncDone;
// Wakes a main thread sleeping in WaitFor, both for a newly queued call and for a thread that has
// finished.
std::condition_variable syncPosted;
std::deque<SyncCall*> syncQueue;

} // namespace

std::function<void(std::exception_ptr)> ApplicationHandleException;

bool IsMainThread()
{
    return std::this_thread::get_id() == MainThreadId;
}

// Runs queued calls in order until none is left and tells whether it ran any. On other threads it
// does nothing and returns false.
bool CheckSynchronize()
{
    if (!IsMainThread()) return false;
    bool ran = false;
    for (;;) {
        SyncCall* call;
        {
            // The lock covers only the removal. The method runs unlocked, so other workers can
            // queue calls meanwhile, and the method may itself use functions that take syncMutex.
            std::lock_guard<std::mutex> lock(syncMutex);
            if (syncQueue.empty()) return ran;
            call = syncQueue.front();
            syncQueue.pop_front();
        }
        try {
            (*call->method)();
        } catch (...) {
            call->error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(syncMutex);
            // Once this lock is released the caller may wake and its record vanish, so error must
            // be stored before this and call not touched afterwards.
            call->done = true;
        }
        syncDone.notify_all();
        ran = true;
    }
}

// ---------------------------------------------------------------- TLxThread

TLxThread::TLxThread(bool createSuspended)
{
    try {
        // The system thread exists from here on, but ThreadProc keeps it parked until Start sets
        // started_.
        thread_ = std::thread([this] { ThreadProc(); });
    } catch (const std::system_error& e) {
        throw EThread(base::WFormat(u"Thread creation error: %S", e.code().message().c_str()));
    }
    if (!createSuspended) Start();
}

TLxThread::~TLxThread()
{
    FreeOnTerminate = false;
    // Not joinable means that the thread was already waited for, or that it detached itself and is
    // now deleting this object.
    if (!thread_.joinable()) return;
    Terminate();
    // A thread still parked would never finish, and WaitFor would block forever, so it has to be
    // released first.
    Start();
    WaitFor();
}

void TLxThread::Start()
{
    {
        // Setting the flag under the mutex ThreadProc waits with prevents a wake-up from being
        // lost between its test and its sleep. Repeated calls do no harm.
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
    }
    startSignal_.notify_all();
}

int TLxThread::WaitFor()
{
    if (!thread_.joinable()) return ReturnValue;
    // A plain join here could deadlock: the worker may be blocked in Synchronize, waiting for the
    // very thread that waits for it.
    if (IsMainThread()) {
        // Serve the thread's synchronised calls while waiting for it.
        std::unique_lock<std::mutex> lock(syncMutex);
        while (!finished_) {
            if (!syncQueue.empty()) {
                // CheckSynchronize locks syncMutex itself, and this mutex is not recursive.
                lock.unlock();
                CheckSynchronize();
                lock.lock();
                continue;
            }
            syncPosted.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    // On the main thread finished_ is already set, so the join waits only for the last steps of
    // ThreadProc.
    thread_.join();
    return ReturnValue;
}

void TLxThread::Synchronize(const std::function<void()>& method)
{
    if (IsMainThread()) {
        method();
        return;
    }
    // The record can stay on this stack because the function does not return before done is set.
    SyncCall call{&method, nullptr, false};
    std::unique_lock<std::mutex> lock(syncMutex);
    syncQueue.push_back(&call);
    syncPosted.notify_all();
    syncDone.wait(lock, [&] { return call.done; });
    lock.unlock();
    // An exception from the method surfaces here, in the thread that asked for the call, and not
    // on the main thread.
    if (call.error) std::rethrow_exception(call.error);
}

void TLxThread::HandleException()
{
    if (ApplicationHandleException) ApplicationHandleException(std::current_exception());
}

void TLxThread::DoTerminate()
{
    if (!OnTerminate) return;
    try {
        // The handler runs on the main thread while this thread waits. Whatever it throws must
        // stop here, since an exception leaving a thread function ends the process.
        Synchronize([this] { OnTerminate(this); });
    } catch (...) {
        if (ApplicationHandleException) ApplicationHandleException(std::current_exception());
    }
}

void TLxThread::ThreadProc()
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        startSignal_.wait(lock, [this] { return started_; });
    }
    if (!terminated_) {
        try {
            Execute();
        } catch (...) {
            // Kept for whoever inspects the thread later; it is not rethrown.
            FatalException = std::current_exception();
        }
    }
    // Runs even if the thread was terminated before it started, in which case Execute is skipped.
    DoTerminate();
    // Copied before finished_ is set, because from then on a waiting owner may go on to destroy
    // the object.
    const bool freeSelf = FreeOnTerminate;
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        finished_ = true;
    }
    syncPosted.notify_all();
    if (freeSelf) {
        // Nobody waits for a thread that frees itself.
        thread_.detach();
        delete this;
    }
}

// ---------------------------------------------------------------- TThreadedQueue

void* TThreadedQueue::Push(void* item)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // New items go in at the front and Pop takes from the back, which makes the list first in,
    // first out. Each push shifts all waiting items.
    list_.insert(list_.begin(), item);
    return item;
}

void* TThreadedQueue::Pop()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Popping or peeking at an empty queue is an index error, not a null result. A null item can
    // therefore be told from an empty queue.
    if (list_.empty()) ListIndexError(-1);
    void* item = list_.back();
    list_.pop_back();
    return item;
}

void* TThreadedQueue::Peek()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (list_.empty()) ListIndexError(-1);
    return list_.back();
}

int TThreadedQueue::Count()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return static_cast<int>(list_.size());
}

void TThreadedQueue::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Only the pointers are dropped; the items stay the caller's to free.
    list_.clear();
}

// Returns with the lock held, so the same thread must call UnlockList afterwards and not use the
// reference beyond that. The mutex is recursive, so the holder can still call Push, Pop and the
// rest.
std::vector<void*>& TThreadedQueue::LockList()
{
    lock_.lock();
    return list_;
}

void TThreadedQueue::UnlockList()
{
    lock_.unlock();
}

bool TThreadedQueue::Contains(void* item)
{
    std::vector<void*>& list = LockList();
    bool found = std::find(list.begin(), list.end(), item) != list.end();
    UnlockList();
    return found;
}

// ---------------------------------------------------------------- TLxObjectList

TLxObjectList::~TLxObjectList()
{
    Clear();
}

void TLxObjectList::Notify(TObject* item, TListNotification action)
{
    // The handler runs before the delete, so it can still use the item.
    if (OnNotify) OnNotify(item, action);
    if (OwnsObjects && action == lnDeleted) delete item;
}

int TLxObjectList::Add(TObject* item)
{
    items_.push_back(item);
    if (item) Notify(item, lnAdded);
    return Count() - 1;
}

void TLxObjectList::Insert(int index, TObject* item)
{
    if (index < 0 || index > Count()) ListIndexError(index);
    items_.insert(items_.begin() + index, item);
    if (item) Notify(item, lnAdded);
}

// Hands the item back without freeing it, even from an owning list, because Notify deletes only on
// lnDeleted.
TObject* TLxObjectList::Extract(TObject* item)
{
    int index = IndexOf(item);
    if (index < 0) return nullptr;
    items_.erase(items_.begin() + index);
    Notify(item, lnExtracted);
    return item;
}

// Returns the index the item had, or -1 if it was not in the list. An owning list frees the item,
// so the pointer must not be used afterwards.
int TLxObjectList::Remove(TObject* item)
{
    int index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
}

void TLxObjectList::Delete(int index)
{
    if (index < 0 || index >= Count()) ListIndexError(index);
    TObject* item = items_[static_cast<size_t>(index)];
    // The item leaves the list before Notify runs, so a handler that looks at the list no longer
    // finds it. Null entries go without a notification.
    items_.erase(items_.begin() + index);
    if (item) Notify(item, lnDeleted);
}

int TLxObjectList::IndexOf(TObject* item) const
{
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TObject* TLxObjectList::Items(int index) const
{
    if (index < 0 || index >= Count()) ListIndexError(index);
    return items_[static_cast<size_t>(index)];
}

// Works from the end so that no entries have to shift. Each item still gets its own lnDeleted
// notification.
void TLxObjectList::Clear()
{
    while (!items_.empty()) Delete(Count() - 1);
}

// ---------------------------------------------------------------- growth

namespace {
// Starting from 0 the capacities run 4, 8, 12, 28, 44, 60, 76, 95: small steps first, then a
// quarter more each time.
int GrowDelta(int capacity)
{
    return capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4;
}
} // namespace

// ---------------------------------------------------------------- TLxEventList

void TLxEventList::Grow()
{
    SetCapacity(Capacity() + GrowDelta(Capacity()));
}

// A method already in the list is not added again; its existing index is returned.
int TLxEventList::Add(const TMethod& method)
{
    int index = IndexOf(method);
    if (index >= 0) return index;
    if (count_ == Capacity()) Grow();
    items_[static_cast<size_t>(count_)] = method;
    return count_++;
}

int TLxEventList::Remove(const TMethod& method)
{
    int index = IndexOf(method);
    if (index >= 0) Delete(index);
    return index;
}

void TLxEventList::Delete(int index)
{
    if (index < 0 || index >= count_) ListIndexError(index);
    // Closes the gap by moving the tail down one place. items_ keeps its size, since count_ alone
    // says how many entries are in use.
    std::move(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
    --count_;
}

int TLxEventList::IndexOf(const TMethod& method) const
{
    for (int i = 0; i < count_; ++i)
        if (items_[static_cast<size_t>(i)] == method) return i;
    return -1;
}

void TLxEventList::SetCapacity(int capacity)
{
    // Going below count_ would cut off entries in use.
    if (capacity < count_ || capacity > 134217727) ListCapacityError(capacity);
    items_.resize(static_cast<size_t>(capacity));
}

// ---------------------------------------------------------------- TIdentList

bool TIdentList::Find(int32_t ident, int& index) const
{
    bool found = false;
    int lo = 0, hi = count_ - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (items_[static_cast<size_t>(mid)].ident < ident) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (items_[static_cast<size_t>(mid)].ident == ident) {
                found = true;
                // Where duplicates cannot occur the first hit is the answer, and this ends the
                // loop. With dupAccept the search goes on to the left, to the first of the equal
                // entries.
                if (Duplicates != dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TIdentList::Add(int32_t ident, TObject* object)
{
    int index = count_;
    // An unsorted list skips the search, so it appends at count_ and does not check for
    // duplicates. With dupAccept a new entry goes in ahead of its equals.
    if (Sorted && Find(ident, index)) {
        if (Duplicates == dupIgnore) return index;
        if (Duplicates == dupError) throw EListError(u"String list does not allow duplicates");
    }
    InsertAt(index, ident, object);
    return index;
}

void TIdentList::InsertAt(int index, int32_t ident, TObject* object)
{
    if (count_ == Capacity()) items_.resize(static_cast<size_t>(Capacity() + GrowDelta(Capacity())));
    // Source and target overlap with the target higher, so the move has to run from the back to
    // keep entries from being overwritten.
    std::move_backward(items_.begin() + index, items_.begin() + count_, items_.begin() + count_ + 1);
    items_[static_cast<size_t>(index)] = Pair{ident, object};
    ++count_;
    if (OnChange) OnChange(this);
}

int TIdentList::IndexOf(int32_t ident) const
{
    if (Sorted) {
        int index;
        return Find(ident, index) ? index : -1;
    }
    for (int i = 0; i < count_; ++i)
        if (items_[static_cast<size_t>(i)].ident == ident) return i;
    return -1;
}

// Null means either that the ident is missing or that it was stored with a null object.
TObject* TIdentList::FindObject(int32_t ident) const
{
    int index = IndexOf(ident);
    return index >= 0 ? items_[static_cast<size_t>(index)].object : nullptr;
}

int32_t TIdentList::Idents(int index) const
{
    if (index < 0 || index >= count_) ListIndexError(index);
    return items_[static_cast<size_t>(index)].ident;
}

TObject* TIdentList::Objects(int index) const
{
    if (index < 0 || index >= count_) ListIndexError(index);
    return items_[static_cast<size_t>(index)].object;
}

// ---------------------------------------------------------------- TSingleton

std::mutex& TSingleton::SlotMutex()
{
    static std::mutex mutex;
    return mutex;
}

// ---------------------------------------------------------------- streams

LONGLONG TAnsiStringStream::Read(void* buffer, LONGLONG count)
{
    LONGLONG left = static_cast<LONGLONG>(DataString.size()) - Position;
    // A negative count or a position at the end gives 0 bytes and leaves Position alone.
    LONGLONG n = std::max<LONGLONG>(0, std::min(count, left));
    if (n > 0) std::memcpy(buffer, DataString.data() + Position, static_cast<size_t>(n));
    Position += static_cast<int32_t>(n);
    return n;
}

LONGLONG TAnsiStringStream::Write(const void* buffer, LONGLONG count)
{
    if (count <= 0) return 0;
    // The string ends where the write ends, so text behind it is cut off: one byte written at
    // position 2 of "abcdef" leaves three bytes.
    DataString.resize(static_cast<size_t>(Position + count));
    std::memcpy(DataString.data() + Position, buffer, static_cast<size_t>(count));
    Position += static_cast<int32_t>(count);
    return count;
}

LONGLONG TAnsiStringStream::Seek(LONGLONG offset, TSeekOrigin origin)
{
    const LONGLONG length = static_cast<LONGLONG>(DataString.size());
    // From the end the offset counts backwards: 3 on a string of 10 bytes gives position 7. The
    // result is then kept within the string.
    LONGLONG p = origin == soBeginning ? offset : origin == soCurrent ? Position + offset : length - offset;
    Position = static_cast<int32_t>(std::clamp<LONGLONG>(p, 0, length));
    return Position;
}

void TAnsiStringStream::SetSize(LONGLONG size)
{
    DataString.resize(static_cast<size_t>(std::max<LONGLONG>(0, size)));
    if (Position > static_cast<LONGLONG>(DataString.size())) Position = static_cast<int32_t>(DataString.size());
}

TWideFileStream::TWideFileStream(const String& fileName, unsigned mode) : FileName(fileName)
{
    handle_ = mode == fmCreate ? WideFileCreate(fileName) : WideFileOpen(fileName, mode);
    if (handle_ != INVALID_HANDLE_VALUE) return;
    // Taken before the path is expanded, since calls made there could change errno.
    String message = base::Utf8ToUtf16(std::strerror(errno));
    String expanded = WideExpandFileName(fileName);
    if (mode == fmCreate)
        throw EFCreateError(base::WFormat(u"Cannot create file \"%s\". %s", expanded.c_str(), message.c_str()));
    throw EFOpenError(base::WFormat(u"Cannot open file \"%s\". %s", expanded.c_str(), message.c_str()));
}

TWideFileStream::~TWideFileStream()
{
    if (handle_ > 0) WideFileClose(handle_);
}

// Goes on after short reads and interrupted calls. A result below count means the end of the file
// or an error came first.
LONGLONG TWideFileStream::Read(void* buffer, LONGLONG count)
{
    LONGLONG total = 0;
    while (total < count) {
        ssize_t n = ::read(handle_, static_cast<char*>(buffer) + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
    }
    return total;
}

// Stops at the first error and returns the bytes written so far, so callers must compare the
// result with count.
LONGLONG TWideFileStream::Write(const void* buffer, LONGLONG count)
{
    LONGLONG total = 0;
    while (total < count) {
        ssize_t n = ::write(handle_, static_cast<const char*>(buffer) + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
    }
    return total;
}

LONGLONG TWideFileStream::Seek(LONGLONG offset, TSeekOrigin origin)
{
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    return ::lseek(handle_, offset, whence);
}

void TWideFileStream::SetSize(LONGLONG size)
{
    if (::ftruncate(handle_, size) != 0) throw EStreamError(u"Stream write error");
    // Truncating does not move the file offset. Left behind the new end, it would make the next
    // write leave a gap of zeros.
    if (Seek(0, soCurrent) > size) Seek(size, soBeginning);
}

LONGLONG TTempMemoryStream::Read(void* buffer, LONGLONG count)
{
    // Seek allows positions past the end, where the remainder is negative; the lower bound turns
    // that into 0 bytes.
    LONGLONG n = std::max<LONGLONG>(0, std::min(count, size_ - position_));
    if (n > 0) std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

// The stream is read-only, so writing and resizing throw instead of returning 0.
LONGLONG TTempMemoryStream::Write(const void*, LONGLONG)
{
    throw EStreamError(u"not support write.");
}

LONGLONG TTempMemoryStream::Seek(LONGLONG offset, TSeekOrigin origin)
{
    LONGLONG p = origin == soBeginning ? offset : origin == soCurrent ? position_ + offset : size_ + offset;
    // Only the lower end is limited; a position beyond size_ is kept.
    position_ = std::max<LONGLONG>(0, p);
    return position_;
}

void TTempMemoryStream::SetSize(LONGLONG)
{
    throw EStreamError(u"not support write.");
}

} // namespace lx
