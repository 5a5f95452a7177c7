#pragma once
#include <cstdint>
#include <optional>

namespace kestrel::os {

// A socket as the system names it (an int descriptor, a SOCKET).
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle InvalidSocket = -1;

// A new socket; InvalidSocket when the system refuses one.
SocketHandle OpenSocket(int family, int type, int protocol);
// 0 when closed.
int CloseSocket(SocketHandle socket);

// The local and the remote port of a connected socket; false when it cannot be told.
bool SocketPorts(SocketHandle socket, int &localPort, int &remotePort);

// The bytes the system has taken in on a TCP socket so far, TLS records and a
// header line still incomplete included; nothing where it cannot tell.
std::optional<std::uint64_t> TcpBytesReceived(SocketHandle socket);

} // namespace kestrel::os
