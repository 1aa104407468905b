#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// A loopback port where nothing listens, for a peer that is "down". The port is bound
// here and held to the end of the test program, never listening: a connection to it is
// refused at once, and the system gives it to no other program meanwhile (a port chosen,
// let go and named later could be taken by a test running alongside).
inline quint16 refusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("no loopback port to hold");
    return ntohs(address.sin_port); // the descriptor stays open: the process's end lets the port go
}
