/*
 * Parses and formats Internet dates, and keeps the cookies that responses set so that later
 * requests can send them back. SetCookie splits a header value with Fetch, checks the domain
 * against the request host and the public suffix list, and stores the cookie under its domain.
 * GetCookieHeader drops expired cookies, then joins those whose domain, path and Secure flag fit
 * the request. Expiry times go through InternetDateToLocal, so they are local day numbers that
 * compare directly with Now(). The store is shared between threads under one recursive lock, which
 * lets the locking methods call each other.
 */
#include "KvControls/CookieMgr.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libpsl.h>
#include <strings.h>

namespace kv {

namespace {

// Upper case, because StartsWithDayName compares them with an upper-cased head as they stand.
// FormatInternetDate indexes them by dayOfWeek, so Sunday must stay first and the output reads
// "SUN, 06 Nov 1994".
const char* const DayNames[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
const char* const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Control characters count as blanks too, so Trim also removes tabs and line ends. The cast keeps
// bytes above 127 from being taken for negative values.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

std::string TrimLeft(const std::string& s)
{
    size_t a = 0;
    while (a < s.size() && IsBlank(s[a])) ++a;
    return s.substr(a);
}

// A whole decimal number, else `fallback`.
int ToInt(const std::string& text, int fallback)
{
    const std::string t = Trim(text);
    if (t.empty()) return fallback;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    // Trailing text makes the whole token invalid: "12" gives 12, "12x" gives the fallback. The
    // range check comes before the cast, so a huge number cannot wrap.
    return *end == '\0' && v >= -1000000 && v <= 1000000 ? static_cast<int>(v) : fallback;
}

bool IsNumber(const std::string& text)
{
    const std::string t = Trim(text);
    return !t.empty() &&
           std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool StartsWithDayName(const std::string& text)
{
    const std::string head = Upper(text.substr(0, 3));
    return std::any_of(std::begin(DayNames), std::end(DayNames), [&](const char* d) { return head == d; });
}

// Month 1 to 12 from its three-letter name in any case, or 0 when the token is something else.
// ParseInternetDate uses that 0 to tell a day token from a month token.
int MonthNumber(const std::string& token)
{
    const std::string t = Upper(Trim(token));
    for (int i = 0; i < 12; ++i)
        if (t == Upper(MonthNames[i])) return i + 1;
    return 0;
}

} // namespace

// ---- dates ---------------------------------------------------------------

std::string Fetch(std::string& text, const std::string& delimiter, bool remove, bool caseSensitive)
{
    // The upper-cased copies serve only to find the position. They have the same length as the
    // originals, so the position also holds in the unchanged text.
    const size_t at = caseSensitive ? text.find(delimiter) : Upper(text).find(Upper(delimiter));
    if (at == std::string::npos) {
        // Without a delimiter the whole text is the token, and removing it leaves the text empty.
        // Loops that fetch until the text is empty rely on this to end.
        std::string token = text;
        if (remove) text.clear();
        return token;
    }
    std::string token = text.substr(0, at);
    if (remove) text.erase(0, at + delimiter.size());
    return token;
}

// Consumes the date and time from the front of `text` and leaves what follows, normally the zone,
// for InternetDateToLocal. The time is not shifted by that zone. It takes three layouts: "Sun, 06
// Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994". The
// result is 0 when the date does not exist or the time is out of range.
TDateTime ParseInternetDate(std::string& text)
{
    text = Trim(text);
    if (text.empty()) return 0;
    if (StartsWithDayName(text)) {
        // "Sun,06 Nov 1994" has no blank after the comma. Without this one, the Fetch below would
        // take the day number away together with the day name.
        if (text.size() > 4 && text[3] == ',' && text[4] != ' ') text.insert(4, " ");
        Fetch(text, " ");
        text = TrimLeft(text);
    }
    const size_t dash = text.find('-');
    const size_t blank = text.find(' ');
    std::string delimiter = " ";
    // Only a dash before the first blank separates day, month and year. In "06 Nov 1994 08:49:37
    // -0500" the dash belongs to the zone and the delimiter stays a blank.
    if (dash != std::string::npos && dash != 0 && (blank == std::string::npos || dash < blank)) delimiter = "-";

    int day, month;
    // The first token is tested on a copy, so either branch below still starts from the whole
    // text. A month name there means that the month comes before the day.
    std::string probe = text;
    if (MonthNumber(Fetch(probe, delimiter, false)) != 0) {
        month = MonthNumber(Fetch(text, delimiter));
        text = TrimLeft(text);
        day = ToInt(Fetch(text, delimiter), 1);
        text = TrimLeft(text);
    } else {
        day = ToInt(Fetch(text, delimiter), 1);
        text = TrimLeft(text);
        month = MonthNumber(Fetch(text, delimiter));
        text = TrimLeft(text);
    }

    // A blank ends the year in the dashed layout as well: "94 08:49:37 GMT" gives "94".
    std::string yearToken = Fetch(text, " ");
    int year;
    if (IsNumber(yearToken)) {
        year = ToInt(yearToken, 1900);
    } else {
        // asctime form: the time comes before the year.
        std::string rest = TrimLeft(text);
        const std::string yearText = Fetch(rest, " ");
        year = ToInt(yearText, 1900);
        // Puts the time back in front of what followed the year, so the code below finds it where
        // the other layouts have it. "08:49:37 1994" ends as year 1994 and text "08:49:37".
        text = yearToken + (rest.empty() ? "" : " " + rest);
    }
    // Two-digit years pivot at 80: 79 becomes 2079, 80 becomes 1980. Years from 100 up stay as
    // they are.
    if (year < 80)
        year += 2000;
    else if (year < 100)
        year += 1900;

    TDateTime result;
    // An unknown month name arrives here as month 0, which is no existing date and so ends in 0 as
    // well.
    if (!TryEncodeDateTime(year, month, day, 0, 0, 0, result)) return 0;

    bool am = false, pm = false;
    if (text.find("AM") != std::string::npos) {
        text = text.substr(0, text.find("AM"));
        am = true;
    } else if (text.find("PM") != std::string::npos) {
        text = text.substr(0, text.find("PM"));
        pm = true;
    }
    if (text.find(':') != std::string::npos) {
        text = TrimLeft(text);
        std::string time = Fetch(text, " ");
        int hour = ToInt(Fetch(time, ":"), 0);
        const int minute = ToInt(Fetch(time, ":"), 0);
        const int second = ToInt(time, 0);
        // On the 12-hour clock 12 AM is hour 0, while 12 PM stays 12 and 1 PM becomes 13.
        if (am && hour == 12) hour = 0;
        if (pm && hour < 12) hour += 12;
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) return 0;
        // A leap second, 60, is accepted but counted as 59, which keeps the time within its
        // minute. 08:49:37 adds 31777 / 86400, about 0.368 of a day.
        result += (hour * 3600 + minute * 60 + std::min(second, 59)) / SecondsPerDay;
    }
    text = TrimLeft(text);
    return result;
}

// A numeric zone as a fraction of a day: "+0130" is 90 minutes, 90 / 1440 = 0.0625. Names such as
// "GMT", and anything else without a sign and four digits, give 0 and so count as UTC.
TDateTime ZoneOffset(const std::string& zone)
{
    const std::string z = Trim(zone);
    if (z.size() < 5 || (z[0] != '+' && z[0] != '-')) return 0;
    for (int i = 1; i <= 4; ++i)
        if (!std::isdigit(static_cast<unsigned char>(z[i]))) return 0;
    const int hours = (z[1] - '0') * 10 + (z[2] - '0');
    const int minutes = (z[3] - '0') * 10 + (z[4] - '0');
    const TDateTime offset = (hours * 60 + minutes) / 1440.0;
    return z[0] == '-' ? -offset : offset;
}

TDateTime LocalUtcOffset()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<double>(local.tm_gmtoff) / SecondsPerDay;
}

TDateTime InternetDateToLocal(const std::string& text)
{
    if (text.empty()) return 0;
    std::string rest = text;
    const TDateTime d = ParseInternetDate(rest);
    if (d == 0) return 0;
    const TDateTime zone = rest.size() > 4 ? ZoneOffset(rest) : 0;
    // Subtracting the zone gives UTC, and adding the local offset gives local time: 08:49 +0100 is
    // 07:49 UTC, or 09:49 where local time is two hours ahead.
    return d - zone + LocalUtcOffset();
}

std::string FormatInternetDate(TDateTime utc)
{
    const TDateParts p = DecodeDateTime(utc);
    char buffer[64];
    // Adding 11 modulo 12 turns months 1 to 12 into indexes 0 to 11, and keeps a month of 0 inside
    // the table as well.
    std::snprintf(buffer, sizeof buffer, "%s, %.2d %s %.4d %.2d:%.2d:%.2d GMT", DayNames[p.dayOfWeek], p.day,
                  MonthNames[(p.month + 11) % 12], p.year, p.hour, p.minute, p.second);
    return buffer;
}

std::string LocalToGmtText(TDateTime local)
{
    return FormatInternetDate(local - LocalUtcOffset());
}

// ---- cookies ---------------------------------------------------------------

std::string HostNameOf(const std::string& hostHeader)
{
    std::string host = hostHeader;
    // The colons inside a bracketed IPv6 address are not port separators, so the cut comes after
    // the bracket: "[::1]:8080" gives "[::1]", and "Example.com:80" gives "example.com".
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        host = close == std::string::npos ? host : host.substr(0, close + 1);
    } else {
        const size_t colon = host.find(':');
        if (colon != std::string::npos) host.resize(colon);
    }
    return Lower(host);
}

namespace {

// An IPv4 or IPv6 address, the latter with or without its brackets.
bool IsIpAddress(const std::string& host)
{
    std::string bare = host;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    // Sixteen bytes hold the larger of the two address forms. The parsed address itself is not
    // used, only whether parsing succeeded.
    unsigned char address[16];
    return inet_pton(AF_INET, bare.c_str(), address) == 1 || inet_pton(AF_INET6, bare.c_str(), address) == 1;
}

// A name whose last label is a number is an address (or no valid host
// name at all): no top-level domain is numeric.
bool EndsInNumber(const std::string& name)
{
    const size_t dot = name.rfind('.');
    const std::string last = dot == std::string::npos ? name : name.substr(dot + 1);
    return !last.empty() &&
           std::all_of(last.begin(), last.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

} // namespace

bool DomainMatches(const std::string& host, const std::string& domain)
{
    std::string d = Lower(domain);
    if (!d.empty() && d[0] == '.') d.erase(0, 1);
    const std::string h = Lower(host);
    if (d.empty()) return false;
    if (h == d) return true;
    // The labels of an address are no domain hierarchy: "0.0.1" is no
    // parent of 10.0.0.1, so an address matches only itself.
    if (IsIpAddress(h) || EndsInNumber(h) || EndsInNumber(d)) return false;
    return h.size() > d.size() && h.compare(h.size() - d.size(), d.size(), d) == 0 && h[h.size() - d.size() - 1] == '.';
}

std::string HttpEncode(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        // strchr also finds the terminating zero of its string, so a zero byte has to be excluded
        // first to be escaped as "%00". A blank becomes "+" and other bytes become lower-case hex:
        // "a b;" gives "a+b%3b".
        if (std::isalnum(c) || (c != 0 && std::strchr("!$'()*-.@_", c)))
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

struct TCookieManager::Psl {
    psl_ctx_t* context = nullptr;
    ~Psl()
    {
        if (context) psl_free(context);
    }
};

bool TCookieManager::NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

TCookieManager::TCookieManager() : m_psl(std::make_unique<Psl>())
{
    // The system's current list, else the one built into the library.
    m_psl->context = psl_latest(nullptr);
}

// Defined here, where Psl is a complete type, because destroying the object that m_psl owns needs
// its destructor.
TCookieManager::~TCookieManager() = default;

bool TCookieManager::IsPublicSuffix(const std::string& domain) const
{
    const psl_ctx_t* context = m_psl->context ? m_psl->context : psl_builtin();
    // With no list at all, only names without a dot count as suffixes: "com" does, "co.uk" does
    // not.
    if (!context) return domain.find('.') == std::string::npos;
    // The list's private section counts as well as the ICANN one. NO_STAR_RULE turns off the
    // default rule that makes an unlisted top-level name a suffix, so a local name such as
    // "intranet" is not one.
    return psl_is_public_suffix2(context, domain.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

// The reference points into the stored collection. A caller must hold m_lock for as long as it
// uses the reference, as SetCookie does, and must not add or remove cookies meanwhile.
TCookie& TCookieManager::FindOrAddCookie(const std::string& domain, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    TCookieCollection& cookies = m_domains[domain];
    for (TCookie& c : cookies)
        if (strcasecmp(c.Name.c_str(), name.c_str()) == 0) return c;
    TCookie cookie;
    cookie.Domain = domain;
    cookie.Name = name;
    cookies.push_back(cookie);
    return cookies.back();
}

// Returns a copy, which stays usable after the lock is released. Only the exact domain is looked
// up; parent domains are not searched.
TCookieCollection TCookieManager::FindDomain(const std::string& domain) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto it = m_domains.find(domain);
    return it == m_domains.end() ? TCookieCollection{} : it->second;
}

// An Expires of -1 marks a cookie without an expiry date, which stays until Clear. A server
// deletes a cookie by sending a past date: SetCookie stores it and the next purge removes it.
void TCookieManager::PurgeExpired()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const TDateTime now = Now();
    for (auto& [domain, cookies] : m_domains)
        std::erase_if(cookies, [now](const TCookie& c) { return c.Expires != -1 && c.Expires < now; });
}

void TCookieManager::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_domains.clear();
}

// Returns true on every path, also when the cookie is refused, so the result does not tell whether
// anything was stored.
bool TCookieManager::SetCookie(const std::string& requestHost, const std::string& value, const std::string& requestPath,
                               bool secure)
{
    std::vector<std::string> items;
    for (std::string rest = value; !rest.empty();) items.push_back(Fetch(rest, ";"));
    if (items.empty()) return true;
    std::string first = items[0];
    // Only the first "=" separates, so "a=b=c" is the name "a" with the value "b=c".
    const std::string name = Trim(Fetch(first, "="));
    const std::string cookieValue = Trim(first);
    if (name.empty() || cookieValue.size() > 4096) return true;

    std::string domainAttribute, path, expires;
    bool hasPath = false, hasExpires = false, isSecure = false;
    for (size_t i = 1; i < items.size(); ++i) {
        std::string item = items[i];
        const std::string attribute = Lower(Trim(Fetch(item, "=")));
        if (attribute == "domain")
            domainAttribute = Trim(item);
        else if (attribute == "path") {
            path = Trim(item);
            hasPath = true;
        } else if (attribute == "expires") {
            expires = Trim(item);
            hasExpires = true;
        } else if (attribute == "secure")
            isSecure = true;
    }
    // A Secure cookie may only be set over TLS.
    if (isSecure && !secure) return true;

    const std::string hostName = HostNameOf(requestHost);
    std::string domain = hostName;
    if (!domainAttribute.empty()) {
        std::string bare = Lower(domainAttribute);
        // A Domain of just "." becomes empty here, and DomainMatches refuses an empty domain.
        if (bare[0] == '.') bare.erase(0, 1);
        if (!DomainMatches(hostName, bare)) return true;
        // No cookie for a whole registry ("com", "co.uk"), unless the host is that name itself.
        if (IsPublicSuffix(bare) && bare != hostName) return true;
        domain = bare;
    }
    if (!hasPath || path.empty() || path[0] != '/') {
        // RFC 6265 default path: the request path's directory.
        const size_t slash = requestPath.rfind('/');
        // "/shop/cart" gives "/shop", while "/cart" and a path without a slash give "/".
        path = slash == std::string::npos || slash == 0 ? "/" : requestPath.substr(0, slash);
    }

    // Held from the lookup to the last assignment, so no other thread can purge the cookie or read
    // it half filled.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    TCookie& cookie = FindOrAddCookie(domain, name);
    cookie.Value = cookieValue;
    cookie.Path = path;
    cookie.Secure = isSecure;
    if (hasExpires) cookie.Expires = InternetDateToLocal(expires);
    return true;
}

void TCookieManager::GetCookieHeader(const std::string& requestHost, const std::string& requestPath, std::string& out,
                                     bool secure)
{
    out.clear();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Runs under the lock already held here, so the loop below meets no cookie that had expired
    // when the purge ran.
    PurgeExpired();
    const std::string host = HostNameOf(requestHost);
    const std::string path = Lower(requestPath);
    for (const auto& [domain, cookies] : m_domains) {
        if (!DomainMatches(host, domain)) continue;
        for (const TCookie& c : cookies) {
            if (c.Secure && !secure) continue;
            if (path.compare(0, c.Path.size(), Lower(c.Path)) != 0) continue;
            out += HttpEncode(c.Name) + "=" + HttpEncode(c.Value) + "; ";
        }
    }
    while (!out.empty() && static_cast<unsigned char>(out.back()) < 33) out.pop_back();
    // Each cookie was added with "; " behind it, so "a=1; b=2; " ends as "a=1; b=2". HttpEncode
    // escapes semicolons and blanks, so this trimming cannot cut into a value.
    if (!out.empty() && out.back() == ';') out.pop_back();
}

TCookieManager& CookieManager()
{
    // Made on the first call. The language makes sure that only one thread constructs it, even
    // when several call at once.
    static TCookieManager manager;
    return manager;
}

} // namespace kv
