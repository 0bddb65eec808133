// The live update's model: the server's answer (what is new, where the
// installer is and its SHA-256) and the manager that asks for it and
// downloads the installer through the network client's worker pool.
//
// Every address must be https. An answer offers an installer only with its
// SHA-256; a download is checked against it before it is reported done, and
// a file that does not match is deleted. The downloaded file is named by us,
// never after the server's address.
//
// Neither download may grow without end: an answer is taken up to 1 MiB
// (a real one is a few KB), the installer up to the size the answer states
// for it, or up to a ceiling when it states none. A download that fails, is
// cancelled or is cut off by the manager's end leaves no partial file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KvControls/HttpThreadPool.h"
#include "LxControls/LxBase.h"
#include "msxml/MsXml.h"

namespace liveupdate {

using lx::String;

struct TUpdateVersionItem {
    String Version;
    String Text; // may hold several lines
};

// Ordered, owning list of version items; the server lists the newest first.
class TUpdateVersionList {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    TUpdateVersionItem& Items(int index) { return *m_items.at(static_cast<size_t>(index)); }
    const TUpdateVersionItem& Items(int index) const { return *m_items.at(static_cast<size_t>(index)); }
    TUpdateVersionItem& Add();
    void Clear() { m_items.clear(); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<std::unique_ptr<TUpdateVersionItem>> m_items;
};

// The update description: a root element with the attributes "ExeUrl",
// "ExeSha256" (64 hexadecimal digits) and "ExeSize" (the installer's size in
// bytes, optional) and a child "WhatNews" whose child elements carry
// "Version" and "Text".
class TUpdateResponse {
public:
    String ExeUrl;
    String ExeSha256;         // lower case as the server gave it
    std::int64_t ExeSize = 0; // 0 when the answer states no size (or none that is a number)
    TUpdateVersionList Versions;

    void Parse(IXMLDOMElement* root);
    void Clear();
    String LatestVersion() const;
    // True when the answer offers an installer we may fetch: an https
    // address and a well-formed SHA-256 beside it.
    bool OffersInstaller() const;
    // The what's-new list as HTML, every text from the server escaped. The
    // two captions are the language texts of "INF_WhatsNew" and
    // "INF_UpdateVersion".
    String WhatsNewHtml(const String& whatsNewCaption = u"What's new", const String& versionCaption = u"Version") const;
};

// The largest update answer taken, in bytes.
inline constexpr std::int64_t kMaxAnswerSize = 1 << 20;
// The largest installer taken when the answer states no size.
inline constexpr std::int64_t kInstallerCeiling = 1ll << 30;

// 1 success, 2 failure, 3 time-out (the worker pool's codes).
using TUpdateCheckDone = kv::THttpCallback<kv::THttpTask*, std::uint8_t, TUpdateResponse*>;
using TUpdateDownloadDone = kv::THttpCallback<kv::THttpTask*, std::uint8_t, const String&>;
using TUpdateDownloadProgress = kv::THttpProgressCallback;

class TLiveUpdateMgr {
public:
    TLiveUpdateMgr();
    ~TLiveUpdateMgr();
    TLiveUpdateMgr(const TLiveUpdateMgr&) = delete;
    TLiveUpdateMgr& operator=(const TLiveUpdateMgr&) = delete;

    TUpdateResponse& Response() { return m_response; }

    // Asks `url` (https only) for the update description; the callback runs
    // on the GUI thread with the parsed answer. Cancels this manager's
    // earlier requests. False for an address that is not https.
    bool RequestUpdateInfo(const String& url, TUpdateCheckDone done);
    // Downloads the offered installer into DownloadFolder under a name of our
    // own, replacing a file of that name. `done` gets status 1 and the path
    // only when the file's SHA-256 is the answer's; otherwise the file is
    // deleted and the status is 2. Progress arrives on the worker thread.
    // False when the answer offers no installer.
    bool DownloadInstaller(TUpdateDownloadDone done, TUpdateDownloadProgress progress);
    // Cancels this manager's requests and returns once they have ended: a
    // download's partial file is gone by then. Call it on the GUI thread.
    void CancelAll();

    // Where installers go; the user's temporary folder unless set.
    String DownloadFolder;
    // The most an installer may be when the answer states no size (or a larger one).
    std::int64_t InstallerCeiling = kInstallerCeiling;
    // The local path DownloadInstaller writes for the current answer.
    String InstallerPath() const;
    // The size at which the download of the current answer's installer stops.
    std::int64_t InstallerLimit() const;

private:
    void OnXmlDone(kv::THttpGetXMLTask* task, std::uint8_t status, kv::TXmlDocument document);
    void OnFileDone(kv::THttpGetFileTask* task, std::uint8_t status, const std::string& path);

    TUpdateResponse m_response;
    kv::THttpGet m_http;
    TUpdateCheckDone m_checkDone;
    TUpdateDownloadDone m_downloadDone;
    TUpdateDownloadProgress m_downloadProgress;
    String m_expectedSha256;
};

// True for an address whose scheme is https (any case); the live update
// reaches nothing else.
bool IsHttpsUrl(const String& url);
// The SHA-256 of a file as 64 lower-case hexadecimal digits; empty when the
// file cannot be read.
std::string FileSha256(const std::string& path);

} // namespace liveupdate
