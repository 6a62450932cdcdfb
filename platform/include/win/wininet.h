// The Internet layer: sessions, connections and HTTP requests, over libcurl.
//
// Handles form a tree: InternetOpenA gives a session, InternetConnectA a connection to one
// host and port, HttpOpenRequestA a request on it. Options set on a handle (time-outs) are
// inherited by the handles made from it afterwards. A request is sent whole by
// HttpSendRequestA (request line, body, reply headers and reply body); the status, the
// headers and the body are then read from the handle.
//
// Fixed behaviour of this layer:
//  - Every request is HTTP/1.0, sent directly to its host: no proxy is ever taken from the
//    environment, and proxy settings given through INTERNET_OPTION_PER_CONNECTION_OPTION are
//    kept on the session (readable with InternetQueryOptionA) but never route a request.
//  - HTTPS (INTERNET_FLAG_SECURE) always verifies the server's certificate chain, validity
//    and host name. There is no switch to turn that off. A device whose certificate is signed
//    by a private certificate authority is trusted by naming a PEM file with that authority in
//    the machine setting "InternetCAFile" (machine.ini, a host path); it is used in addition
//    to the system's trust store.
//  - A host with a ':' is an IPv6 literal and is bracketed in the URL.
//  - The receive time-out is the longest time the transfer may go without receiving a byte.
//  - Closing a request handle while another thread sends it cancels the transfer: the send
//    returns FALSE with ERROR_INTERNET_OPERATION_CANCELLED. No thread ever has to be killed.
//  - A reply body is kept in memory up to 256 MiB; a longer one fails the send with
//    ERROR_INTERNET_INTERNAL_ERROR.
#pragma once

#include "windef.h"
#include "winerror.h"

using HINTERNET = void*;
using INTERNET_PORT = WORD;

#define INTERNET_OPEN_TYPE_PRECONFIG 0u
#define INTERNET_OPEN_TYPE_DIRECT 1u
#define INTERNET_OPEN_TYPE_PROXY 3u

#define INTERNET_SERVICE_HTTP 3u
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100u

#define INTERNET_OPTION_CONNECT_TIMEOUT 2u
#define INTERNET_OPTION_SEND_TIMEOUT 5u
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6u
#define INTERNET_OPTION_DATA_SEND_TIMEOUT 7u
#define INTERNET_OPTION_DATA_RECEIVE_TIMEOUT 8u
#define INTERNET_OPTION_REFRESH 37u
#define INTERNET_OPTION_SETTINGS_CHANGED 39u
#define INTERNET_OPTION_PER_CONNECTION_OPTION 75u

#define INTERNET_PER_CONN_FLAGS 1u
#define INTERNET_PER_CONN_PROXY_SERVER 2u
#define INTERNET_PER_CONN_PROXY_BYPASS 3u
#define PROXY_TYPE_DIRECT 0x00000001u
#define PROXY_TYPE_PROXY 0x00000002u

#define INTERNET_CONNECTION_MODEM 0x01u
#define INTERNET_CONNECTION_LAN 0x02u
#define INTERNET_CONNECTION_PROXY 0x04u
#define INTERNET_CONNECTION_OFFLINE 0x20u
#define INTERNET_CONNECTION_CONFIGURED 0x40u

#define FLAG_ICC_FORCE_CONNECTION 0x00000001u

#define HTTP_QUERY_CONTENT_LENGTH 5u
#define HTTP_QUERY_STATUS_CODE 19u
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u

struct INTERNET_PER_CONN_OPTIONA {
  DWORD dwOption;
  union {
    DWORD dwValue;
    LPSTR pszValue;
    FILETIME ftValue;
  } Value;
};

struct INTERNET_PER_CONN_OPTION_LISTA {
  DWORD dwSize;
  LPSTR pszConnection;  // null: the default (LAN) connection
  DWORD dwOptionCount;
  DWORD dwOptionError;
  INTERNET_PER_CONN_OPTIONA* pOptions;
};

// Whether the machine is online. FALSE with INTERNET_CONNECTION_OFFLINE in *flags when the
// layer is switched offline (plat::SetInternetOffline), else TRUE with LAN | CONFIGURED.
WINBASEAPI BOOL InternetGetConnectedState(LPDWORD lpdwFlags, DWORD dwReserved);

// A session handle; the agent name is sent as the User-Agent header.
WINBASEAPI HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR lpszProxy, LPCSTR lpszProxyBypass,
                                   DWORD dwFlags);
// A connection to `lpszServerName` (name, IPv4 or IPv6 literal without brackets) and port.
// No packet is sent yet. ERROR_INVALID_PARAMETER for an empty host or a bad service;
// ERROR_INVALID_HANDLE for a handle that is no session.
WINBASEAPI HINTERNET InternetConnectA(HINTERNET hInternet, LPCSTR lpszServerName, INTERNET_PORT nServerPort,
                                      LPCSTR lpszUserName, LPCSTR lpszPassword, DWORD dwService, DWORD dwFlags,
                                      DWORD_PTR dwContext);
// A request: verb "GET" (null) or "POST", object path with query, version "HTTP/1.0" (null:
// the same; this layer always speaks HTTP/1.0). Accept types and referrer add no headers.
WINBASEAPI HINTERNET HttpOpenRequestA(HINTERNET hConnect, LPCSTR lpszVerb, LPCSTR lpszObjectName, LPCSTR lpszVersion,
                                      LPCSTR lpszReferrer, LPCSTR* lplpszAcceptTypes, DWORD dwFlags,
                                      DWORD_PTR dwContext);
// Sends the request with the extra header lines (CR LF separated; -1 length: up to the NUL)
// and the body, and receives the reply. FALSE with the last error:
//   ERROR_INTERNET_CANNOT_CONNECT (refused or unreachable), ERROR_INTERNET_TIMEOUT,
//   ERROR_INTERNET_CONNECTION_RESET (reset or closed without a reply),
//   ERROR_INTERNET_NAME_NOT_RESOLVED, ERROR_INTERNET_SEC_CERT_CN_INVALID (certificate for
//   another name), ERROR_INTERNET_SEC_CERT_DATE_INVALID (expired or not yet valid),
//   ERROR_INTERNET_INVALID_CA (chain not trusted, or no trust store to check it against),
//   ERROR_INTERNET_SECURITY_CHANNEL_ERROR (TLS failed), ERROR_INTERNET_OPERATION_CANCELLED
//   (request handle closed meanwhile), ERROR_HTTP_INVALID_SERVER_RESPONSE (not HTTP),
//   ERROR_INTERNET_CONNECTION_ABORTED (reply cut short), and for the rest the nearest
//   platform error of plat::InternetErrorOfCurl; ERROR_INTERNET_INTERNAL_ERROR only for this
//   side's own failures. libcurl's reason goes to the debugger trace.
WINBASEAPI BOOL HttpSendRequestA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                                 DWORD dwOptionalLength);
// HTTP_QUERY_STATUS_CODE or HTTP_QUERY_CONTENT_LENGTH of a sent request: as text (with NUL,
// *lpdwBufferLength the characters without it) or with HTTP_QUERY_FLAG_NUMBER as a DWORD.
// ERROR_HTTP_HEADER_NOT_FOUND when the reply has no such header, ERROR_INSUFFICIENT_BUFFER
// (needed size in *lpdwBufferLength), ERROR_INTERNET_INCORRECT_HANDLE_STATE before a send.
WINBASEAPI BOOL HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpdwBufferLength,
                               LPDWORD lpdwIndex);
// Reads the next bytes of the reply body; *read 0 at the end.
WINBASEAPI BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                                 LPDWORD lpdwNumberOfBytesRead);
// Time-outs (DWORD milliseconds), per-connection proxy options (session only), refresh and
// settings-changed (accepted, nothing to do). A null handle sets nothing and fails with
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE except for refresh and settings-changed.
WINBASEAPI BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength);
// Time-outs as set; INTERNET_OPTION_PER_CONNECTION_OPTION fills the list's values (proxy
// texts are newly allocated with malloc; the caller frees them).
WINBASEAPI BOOL InternetQueryOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, LPDWORD lpdwBufferLength);
// Checks that a TCP connection to the URL's host and port can be made (at most 5 seconds),
// with FLAG_ICC_FORCE_CONNECTION. Nothing is sent. FALSE with ERROR_INTERNET_CANNOT_CONNECT.
WINBASEAPI BOOL InternetCheckConnectionA(LPCSTR lpszUrl, DWORD dwFlags, DWORD dwReserved);
// Closes any Internet handle; a request that is being sent is cancelled first.
WINBASEAPI BOOL InternetCloseHandle(HINTERNET hInternet);

// FTP over the same sessions. Each call is an exchange of its own with the server (a new
// control connection that logs in): InternetConnectA with INTERNET_SERVICE_FTP logs in once to
// check the login (FALSE with ERROR_INTERNET_LOGIN_FAILURE when refused, or the connection
// errors of HttpSendRequestA); FtpSetCurrentDirectoryA changes into the directory and keeps it
// for the handle's later calls; FtpGetFileA downloads one file in binary into a local file
// (Windows path), which is written only once the whole file has arrived. Active mode (the
// server connects back) unless INTERNET_FLAG_PASSIVE. A 5xx reply to a command is
// ERROR_INTERNET_EXTENDED_ERROR; the server's last reply of the thread's last FTP exchange
// is read with InternetGetLastResponseInfoA. The password is kept only in the connection
// handle (wiped when it closes), never in a URL, a trace or a response text; names with
// control characters are refused with ERROR_INVALID_PARAMETER.
#define INTERNET_SERVICE_FTP 1u
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_FLAG_PASSIVE 0x08000000u
#define FTP_TRANSFER_TYPE_ASCII 0x00000001u
#define FTP_TRANSFER_TYPE_BINARY 0x00000002u

WINBASEAPI BOOL FtpSetCurrentDirectoryA(HINTERNET hConnect, LPCSTR lpszDirectory);
WINBASEAPI BOOL FtpGetFileA(HINTERNET hConnect, LPCSTR lpszRemoteFile, LPCSTR lpszNewFile, BOOL fFailIfExists,
                            DWORD dwFlagsAndAttributes, DWORD dwFlags, DWORD_PTR dwContext);
// The last server reply of this thread's last FTP exchange (with its line ends), and 0 as the
// error. *lpdwBufferLength: characters without the NUL; ERROR_INSUFFICIENT_BUFFER with the
// needed size when the buffer is too small.
WINBASEAPI BOOL InternetGetLastResponseInfoA(LPDWORD lpdwError, LPSTR lpszBuffer, LPDWORD lpdwBufferLength);
