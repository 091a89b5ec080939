/*
 * Binds a Unix socket at the path and listens on it without accepting; the destructor closes it
 * and removes its file.
 */
#include "tests/support/SilentServer.h"

#include <QByteArray>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

SilentServer::SilentServer(const QString& path)
    : m_path(path)
{
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must leave room for its closing zero byte. A longer one leaves m_socket at -1, so
    // the destructor removes nothing.
    if (std::size_t(name.size()) >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_listening = m_socket >= 0 && ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
               && ::listen(m_socket, 64) == 0;
}

SilentServer::~SilentServer()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        ::unlink(m_path.toLocal8Bit().constData());
    }
}
