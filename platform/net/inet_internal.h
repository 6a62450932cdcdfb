// Shared inside the Internet layer: the FTP side (inet_ftp.cpp) beside the HTTP side.
#pragma once

#include <string>

#include "win/wininet.h"

namespace plat::inet {

// An FTP connection made from a session whose connect time-out is `connect_ms`: logs in once
// and gives the connection handle (null with the last error set).
HINTERNET FtpConnect(DWORD connect_ms, DWORD receive_ms, const std::string& host, INTERNET_PORT port, const char* user,
                     const char* password, DWORD flags);
// Closes an FTP connection handle; false when `handle` is none (last error untouched).
bool CloseFtpHandle(HINTERNET handle);

}  // namespace plat::inet
