/*
 * Opens and closes sockets, looks up the port at each end of a connection, and asks the Linux
 * kernel how many bytes a TCP socket has received. No state is kept between calls, and each
 * failure shows in the return value.
 */
#include "os/TcpBytes.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

namespace kestrel::os {
namespace {

int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

} // namespace

SocketHandle OpenSocket(int family, int type, int protocol)
{
    const int fd = ::socket(family, type, protocol);
    return fd < 0 ? InvalidSocket : fd;
}

int CloseSocket(SocketHandle socket)
{
    return ::close(static_cast<int>(socket));
}

bool SocketPorts(SocketHandle socket, int &localPort, int &remotePort)
{
    sockaddr_storage local{}, remote{};
    socklen_t localLength = sizeof local, remoteLength = sizeof remote;
    const int fd = static_cast<int>(socket);
    // Both lookups must succeed before either output is written: a socket without a peer returns
    // false and leaves the caller's ports untouched.
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr *>(&remote), &remoteLength) != 0)
        return false;
    localPort = portOf(local);
    remotePort = portOf(remote);
    return true;
}

std::optional<std::uint64_t> TcpBytesReceived(SocketHandle socket)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    // The kernel sets length to what it filled in. A tcp_info too short to hold this field gives
    // no value, since its zero would pass for a real count.
    if (getsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return std::nullopt;
    return info.tcpi_bytes_received;
}

} // namespace kestrel::os
