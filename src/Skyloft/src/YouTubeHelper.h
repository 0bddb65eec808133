// The video service's protocol: sign-in with a form post, a resumable upload
// session asked for with an Atom entry, the range query that finds how much of
// an interrupted upload the service holds, and one PUT of the file's bytes per
// attempt. Every exchange runs over TLS; an upload location given as http://
// is used over https on the same host.
#pragma once

#include <memory>
#include <string>

#include "HttpHandler.h"

namespace skyloft {

struct VideoMetaData {
    std::u16string title;
    std::u16string description;
    std::u16string keywords;
    std::u16string category;
    INT isPrivate = 0;
};

// The running resumable session.
struct UploadInfo {
    std::u16string user;
    std::u16string filePath;
    UINT fileSize = 0;
    bool complete = false;
    std::u16string host; // host[:port] of the upload location
    std::u16string url;  // its path, starting with "/"
};

struct ServiceEndpoints {
    std::u16string signInHost; // host[:port]
    std::u16string uploadHost; // host[:port]
};

class CYouTubeHelper {
public:
    CYouTubeHelper(HttpHandler* http, std::u16string appName, std::u16string developerKey, ServiceEndpoints endpoints);

    int Login(const std::u16string& userName, const std::u16string& password);
    // Opens or resumes the session and starts the PUT whose body the caller
    // then writes from `startPos` on. When the service already holds the whole
    // file, no PUT is started and UploadComplete() is true.
    int StartRequest_(const VideoMetaData& meta, UINT& startPos, const std::u16string& filePath, UINT fileSize);
    int SendData(const void* buffer, DWORD length);
    int EndRequest_();

    bool UploadComplete() const { return m_upload && m_upload->complete; }
    const std::string& PlayerUrl() const { return m_playerUrl; }

    // The pieces of the exchange, open to tests.
    static std::string MakeLoginForm(const std::u16string& user, const std::u16string& password,
                                     const std::u16string& source);
    static std::string MakeMetaData(const VideoMetaData& meta);
    static bool SplitUploadUrl(const std::u16string& url, std::u16string& host, std::u16string& path);
    static bool ParseRangeEnd(const std::u16string& range, UINT& next);
    static std::string FindPlayerUrl(const std::string& answer);

private:
    int GetAuthTokenFromData(const std::string& data);
    int GetUploadUrlFromYouTube(const VideoMetaData& meta, const std::u16string& filePath, std::u16string& url);
    int GetUploadRange(UINT& startPos);
    int ReadBody(std::string& body);
    HttpRequestInfo MakeRequest(const std::u16string& hostAndPort, std::u16string path, std::u16string verb) const;

    HttpHandler* m_http;
    const std::u16string m_appName;
    const std::u16string m_developerKey;
    const ServiceEndpoints m_endpoints;
    bool m_signedIn = false;
    std::u16string m_token;
    std::u16string m_userName;
    std::string m_playerUrl;
    std::unique_ptr<UploadInfo> m_upload;
};

} // namespace skyloft
