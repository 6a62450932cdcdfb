// The host's socket calls for system code that keeps sockets of its own (the SNMP engine):
// each is the host's call, except that a test can fail it (plat/testing/faults.h: SocketCreate,
// SocketSend, SocketReceive), with -1 and errno as the host gives them (ENOBUFS, ECONNRESET).
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>

namespace plat {

int HostSocket(int domain, int type, int protocol);
ssize_t HostSendTo(int fd, const void* data, std::size_t size, int flags, const sockaddr* to, socklen_t to_size);
ssize_t HostReceiveFrom(int fd, void* data, std::size_t size, int flags, sockaddr* from, socklen_t* from_size);

}  // namespace plat
