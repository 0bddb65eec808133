// The TLS library's function table. A client loads SSL.so from the program
// folder, calls CreateSSLInterface once with a table of 17 entries and then
// calls the entries in the order OpenSSL's client pattern uses them.
// Contexts made by entry 6 always verify the peer's certificate chain against
// the system's trust store; nothing in the table turns that off.
#pragma once

#include "base/Types.h"

extern "C" {

using SslInitFn = int (*)();                       // 0
using SslVerifyResultFn = long (*)(void* session); // 1: X509 verify result, 0 = ok
// 2: whether a call on a non-blocking socket that returned `result` only
// has to wait: SslWaitRead or SslWaitWrite, else 0 (done, closed or failed).
using SslWaitNeededFn = int (*)(void* session, int result);
using SslClientMethodFn = const void* (*)();                               // 3
using SslLoadTrustFileFn = int (*)(void* context, const char* path);       // 4: 1 = loaded
using SslPendingFn = int (*)(void* session);                               // 5: decrypted bytes buffered
using SslNewContextFn = void* (*)(const void* method);                     // 6
using SslFreeContextFn = void (*)(void* context);                          // 7
using SslNewSessionFn = void* (*)(void* context);                          // 8
using SslFreeSessionFn = void (*)(void* session);                          // 9
using SslSetSocketFn = int (*)(void* session, int socket);                 // 10
using SslConnectFn = int (*)(void* session);                               // 11
using SslWriteFn = int (*)(void* session, const void* buffer, int length); // 12
using SslReadFn = int (*)(void* session, void* buffer, int size);          // 13
using SslShutdownFn = int (*)(void* session);                              // 14
using SslSetPeerNameFn = int (*)(void* session, const char* host);         // 15: SNI and name check, 1 = ok
using SslPeekFn = int (*)(void* session, void* buffer, int size);          // 16

inline constexpr int SslWaitRead = 1;
inline constexpr int SslWaitWrite = 2;
inline constexpr int SslEntryCount = 17;

// Fills `table` (SslEntryCount pointers); returns 1.
using CreateSSLInterfaceFn = int (*)(void** table);
DW_EXPORT int CreateSSLInterface(void** table);

} // extern "C"
