// The objects behind HINTERNET values and the table that maps one to the other.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wininet/WinInet.h"

namespace wininet {

void SetLastError(DWORD error);

enum class HandleKind { Session, Connection, Request };

struct Timeouts {
    DWORD connect = 60000;
    DWORD send = 30000;
    DWORD receive = 30000;
    // Stores one of the time-out options; false when `option` is none of them.
    bool Set(DWORD option, DWORD milliseconds);
};

class Handle {
public:
    Handle(HandleKind kind, DWORD_PTR context) : m_kind(kind), m_context(context) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    virtual ~Handle() = default;

    HandleKind Kind() const { return m_kind; }
    HINTERNET Id() const { return m_id; }
    void SetId(HINTERNET id) { m_id = id; }
    DWORD_PTR Context() const { return m_context; }

    INTERNET_STATUS_CALLBACK Callback() const;
    INTERNET_STATUS_CALLBACK SetCallback(INTERNET_STATUS_CALLBACK callback);
    // Calls the status callback, when one is set, with this handle's context.
    void Notify(DWORD status, void* information, DWORD length) const;

    virtual bool SetOption(DWORD option, DWORD value) { return false; }
    // Ends whatever the handle still runs; called once, when it is closed.
    virtual void Close() {}

private:
    const HandleKind m_kind;
    const DWORD_PTR m_context;
    HINTERNET m_id = nullptr;
    mutable std::mutex m_callbackLock;
    INTERNET_STATUS_CALLBACK m_callback = nullptr;
};

class Session : public Handle {
public:
    explicit Session(std::string agent) : Handle(HandleKind::Session, 0), m_agent(std::move(agent)) {}
    const std::string& Agent() const { return m_agent; }
    void AddTrustFile(std::string path);
    std::vector<std::string> TrustFiles() const;
    Timeouts CurrentTimeouts() const;
    bool SetOption(DWORD option, DWORD value) override;

private:
    const std::string m_agent;
    mutable std::mutex m_lock;
    std::vector<std::string> m_trustFiles;
    Timeouts m_timeouts;
};

class Connection : public Handle {
public:
    Connection(std::shared_ptr<Session> session, std::string host, INTERNET_PORT port, DWORD_PTR context)
        : Handle(HandleKind::Connection, context), m_session(std::move(session)), m_host(std::move(host)), m_port(port)
    {
    }
    const std::shared_ptr<Session>& GetSession() const { return m_session; }
    const std::string& Host() const { return m_host; }
    INTERNET_PORT Port() const { return m_port; }

private:
    const std::shared_ptr<Session> m_session;
    const std::string m_host;
    const INTERNET_PORT m_port;
};

// Registers a new handle and gives it its HINTERNET value.
HINTERNET AddHandle(std::shared_ptr<Handle> handle);
// The live handle of that value, or null.
std::shared_ptr<Handle> FindHandle(HINTERNET id);
// Takes the handle out of the table; null when it was not there.
std::shared_ptr<Handle> RemoveHandle(HINTERNET id);

template <typename T>
std::shared_ptr<T> FindAs(HINTERNET id, HandleKind kind)
{
    std::shared_ptr<Handle> h = FindHandle(id);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (h->Kind() != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(h);
}

} // namespace wininet
