#pragma once

#include <QObject>
#include <QPointer>

class QTcpSocket;
class QTimer;

namespace dorudi {

// Tries one TCP connection to "host:port" without blocking the caller and
// reports whether it could be made within the time-out.
class ConnectivityProbe : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityProbe(QString hostAndPort, int timeoutMs = 5000, QObject* parent = nullptr);

    void probe(); // a probe still under way is left to finish

signals:
    void finished(bool reachable);

private:
    void done(bool reachable);

    QString m_host;
    quint16 m_port = 80;
    int m_timeoutMs;
    QPointer<QTcpSocket> m_socket;
    QTimer* m_timer;
};

} // namespace dorudi
