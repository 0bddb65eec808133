// Asynchronous HTTP in the shape of the WinINet calls that the system makes,
// over libcurl. A session (InternetOpenW) holds the agent name, the status
// callback and the time-outs; a connection (InternetConnectW) names a server;
// a request (HttpOpenRequestW) carries one exchange on its own transfer thread.
//
// Every request checks the server's certificate and host name; nothing turns
// that off. A session can trust further certificates from a PEM file
// (InternetAddTrustFileW) beside the system's own. Redirects are not followed:
// the caller sees the 3xx answer as it came.
//
// In asynchronous mode (INTERNET_FLAG_ASYNC) a call that cannot finish at
// once fails with ERROR_IO_PENDING and later reports
// INTERNET_STATUS_REQUEST_COMPLETE to the status callback, on the request's
// transfer thread, with an INTERNET_ASYNC_RESULT. Buffers handed to a pending
// InternetReadFile must stay valid until that report or until the request
// handle is closed; InternetWriteFile copies its data.
#pragma once

#include "base/Types.h"

using HINTERNET = void*;
using INTERNET_PORT = WORD;

// Called with the handle, the context value given when it was made (or to the
// call), the notification, its information and the information's length.
using INTERNET_STATUS_CALLBACK = void (*)(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID information,
                                          DWORD informationLength);

struct INTERNET_ASYNC_RESULT {
    DWORD_PTR dwResult; // TRUE/FALSE, or the new handle for HANDLE_CREATED
    DWORD dwError;      // the error when dwResult is FALSE
};

struct INTERNET_BUFFERSW {
    DWORD dwStructSize;
    INTERNET_BUFFERSW* Next;
    LPCWSTR lpcszHeader;
    DWORD dwHeadersLength;
    DWORD dwHeadersTotal;
    LPVOID lpvBuffer;
    DWORD dwBufferLength;
    DWORD dwBufferTotal; // the whole body length that the request announces
    DWORD dwOffsetLow;
    DWORD dwOffsetHigh;
};

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

inline constexpr DWORD INTERNET_FLAG_ASYNC = 0x10000000;
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr DWORD INTERNET_FLAG_NO_COOKIES = 0x00080000;
inline constexpr DWORD INTERNET_FLAG_NO_AUTH = 0x00040000;

inline constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;
inline constexpr DWORD HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_LOCATION = 33;
inline constexpr DWORD HTTP_QUERY_CUSTOM = 65535;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr DWORD INTERNET_OPTION_CONTROL_SEND_TIMEOUT = 5;
inline constexpr DWORD INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT = 6;
inline constexpr DWORD INTERNET_OPTION_DATA_SEND_TIMEOUT = 7;
inline constexpr DWORD INTERNET_OPTION_DATA_RECEIVE_TIMEOUT = 8;

// Notifications this layer sends.
inline constexpr DWORD INTERNET_STATUS_CONNECTED_TO_SERVER = 21;
inline constexpr DWORD INTERNET_STATUS_RESPONSE_RECEIVED = 41; // information: DWORD byte count
inline constexpr DWORD INTERNET_STATUS_HANDLE_CREATED = 60;    // information: INTERNET_ASYNC_RESULT
inline constexpr DWORD INTERNET_STATUS_REQUEST_COMPLETE = 100; // information: INTERNET_ASYNC_RESULT

inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_IO_PENDING = 997;
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags);
// Sets the callback of a handle; handles made from it later take it over.
// Returns the previous one.
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET handle, INTERNET_STATUS_CALLBACK callback);
// Adds the certificates of a PEM file to those a session's requests trust.
BOOL InternetAddTrustFileW(HINTERNET session, LPCWSTR pemFile);
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);
BOOL InternetCloseHandle(HINTERNET handle);

// Nothing is sent yet: the handle is made at once and announced with
// INTERNET_STATUS_HANDLE_CREATED on the calling thread.
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port, LPCWSTR userName,
                           LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version, LPCWSTR referrer,
                           LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context);

// Header lines separated by "\r\n"; `length` in characters or (DWORD)-1 for a
// terminated text. A line holding another CR or LF is refused.
BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers);
// Starts the exchange with the body length taken from buffersIn->dwBufferTotal
// (none: no body). Completes once the connection to the server stands.
BOOL HttpSendRequestExW(HINTERNET request, INTERNET_BUFFERSW* buffersIn, INTERNET_BUFFERSW* buffersOut, DWORD flags,
                        DWORD_PTR context);
// Completes when the server has taken the bytes.
BOOL InternetWriteFile(HINTERNET request, LPCVOID buffer, DWORD length, DWORD* written);
// Completes when the answer's headers have arrived.
BOOL HttpEndRequestW(HINTERNET request, INTERNET_BUFFERSW* buffersOut, DWORD flags, DWORD_PTR context);
// STATUS_CODE (as text, or a DWORD with HTTP_QUERY_FLAG_NUMBER), LOCATION, or
// CUSTOM with the header's name in the buffer. Lengths are in bytes; a
// buffer too small fails with ERROR_INSUFFICIENT_BUFFER and the needed size.
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, DWORD* bufferLength, DWORD* index);
// Reads answer bytes; 0 bytes read with TRUE is the end of the body.
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead);

namespace wininet {
// The error of the calling thread's last failed call of this layer.
DWORD GetLastError();
} // namespace wininet
