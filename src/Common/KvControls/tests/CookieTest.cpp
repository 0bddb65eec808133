/*
 * Drives a cookie store the way an HTTP client does: Set-Cookie texts go in through SetCookie with
 * the host that sent them, and GetCookieHeader gives back the line for a later request. Each test
 * owns its manager, so no cookie passes between tests. Where an empty header could mean either
 * refused or merely not matched, FindDomain looks into the store itself.
 */
#include <gtest/gtest.h>

#include "KvControls/CookieMgr.h"

using namespace kv;

namespace {

std::string Header(TCookieManager& m, const std::string& host, const std::string& path, bool secure = false)
{
    std::string out;
    m.GetCookieHeader(host, path, out, secure);
    return out;
}

} // namespace

TEST(CookieStore, BuildsTheHeaderInOrderAndEncoded)
{
    TCookieManager m;
    m.SetCookie("example.com", "a=1; path=/");
    m.SetCookie("example.com", "b=x y&z; path=/");
    // The value is encoded on its way into the header: the space becomes "+" and "&" becomes
    // "%26".
    EXPECT_EQ(Header(m, "example.com", "/index.html"), "a=1; b=x+y%26z");
    // The port plays no part in matching, so both requests get the same cookies.
    EXPECT_EQ(Header(m, "example.com:8080", "/"), "a=1; b=x+y%26z");
}

TEST(CookieStore, ExpiredCookiesArePurgedAndNotSent)
{
    TCookieManager m;
    m.SetCookie("example.com", "old=1; path=/; expires=Sun, 06 Nov 1994 08:49:37 GMT");
    m.SetCookie("example.com", "new=2; path=/; expires=Fri, 01 Jan 2100 00:00:00 GMT");
    EXPECT_EQ(Header(m, "example.com", "/"), "new=2");
    // The expired cookie must be gone from the store, not just left out of the header.
    EXPECT_EQ(m.FindDomain("example.com").size(), 1u);
}

TEST(CookieStore, SameNameInAnyCaseReplaces)
{
    TCookieManager m;
    m.SetCookie("example.com", "Session=1; path=/");
    m.SetCookie("example.com", "SESSION=2; path=/");
    ASSERT_EQ(m.FindDomain("example.com").size(), 1u);
    EXPECT_EQ(m.FindDomain("example.com")[0].Value, "2");
}

TEST(CookieStore, ValuesOver4096AreDropped)
{
    TCookieManager m;
    m.SetCookie("example.com", "big=" + std::string(4097, 'v') + "; path=/");
    // The limit counts the value alone: with its name this cookie is longer than 4096 and still
    // fits.
    m.SetCookie("example.com", "fits=" + std::string(4096, 'v') + "; path=/");
    const auto cookies = m.FindDomain("example.com");
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].Name, "fits");
}

TEST(CookieStore, DomainMatchingAndRefusedDomains)
{
    TCookieManager m;
    m.SetCookie("example.com", "host=1; path=/");
    m.SetCookie("www.example.org", "wide=1; domain=.example.org; path=/");
    m.SetCookie("www.example.org", "foreign=1; domain=other.org; path=/");
    m.SetCookie("www.example.com", "registry=1; domain=com; path=/");
    m.SetCookie("www.example.co.uk", "registry=1; domain=co.uk; path=/");
    struct Case {
        const char* host;
        const char* expected;
    };
    // A suffix match must begin at a label: "badexample.com" ends in "example.com" but is another
    // host.
    const Case cases[] = {
        {"example.com", "host=1"}, {"www.example.com", "host=1"}, {"badexample.com", ""},
        {"example.org", "wide=1"}, {"a.b.example.org", "wide=1"}, {"other.org", ""},
        {"www.example.co.uk", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Header(m, c.host, "/"), c.expected) << c.host;
    EXPECT_TRUE(m.FindDomain("com").empty());
    EXPECT_TRUE(m.FindDomain("co.uk").empty());
}

TEST(CookieStore, SecureCookiesOnlyOverTls)
{
    TCookieManager m;
    // The last argument tells whether the cookie came over TLS. A Secure cookie from a plain
    // connection is refused, so it is missing below even from the secure request.
    m.SetCookie("example.com", "plainset=1; path=/; Secure", "/", false);
    m.SetCookie("example.com", "tls=1; path=/; Secure", "/", true);
    EXPECT_EQ(Header(m, "example.com", "/"), "");
    EXPECT_EQ(Header(m, "example.com", "/", true), "tls=1");
}

TEST(CookieStore, PathsMatchByPrefixWithTheRequestDirectoryAsDefault)
{
    TCookieManager m;
    m.SetCookie("example.com", "scoped=1; path=/docs");
    // Without a path attribute the directory of the request counts, here "/app", so "/app/other"
    // matches and "/" does not.
    m.SetCookie("example.com", "nopath=1", "/app/page.html");
    EXPECT_EQ(Header(m, "example.com", "/docs/a"), "scoped=1");
    EXPECT_EQ(Header(m, "example.com", "/app/other"), "nopath=1");
    EXPECT_EQ(Header(m, "example.com", "/"), "");
}

TEST(CookieStore, AnAddressMatchesOnlyItself)
{
    TCookieManager m;
    // A domain made of an address's last labels is refused...
    m.SetCookie("127.0.0.1", "partial=1; domain=0.0.1; path=/");
    m.SetCookie("[::1]:8080", "partial6=1; domain=:1; path=/");
    m.SetCookie("127.0.0.1:8080", "own=1; path=/");
    m.SetCookie("127.0.0.1", "named=1; domain=127.0.0.1; path=/");
    EXPECT_TRUE(m.FindDomain("0.0.1").empty());
    EXPECT_TRUE(m.FindDomain(":1").empty());
    // ...and one stored for such a domain by any road never goes to an address under it.
    m.FindOrAddCookie("0.0.1", "stored").Path = "/";
    struct Case {
        const char* host;
        const char* expected;
    };
    const Case cases[] = {
        {"127.0.0.1", "own=1; named=1"},
        {"10.0.0.1", ""},
        {"10.127.0.0.1", ""},
        {"[::1]", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Header(m, c.host, "/"), c.expected) << c.host;
    EXPECT_FALSE(DomainMatches("10.0.0.1", "0.0.1"));
    EXPECT_FALSE(DomainMatches("::1", ":1"));
    EXPECT_TRUE(DomainMatches("10.0.0.1", "10.0.0.1"));
}
