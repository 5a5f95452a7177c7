#include "os/TcpBytes.h"

// SIO_TCP_INFO is declared from Windows 10 1703 on; asked at run time, it fails
// harmlessly on an older system.
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000003
#endif
#include <winsock2.h>
// After winsock2.h, which declares what these use.
#include <mstcpip.h>
#include <ws2tcpip.h>

namespace kestrel::os {
namespace {

SOCKET socketOf(SocketHandle socket)
{
    return static_cast<SOCKET>(socket);
}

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
    // Not inherited by a program started meanwhile, as O_CLOEXEC elsewhere.
    const SOCKET socket =
        ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return socket == INVALID_SOCKET ? InvalidSocket : static_cast<SocketHandle>(socket);
}

int CloseSocket(SocketHandle socket)
{
    return ::closesocket(socketOf(socket));
}

bool SocketPorts(SocketHandle socket, int &localPort, int &remotePort)
{
    sockaddr_storage local{}, remote{};
    int localLength = sizeof local, remoteLength = sizeof remote;
    if (::getsockname(socketOf(socket), reinterpret_cast<sockaddr *>(&local), &localLength) != 0 ||
        ::getpeername(socketOf(socket), reinterpret_cast<sockaddr *>(&remote), &remoteLength) != 0)
        return false;
    localPort = portOf(local);
    remotePort = portOf(remote);
    return true;
}

// SIO_TCP_INFO (Windows 10 1703 and later); older systems and Wine cannot tell.
std::optional<std::uint64_t> TcpBytesReceived(SocketHandle socket)
{
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (::WSAIoctl(socketOf(socket), SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned, nullptr,
                   nullptr) != 0 ||
        returned < sizeof info)
        return std::nullopt;
    return info.BytesIn;
}

} // namespace kestrel::os
