// Kernel objects: last error, events, mutexes (named ones across processes
// through a lock file), critical sections, threads and atom tables.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "Desktop.h"
#include "Internal.h"
#include "base/WString.h"

namespace win32 {
namespace {

// One value per thread, so a call in one thread cannot overwrite the error another is about to
// read.
thread_local DWORD t_lastError = 0;

// Every waitable object changes state under this lock and wakes all waiters.
std::mutex g_waitMutex;
// Shared by waits on different objects, hence notify_all: waking a single waiter could pick one
// that waits for something else.
std::condition_variable g_waitCv;

// The virtual members also make the type polymorphic, which lets the handle functions find an
// object's kind with dynamic_cast and CloseHandle delete it through this base.
struct KernelObject {
    virtual ~KernelObject() = default;
    // Called under g_waitMutex: whether a wait on the object is satisfied now, and
    // the side effect of satisfying it (auto-reset, mutex ownership).
    virtual bool Signalled() const = 0;
    virtual void Acquire() {}
};

struct Event : KernelObject {
    bool manual = false;
    bool state = false;
    bool Signalled() const override { return state; }
    void Acquire() override
    {
        // An auto-reset event is used up by the wait it satisfies, so one SetEvent releases one
        // waiter. A manual one stays set until ResetEvent.
        if (!manual) state = false;
    }
};

// Recursive: the owner may acquire again, and each acquisition needs its own release. The owner id
// is left in place after the last release, so count == 0 is what marks the mutex as free.
struct Mutex : KernelObject {
    std::thread::id owner;
    int count = 0;
    int lockFile = -1; // named mutex: held open while the handle lives
    ~Mutex() override
    {
        // Closing the descriptor also drops the file lock, which frees the name for other
        // processes.
        if (lockFile >= 0) ::close(lockFile);
    }
    bool Signalled() const override { return count == 0 || owner == std::this_thread::get_id(); }
    void Acquire() override
    {
        owner = std::this_thread::get_id();
        ++count;
    }
};

// Moves from created to started to done. RunThread stores the exit code and queues the object, and
// the reaper sets done after the join; until then CloseHandle refuses to delete it, so the running
// thread and the reaper can use the pointer.
struct Thread : KernelObject {
    bool done = false;
    bool started = false;
    std::thread system; // joined by the reaper once the start routine returned
    DWORD exitCode = STILL_ACTIVE;
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID param = nullptr;
    DWORD id = 0;
    bool Signalled() const override { return done; }
};

std::set<KernelObject*>& Handles()
{
    // Never destroyed: objects with static lifetime close their handles
    // (threads, events) at exit, possibly after this table was first used.
    static auto* handles = new std::set<KernelObject*>;
    return *handles;
}

// The caller must hold g_waitMutex. The handle is compared by address before anything is read
// through it, so a closed or foreign handle gives null instead of a bad access.
KernelObject* Lookup(HANDLE h)
{
    auto* k = static_cast<KernelObject*>(h);
    return Handles().count(k) ? k : nullptr;
}

HANDLE Add(KernelObject* k)
{
    std::lock_guard lock(g_waitMutex);
    Handles().insert(k);
    // Converted from KernelObject*, not from the derived type, to match the cast back in Lookup.
    return k;
}

std::string LockFolder()
{
    return SessionFolder("discwright-mutex");
}

// Turns a mutex name into a single file name: separators become underscores, so Local\App is
// stored as Local_App.
std::string SafeName(std::u16string_view name)
{
    std::string out;
    // The cast matters because std::isalnum is undefined for the negative values that bytes of
    // UTF-8 can have as char.
    for (char c : base::Utf16ToUtf8(name))
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
    return out;
}

// A thread is signalled, as on Windows, only once its system thread has
// ended: after the clean-up that runs when the start routine has returned
// (thread-local destructors, libraries' thread-exit handlers). A waiter that
// then ends the process can no longer pull state from under that clean-up.
// One reaper thread joins the threads whose routine returned and signals
// them; its queue and wake-up live for the whole process.
struct Reaper {
    std::condition_variable wake;
    std::deque<Thread*> ended; // under g_waitMutex
};

Reaper& TheReaper()
{
    static auto* reaper = [] {
        auto* r = new Reaper;
        std::thread([r] {
            std::unique_lock lock(g_waitMutex);
            for (;;) {
                r->wake.wait(lock, [r] { return !r->ended.empty(); });
                Thread* t = r->ended.front();
                r->ended.pop_front();
                // Taken out of the object under the lock, so the join below needs nothing from it.
                std::thread system = std::move(t->system);
                // Joined without the lock: the ending thread may still run thread-local
                // destructors that set events or close handles, and these need g_waitMutex.
                lock.unlock();
                if (system.joinable()) system.join();
                lock.lock();
                t->done = true;
                g_waitCv.notify_all();
            }
        }).detach();
        return r;
    }();
    return *reaper;
}

// Runs on the new thread. Queuing the object is its last step, and the handle is not signalled
// here but by the reaper after the join.
void RunThread(Thread* t)
{
    DWORD code = t->start(t->param);
    std::lock_guard lock(g_waitMutex);
    t->exitCode = code;
    TheReaper().ended.push_back(t);
    TheReaper().wake.notify_one();
}

// Both maps change together. byName finds an atom whatever the case of the name, while names keeps
// the spelling first added. Numbers are handed out upwards from 0xC000 and not reused after a
// delete.
struct Atoms {
    std::map<std::u16string, std::pair<ATOM, int>> byName; // upper-cased name → atom, references
    std::map<ATOM, std::u16string> names;
    ATOM next = 0xC000;
};

Atoms& AtomTable()
{
    static Atoms atoms;
    return atoms;
}

// Guards the process's own atom table and also each use of the global atom file.
std::mutex g_atomMutex;

// The global atom table is shared by the user's processes: a file in the
// session folder, read and rewritten under an exclusive lock.
class GlobalAtomFile {
public:
    // Takes the file lock and loads the whole table; the lock is held until the destructor, so a
    // lookup and the change that follows it are one step for other processes. If the file cannot
    // be opened, Ok() is false and the table stays empty.
    GlobalAtomFile()
    {
        std::string path = SessionFolder("discwright-desktop") + "/atoms";
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) return;
        ::flock(m_fd, LOCK_EX);
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? text.size() : end + 1;
            size_t t1 = line.find('\t'), t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
            // Lines without two tabs, numbers outside the atom range and counts below 1 are
            // dropped, so a damaged line does not spoil the rest.
            if (t2 == std::string::npos) continue;
            unsigned long atom = std::strtoul(line.c_str(), nullptr, 10);
            int count = std::atoi(line.c_str() + t1 + 1);
            if (atom >= 0xC000 && atom <= 0xFFFF && count > 0)
                m_entries[static_cast<ATOM>(atom)] = {count, base::Utf8ToUtf16(line.substr(t2 + 1))};
        }
    }
    ~GlobalAtomFile()
    {
        if (m_fd < 0) return;
        // Pure lookups leave the file untouched.
        if (m_dirty) {
            std::string text;
            for (const auto& [atom, e] : m_entries)
                text += std::to_string(atom) + "\t" + std::to_string(e.first) + "\t" + base::Utf16ToUtf8(e.second) +
                        "\n";
            // Reading left the offset at the end of the file, so it must go back to 0 as well;
            // truncating alone would leave a gap of zero bytes before the new text.
            if (::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0)
                (void)!::write(m_fd, text.data(), text.size());
        }
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    ATOM Find(std::u16string_view name) const
    {
        for (const auto& [atom, e] : m_entries)
            if (base::WEqualsNoCase(e.second, name)) return atom;
        return 0;
    }
    // A known name, compared without case, gains a reference and keeps its number. A new one gets
    // the lowest free number, so deleted numbers are used again. Returns 0 when the whole range is
    // taken.
    ATOM Add(std::u16string_view name)
    {
        if (ATOM a = Find(name)) {
            ++m_entries[a].first;
            m_dirty = true;
            return a;
        }
        // The counter is wider than ATOM because a 16-bit one would wrap from 0xFFFF to 0 and the
        // loop would not end.
        for (unsigned a = 0xC000; a <= 0xFFFF; ++a)
            if (!m_entries.count(static_cast<ATOM>(a))) {
                m_entries[static_cast<ATOM>(a)] = {1, std::u16string(name)};
                m_dirty = true;
                return static_cast<ATOM>(a);
            }
        return 0;
    }
    bool Delete(ATOM atom)
    {
        auto it = m_entries.find(atom);
        if (it == m_entries.end()) return false;
        if (--it->second.first == 0) m_entries.erase(it);
        m_dirty = true;
        return true;
    }
    // The pointer leads into the table, so it must not outlive this object or the entry.
    const std::u16string* Name(ATOM atom) const
    {
        auto it = m_entries.find(atom);
        return it == m_entries.end() ? nullptr : &it->second.second;
    }

private:
    int m_fd = -1;
    bool m_dirty = false;
    std::map<ATOM, std::pair<int, std::u16string>> m_entries;
};

// With reference set, adds the name or counts one more use; without it, merely looks the name up
// and returns 0 if absent.
ATOM AtomAdd(LPCWSTR name, bool reference)
{
    if (!name) return 0;
    // An integer atom carries its number in the pointer itself. It must be caught before the
    // pointer is read as text, and it has no reference count.
    if (IS_INTRESOURCE(name)) return static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    std::lock_guard lock(g_atomMutex);
    Atoms& t = AtomTable();
    std::u16string key = base::ToUpper(base::View(name));
    auto it = t.byName.find(key);
    if (it != t.byName.end()) {
        if (reference) ++it->second.second;
        return it->second.first;
    }
    if (!reference || t.next == 0xFFFF) return 0;
    ATOM a = t.next++;
    t.byName[key] = {a, 1};
    t.names[a] = std::u16string(base::View(name));
    return a;
}

} // namespace
} // namespace win32

using namespace win32;

DWORD GetLastError()
{
    return t_lastError;
}
void SetLastError(DWORD e)
{
    t_lastError = e;
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(::syscall(SYS_gettid));
}
DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

HANDLE CreateEventW(void*, BOOL manual, BOOL initial, LPCWSTR)
{
    auto* e = new Event;
    e->manual = manual;
    e->state = initial;
    return Add(e);
}

namespace {
// A handle of another kind fails the cast and gives FALSE. A reset wakes the waiters too, which is
// harmless since they check their objects again.
BOOL SetEventState(HANDLE h, bool state)
{
    {
        std::lock_guard lock(g_waitMutex);
        auto* e = dynamic_cast<Event*>(Lookup(h));
        if (!e) return FALSE;
        e->state = state;
    }
    g_waitCv.notify_all();
    return TRUE;
}
} // namespace

BOOL SetEvent(HANDLE h)
{
    return SetEventState(h, true);
}
BOOL ResetEvent(HANDLE h)
{
    return SetEventState(h, false);
}

// Checks and acquires under one lock, so no other thread can take an object between the two. Each
// wake-up starts the check afresh, which also covers spurious ones.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL all, DWORD ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(g_waitMutex);
    for (;;) {
        // Rebuilt on each pass because the lock is released while waiting: a handle closed
        // meanwhile then ends the wait with WAIT_FAILED instead of leaving a dangling pointer.
        std::vector<KernelObject*> list;
        for (DWORD i = 0; i < count; ++i) {
            KernelObject* k = Lookup(objects[i]);
            if (!k) return WAIT_FAILED;
            list.push_back(k);
        }
        if (all) {
            // Nothing is acquired until all are signalled, so a wait that times out has not used
            // up some of the events.
            if (std::all_of(list.begin(), list.end(), [](KernelObject* k) { return k->Signalled(); })) {
                for (KernelObject* k : list) k->Acquire();
                return WAIT_OBJECT_0;
            }
        } else {
            // The lowest index wins, and just that object is acquired: if 1 and 2 are both
            // signalled, the result is WAIT_OBJECT_0 + 1 and object 2 stays signalled.
            for (DWORD i = 0; i < count; ++i)
                if (list[i]->Signalled()) {
                    list[i]->Acquire();
                    return WAIT_OBJECT_0 + i;
                }
        }
        if (ms == 0) return WAIT_TIMEOUT;
        if (ms == INFINITE)
            g_waitCv.wait(lock);
        else if (g_waitCv.wait_until(lock, deadline) == std::cv_status::timeout &&
                 std::chrono::steady_clock::now() >= deadline)
            ms = 0;
    }
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms)
{
    return WaitForMultipleObjects(1, &h, FALSE, ms);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL all, DWORD ms, DWORD)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Polls without blocking. Objects are looked at before the queue, so a signalled object
        // takes precedence over pending input.
        DWORD r = WaitForMultipleObjects(count, objects, all, 0);
        if (r != WAIT_TIMEOUT) return r;
        if (GetQueueStatus(QS_ALLINPUT) & 0xFFFF) return WAIT_OBJECT_0 + count;
        // The GUI thread has to keep Qt's events running here, as they would not be processed
        // while it blocked.
        if (IsGuiThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        else
            WaitForMultipleObjects(count, objects, all, 5);
        if (ms != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    }
}

BOOL CloseHandle(HANDLE h)
{
    KernelObject* k = nullptr;
    {
        std::lock_guard lock(g_waitMutex);
        k = Lookup(h);
        if (!k) return FALSE;
        if (auto* t = dynamic_cast<Thread*>(k); t && !t->done)
            return FALSE; // the thread still runs; its object stays until it ends
        // Once erased, the handle cannot be looked up again, and waiters keep no pointers across a
        // wait, so the object can be deleted after the lock is released.
        Handles().erase(k);
    }
    delete k;
    return TRUE;
}

HANDLE CreateMutexW(void*, BOOL initialOwner, LPCWSTR name)
{
    auto* m = new Mutex;
    // Cleared first because the last error tells the caller, and the ownership test below, whether
    // the name was already taken.
    SetLastError(ERROR_SUCCESS);
    if (name && *name) {
        std::string path = LockFolder() + "/" + SafeName(base::View(name));
        m->lockFile = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // The lock marks the name as taken, not the file, which stays in the folder. It belongs to
        // the open descriptor, so a second mutex of the same name in this process is refused as
        // well. LOCK_NB makes that a result instead of a wait.
        if (m->lockFile >= 0 && ::flock(m->lockFile, LOCK_EX | LOCK_NB) != 0) {
            ::close(m->lockFile);
            // Keeps the destructor from closing the descriptor a second time.
            m->lockFile = -1;
            SetLastError(ERROR_ALREADY_EXISTS);
        }
    }
    // Needs no lock, since no other thread can see the object before Add.
    if (initialOwner && GetLastError() != ERROR_ALREADY_EXISTS) m->Acquire();
    DWORD error = GetLastError();
    HANDLE h = Add(m);
    SetLastError(error);
    return h;
}

BOOL ReleaseMutex(HANDLE h)
{
    {
        std::lock_guard lock(g_waitMutex);
        auto* m = dynamic_cast<Mutex*>(Lookup(h));
        // Just the owner may release. After two acquisitions the first release leaves count at 1,
        // and the mutex stays closed to other threads.
        if (!m || m->count == 0 || m->owner != std::this_thread::get_id()) return FALSE;
        --m->count;
    }
    g_waitCv.notify_all();
    return TRUE;
}

void InitializeCriticalSection(CRITICAL_SECTION* cs)
{
    // Recursive because a thread may enter a critical section it already holds.
    cs->impl = new std::recursive_mutex;
}
void DeleteCriticalSection(CRITICAL_SECTION* cs)
{
    delete static_cast<std::recursive_mutex*>(cs->impl);
    cs->impl = nullptr;
}
void EnterCriticalSection(CRITICAL_SECTION* cs)
{
    static_cast<std::recursive_mutex*>(cs->impl)->lock();
}
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs)
{
    return static_cast<std::recursive_mutex*>(cs->impl)->try_lock();
}
void LeaveCriticalSection(CRITICAL_SECTION* cs)
{
    static_cast<std::recursive_mutex*>(cs->impl)->unlock();
}

HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags, DWORD* id)
{
    if (!start) return nullptr;
    auto* t = new Thread;
    t->start = start;
    t->param = param;
    HANDLE h = Add(t);
    // Returns after the new thread has stored its id, so t->id can be read below.
    if (!(flags & CREATE_SUSPENDED)) ResumeThread(h);
    if (id) *id = t->id;
    return h;
}

DWORD ResumeThread(HANDLE h)
{
    Thread* t = nullptr;
    {
        std::lock_guard lock(g_waitMutex);
        t = dynamic_cast<Thread*>(Lookup(h));
        if (!t) return 0xFFFFFFFF;
        if (t->started) return 0;
        // Set under the same lock as the test, so of two simultaneous calls one starts the thread
        // and the other returns 0.
        t->started = true;
    }
    TheReaper(); // started before any thread can end
    std::mutex idMutex;
    std::condition_variable idCv;
    bool haveId = false;
    {
        // Held while the system thread is stored, so that its routine cannot
        // hand it to the reaper before it is there.
        std::lock_guard stored(g_waitMutex);
        t->system = std::thread([t, &idMutex, &idCv, &haveId] {
            {
                // Notified under the lock: the waiter returns, and the signal it
                // owns goes away, as soon as it can take the lock again.
                std::lock_guard lock(idMutex);
                t->id = GetCurrentThreadId();
                haveId = true;
                idCv.notify_all();
            }
            RunThread(t);
        });
    }
    std::unique_lock lock(idMutex);
    // The new thread uses this function's locals by reference, so they must live until it has
    // reported its id. The wait comes after g_waitMutex is released, and the new thread does not
    // touch the locals once idMutex is free.
    idCv.wait(lock, [&] { return haveId; });
    return 1;
}

BOOL GetExitCodeThread(HANDLE h, DWORD* code)
{
    std::lock_guard lock(g_waitMutex);
    auto* t = dynamic_cast<Thread*>(Lookup(h));
    if (!t || !code) return FALSE;
    *code = t->exitCode;
    return TRUE;
}

LONG InterlockedIncrement(volatile LONG* v)
{
    return __atomic_add_fetch(v, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(volatile LONG* v)
{
    return __atomic_sub_fetch(v, 1, __ATOMIC_SEQ_CST);
}
// Returns the previous value, unlike the increment and decrement above, which return the new one.
LONG InterlockedExchange(volatile LONG* target, LONG v)
{
    return __atomic_exchange_n(target, v, __ATOMIC_SEQ_CST);
}

ATOM GlobalAddAtomW(LPCWSTR name)
{
    if (!name || IS_INTRESOURCE(name)) return AtomAdd(name, true);
    std::lock_guard lock(g_atomMutex);
    // Declared after the lock and so destroyed before it: the file is written back and unlocked
    // while g_atomMutex is still held.
    GlobalAtomFile table;
    return table.Ok() ? table.Add(base::View(name)) : 0;
}

ATOM GlobalFindAtomW(LPCWSTR name)
{
    if (!name || IS_INTRESOURCE(name)) return AtomAdd(name, false);
    std::lock_guard lock(g_atomMutex);
    GlobalAtomFile table;
    return table.Ok() ? table.Find(base::View(name)) : 0;
}
ATOM AddAtomW(LPCWSTR name)
{
    return AtomAdd(name, true);
}
ATOM FindAtomW(LPCWSTR name)
{
    return AtomAdd(name, false);
}
// Returns 0 on success and the atom itself on failure. Numbers below 0xC000 are integer atoms,
// which have nothing to delete and succeed at once.
ATOM GlobalDeleteAtom(ATOM atom)
{
    if (atom < 0xC000) return 0;
    std::lock_guard lock(g_atomMutex);
    GlobalAtomFile table;
    return table.Ok() && table.Delete(atom) ? 0 : atom;
}

ATOM DeleteAtom(ATOM atom)
{
    if (atom < 0xC000) return 0;
    std::lock_guard lock(g_atomMutex);
    Atoms& t = AtomTable();
    auto it = t.names.find(atom);
    if (it == t.names.end()) return atom;
    // Built with the same upper-casing as in AtomAdd, so an atom found in names has its entry
    // here.
    auto entry = t.byName.find(base::ToUpper(it->second));
    if (--entry->second.second == 0) {
        t.byName.erase(entry);
        t.names.erase(it);
    }
    return 0;
}

UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int capacity)
{
    if (!buffer || capacity <= 0) return 0;
    std::u16string name;
    if (atom < 0xC000) {
        // Integer atoms have no stored name and are written as their number: atom 123 gives #123.
        name = u"#" + base::IntToWStr(atom);
    } else {
        std::lock_guard lock(g_atomMutex);
        GlobalAtomFile table;
        const std::u16string* found = table.Ok() ? table.Name(atom) : nullptr;
        if (!found) return 0;
        // Copied because found points into the table, which is destroyed at the end of this block.
        name = *found;
    }
    base::WStrCopy(buffer, static_cast<size_t>(capacity), name);
    // Measured in the buffer instead of taken from the name, so it counts what was really stored.
    return static_cast<UINT>(base::WStrLen(buffer));
}
