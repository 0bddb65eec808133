// Dates of HTTP headers and the process-wide cookie store.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KvControls/DateTime.h"

namespace kv {

// ---- dates ---------------------------------------------------------------

// Token before the first `delimiter`; with `remove`, `text` becomes the rest.
std::string Fetch(std::string& text, const std::string& delimiter, bool remove = true, bool caseSensitive = true);
// The date at the start of `text` (any of the three HTTP date forms); the
// rest (the zone) stays in `text`. 0 when it does not convert.
TDateTime ParseInternetDate(std::string& text);
// "+hhmm" / "-hhmm" as a day fraction; named zones give 0.
TDateTime ZoneOffset(const std::string& zone);
// Local time minus UTC now, as a day fraction.
TDateTime LocalUtcOffset();
TDateTime InternetDateToLocal(const std::string& text);
// "SUN, 06 Nov 1994 08:49:37 GMT" from a UTC date-time.
std::string FormatInternetDate(TDateTime utc);
std::string LocalToGmtText(TDateTime local);

// ---- cookies ---------------------------------------------------------------

struct TCookie {
    std::string Name;
    std::string Value;
    std::string Path;
    std::string Domain;
    TDateTime Expires = -1; // -1: no expiry
    bool Secure = false;    // sent only over TLS
};

using TCookieCollection = std::vector<TCookie>;

class TCookieManager {
public:
    TCookieManager();
    ~TCookieManager();
    TCookieManager(const TCookieManager&) = delete;
    TCookieManager& operator=(const TCookieManager&) = delete;

    // The domain's cookie of that name, added when missing.
    TCookie& FindOrAddCookie(const std::string& domain, const std::string& name);
    // A copy of the domain's cookies; empty when it has none.
    TCookieCollection FindDomain(const std::string& domain) const;
    void PurgeExpired();
    void Clear();
    // Stores one Set-Cookie value received from `requestHost` (the Host header
    // text) for `requestPath`, over TLS when `secure`.
    bool SetCookie(const std::string& requestHost, const std::string& value, const std::string& requestPath = "/",
                   bool secure = false);
    // The Cookie header value for a request; empty when no cookie applies.
    void GetCookieHeader(const std::string& requestHost, const std::string& requestPath, std::string& out,
                         bool secure = false);

private:
    struct NoCaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    bool IsPublicSuffix(const std::string& domain) const;

    mutable std::recursive_mutex m_lock;
    std::map<std::string, TCookieCollection, NoCaseLess> m_domains;
    struct Psl;
    std::unique_ptr<Psl> m_psl;
};

// The process-wide store, made on first use.
TCookieManager& CookieManager();

// Host name of a Host header text ("name" or "name:port"), lower-cased.
std::string HostNameOf(const std::string& hostHeader);
// RFC 6265 domain-match of a host name against a cookie domain.
bool DomainMatches(const std::string& host, const std::string& domain);
// The platform HTTP encoder's form: letters, digits and !$'()*-.@_ stay,
// a blank becomes "+", every other byte "%xx".
std::string HttpEncode(const std::string& text);

} // namespace kv
