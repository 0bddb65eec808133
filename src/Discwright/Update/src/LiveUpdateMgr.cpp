/*
 * Fetches an update server's XML answer over https and then the installer that the answer names.
 * RequestUpdateInfo fills the manager's one stored response through OnXmlDone; DownloadInstaller,
 * the target path and the size limit work from that response, so a check has to end before a
 * download can start. OnFileDone reports success for a finished file only if its SHA-256 equals
 * the one stated in the answer. Both kinds of request carry the manager's address as their owner,
 * which is how CancelAll, and through it the destructor, ends them.
 */
#include "LiveUpdate/LiveUpdateMgr.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

#include "LxControls/KvLogFile.h"
#include "LxControls/LxXMLDOM.h"
#include "LxControls/WideFileUtils.h"
#include "base/Bstr.h"
#include "base/File.h"
#include "base/WString.h"
#include "com/Variant.h"

namespace liveupdate {
namespace {

constexpr size_t kSha256Digits = 64;
// The installer's name in the download folder; the extension alone comes
// from the server's address, and only when it is a plain one.
constexpr char16_t kInstallerBaseName[] = u"DiscwrightUpdate";
constexpr size_t kMaxExtensionLength = 8;
// How long a cancel waits for an aborted request to end.
constexpr int kCancelWaitMs = 10000;

// Any result but S_OK gives an empty string, so callers cannot tell a missing attribute from an
// empty one.
String Attribute(IXMLDOMElement* element, std::u16string_view name)
{
    com::Variant value;
    base::Bstr key(name);
    if (element->getAttribute(key.Get(), value.Out()) != S_OK) return {};
    return value.ToString();
}

com::ComPtr<IXMLDOMNode> ChildElementNamed(IXMLDOMElement* parent, std::u16string_view name)
{
    com::ComPtr<IXMLDOMNode> child;
    parent->get_firstChild(child.Out());
    while (child) {
        DOMNodeType type{};
        base::Bstr nodeName;
        if (child->get_nodeType(&type) == S_OK && type == NODE_ELEMENT && child->get_nodeName(nodeName.Out()) == S_OK &&
            nodeName.View() == name)
            return child;
        com::ComPtr<IXMLDOMNode> next;
        child->get_nextSibling(next.Out());
        child = std::move(next);
    }
    return {};
}

// A byte count as plain decimal digits (up to 18, so that any fits); 0 for
// anything else.
std::int64_t ByteCount(const String& text)
{
    // Eighteen nines stay below the 64-bit limit of about 9.22e18, so the sum below cannot
    // overflow. "65536" gives 65536, while "64k", "-1" and an empty text give 0, which
    // InstallerLimit reads as no stated size.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    std::int64_t value = 0;
    for (char16_t c : text) value = value * 10 + (c - u'0');
    return value;
}

bool IsSha256Text(const String& text)
{
    return text.size() == kSha256Digits && std::all_of(text.begin(), text.end(), [](char16_t c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
           });
}

// ".deb" from "https://host/files/setup.deb?x=1"; empty unless the last
// segment ends in a short alphanumeric extension.
String PlainExtension(const String& url)
{
    const String path = url.substr(0, url.find_first_of(u"?#"));
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken
    // as the name.
    const String name = path.substr(path.find_last_of(u'/') + 1);
    const size_t dot = name.find_last_of(u'.');
    // A trailing dot, no dot at all or more than eight characters after the dot give no extension.
    // Of "setup.tar.gz" just ".gz" remains.
    if (dot == String::npos || dot + 1 == name.size() || name.size() - dot - 1 > kMaxExtensionLength) return {};
    const String extension = name.substr(dot + 1);
    const bool plain = std::all_of(extension.begin(), extension.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
    return plain ? u"." + extension : String();
}

std::vector<String> Lines(const String& text)
{
    std::vector<String> lines;
    size_t start = 0;
    // The test is <= so that a text ending in a line break still yields its last, empty line; an
    // empty text yields one empty line. WhatsNewHtml drops the empty ones.
    while (start <= text.size()) {
        const size_t end = text.find_first_of(u"\r\n", start);
        lines.push_back(text.substr(start, end == String::npos ? String::npos : end - start));
        if (end == String::npos) break;
        // A CR directly followed by LF is one break, so "a\r\nb" gives two lines and not three.
        start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    }
    return lines;
}

} // namespace

// ---- response ------------------------------------------------------------

TUpdateVersionItem& TUpdateVersionList::Add()
{
    m_items.push_back(std::make_unique<TUpdateVersionItem>());
    return *m_items.back();
}

void TUpdateResponse::Parse(IXMLDOMElement* root)
{
    // Emptied before the null test, so a null root leaves an empty response and not the values of
    // the previous answer.
    Clear();
    if (!root) return;
    ExeUrl = Attribute(root, u"ExeUrl");
    // Lower case, because FileSha256 writes lower-case digits and OnFileDone compares the two
    // texts exactly.
    ExeSha256 = base::ToLower(Attribute(root, u"ExeSha256"));
    ExeSize = ByteCount(Attribute(root, u"ExeSize"));
    com::ComPtr<IXMLDOMNode> list = ChildElementNamed(root, u"WhatNews");
    if (!list) return;
    com::ComPtr<IXMLDOMNode> node;
    list->get_firstChild(node.Out());
    while (node) {
        DOMNodeType type{};
        com::ComPtr<IXMLDOMElement> element;
        // Comments and white space between the entries are nodes too and are skipped here. The
        // element's name is not looked at: any element inside WhatNews counts as a version.
        if (node->get_nodeType(&type) == S_OK && type == NODE_ELEMENT &&
            node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.Out())) == S_OK) {
            TUpdateVersionItem& item = Versions.Add();
            item.Version = Attribute(element.Get(), u"Version");
            item.Text = Attribute(element.Get(), u"Text");
        }
        com::ComPtr<IXMLDOMNode> next;
        node->get_nextSibling(next.Out());
        node = std::move(next);
    }
}

void TUpdateResponse::Clear()
{
    ExeUrl.clear();
    ExeSha256.clear();
    ExeSize = 0;
    Versions.Clear();
}

String TUpdateResponse::LatestVersion() const
{
    // The first entry counts as the latest; nothing here sorts, so the server has to list the
    // newest version first.
    return Versions.Count() > 0 ? Versions.Items(0).Version : String();
}

bool TUpdateResponse::OffersInstaller() const
{
    return IsHttpsUrl(ExeUrl) && IsSha256Text(ExeSha256);
}

String TUpdateResponse::WhatsNewHtml(const String& whatsNewCaption, const String& versionCaption) const
{
    String html = u"<h5><b>" + whatsNewCaption + u":</b><br></h5>";
    for (const auto& item : Versions) {
        String entries;
        for (const String& line : Lines(item->Text))
            if (!line.empty()) entries += u"<li>" + lx::EscapeXMLText(line, true) + u"</li>";
        html += u"<h5>" + versionCaption + u" " + lx::EscapeXMLText(item->Version, true) + u":</h5><ul>" + entries +
                u"</ul>";
    }
    return html;
}

// ---- manager ---------------------------------------------------------------

TLiveUpdateMgr::TLiveUpdateMgr() : DownloadFolder(lx::WideGetTempPath()) {}

TLiveUpdateMgr::~TLiveUpdateMgr()
{
    CancelAll();
}

bool TLiveUpdateMgr::RequestUpdateInfo(const String& url, TUpdateCheckDone done)
{
    // Check and download share this owner, so a new check also drops a download that is still
    // running.
    m_http.CancelOwner(this);
    m_checkDone = std::move(done);
    if (!IsHttpsUrl(url)) {
        lx::WriteLogLine(u"LiveUpdate: refused the update address, which is not https: " + url);
        // Returning here means that the callback is not called for a refused address.
        return false;
    }
    return m_http.GetXML(base::Utf16ToUtf8(url), {}, kv::Bind(this, &TLiveUpdateMgr::OnXmlDone), this, kMaxAnswerSize);
}

void TLiveUpdateMgr::OnXmlDone(kv::THttpGetXMLTask* task, std::uint8_t status, kv::TXmlDocument document)
{
    com::ComPtr<IXMLDOMElement> root;
    // A failed request and an answer without a root element both empty the response. The callback
    // therefore gets a valid pointer either way, and nothing of an earlier answer can be installed
    // after a failed check.
    if (status == kv::htsSuccess && document && document->get_documentElement(root.Out()) == S_OK && root)
        m_response.Parse(root.Get());
    else
        m_response.Clear();
    if (m_checkDone) m_checkDone.Invoke(task, status, &m_response);
}

String TLiveUpdateMgr::InstallerPath() const
{
    return lx::WideIncludeTrailingBackslash(DownloadFolder) + kInstallerBaseName + PlainExtension(m_response.ExeUrl);
}

std::int64_t TLiveUpdateMgr::InstallerLimit() const
{
    // The stated size can lower the limit but not raise it: with a ceiling of 1048576, a stated
    // 65536 gives 65536 and a stated 100000000 gives 1048576.
    return m_response.ExeSize > 0 ? std::min(m_response.ExeSize, InstallerCeiling) : InstallerCeiling;
}

bool TLiveUpdateMgr::DownloadInstaller(TUpdateDownloadDone done, TUpdateDownloadProgress progress)
{
    if (!m_response.OffersInstaller()) {
        if (!m_response.ExeUrl.empty())
            lx::WriteLogLine(u"LiveUpdate: the answer names no https installer with its SHA-256; nothing to fetch");
        return false;
    }
    const String path = InstallerPath();
    if (lx::WideFileExists(path)) lx::WideDeleteFile(path);
    m_downloadDone = std::move(done);
    // Copied here and moved only in the call below, because CancelAll needs the Id of this
    // callback later.
    m_downloadProgress = progress;
    // Kept apart from the response, which a later check may empty or replace before the file is
    // compared.
    m_expectedSha256 = m_response.ExeSha256;
    return m_http.GetFile(base::Utf16ToUtf8(m_response.ExeUrl), base::Utf16ToUtf8(path), this,
                          kv::Bind(this, &TLiveUpdateMgr::OnFileDone), std::move(progress), {}, InstallerLimit());
}

void TLiveUpdateMgr::OnFileDone(kv::THttpGetFileTask* task, std::uint8_t status, const std::string& path)
{
    std::uint8_t result = status;
    // FileSha256 gives an empty text when the file cannot be read. The expected hash has 64
    // digits, as OffersInstaller demanded, so an unreadable file counts as a mismatch.
    if (status == kv::htsSuccess && base::Utf8ToUtf16(FileSha256(path)) != m_expectedSha256) {
        lx::WriteLogLine(u"LiveUpdate: the downloaded installer does not match its SHA-256; deleted");
        result = kv::htsFailure;
    }
    if (result != kv::htsSuccess) std::remove(path.c_str());
    if (m_downloadDone) m_downloadDone.Invoke(task, result, base::Utf8ToUtf16(path));
}

void TLiveUpdateMgr::CancelAll()
{
    m_http.CancelOwner(this);
    // Has to come before the members are reset below, since the Id is lost with
    // m_downloadProgress.
    m_http.CancelCallback(m_downloadProgress.Id);
    m_checkDone = {};
    m_downloadDone = {};
    m_downloadProgress = {};
    // The aborted download ends at once and deletes its partial file as it
    // does; waiting for that here means a program ending right after finds
    // nothing left to clean up.
    if (!m_http.WaitForOwner(this, kCancelWaitMs))
        lx::WriteLogLine(u"LiveUpdate: a cancelled request did not end in time; its partial file may stay");
}

// ---- helpers -----------------------------------------------------------------

bool IsHttpsUrl(const String& url)
{
    constexpr std::u16string_view scheme = u"https://";
    return url.size() > scheme.size() && base::WEqualsNoCase(std::u16string_view(url).substr(0, scheme.size()), scheme);
}

std::string FileSha256(const std::string& path)
{
    // As the TLS library does: no clean-up at exit, which a network worker
    // still ending then would trip over.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // The deleter frees the context on each of the early returns below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
    bool hashed = true;
    if (!base::ReadFileChunks(path, [&](const std::uint8_t* data, size_t size) {
            // Returning false asks the reader to stop; the flag is tested again after the call, so
            // a failed update gives no hash whatever ReadFileChunks returns.
            hashed = EVP_DigestUpdate(context.get(), data, size) == 1;
            return hashed;
        }) ||
        !hashed)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half of the byte first: 0xAF becomes "af".
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

} // namespace liveupdate
