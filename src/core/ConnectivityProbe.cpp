/*
 * Splits "host:port" once, at construction. probe() opens a socket and starts a single-shot timer.
 * Whichever comes first, the connection, an error or the time-out, calls done(). done() clears the
 * socket, so the later ones do nothing and `finished` is emitted once per probe.
 */
#include "core/ConnectivityProbe.h"

#include <QTcpSocket>
#include <QTimer>

namespace dorudi {

ConnectivityProbe::ConnectivityProbe(QString hostAndPort, int timeoutMs, QObject* parent)
    : QObject(parent), m_timeoutMs(timeoutMs), m_timer(new QTimer(this)) {
    const qsizetype colon = hostAndPort.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    // "host:8080" gives port 8080. Text after the last colon that is not a number, no colon at
    // all, or a leading colon (":443") keeps the whole text as the host and uses port 80.
    const int port = colon > 0 ? hostAndPort.mid(colon + 1).toInt(&ok) : 0;
    m_host = ok ? hostAndPort.left(colon) : hostAndPort;
    m_port = ok && port > 0 && port < 65536 ? static_cast<quint16>(port) : 80;
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { done(false); });
}

void ConnectivityProbe::probe() {
    if (m_socket)
        return;
    if (m_host.isEmpty()) {
        emit finished(false);
        return;
    }
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, [this] { done(true); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { done(false); });
    m_timer->start(m_timeoutMs);
    m_socket->connectToHost(m_host, m_port); // name look-up and connection run asynchronously
}

void ConnectivityProbe::done(bool reachable) {
    if (!m_socket)
        return;
    m_timer->stop();
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
    emit finished(reachable);
}

} // namespace dorudi
