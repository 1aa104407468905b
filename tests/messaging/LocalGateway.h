#pragma once

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <memory>
#include <utility>

// A gateway on a free loopback port: records each request line and answers with `status`,
// or, while `hold` is set, keeps the answers back until release(), or, while `trickle` is
// set, sends its answer one byte every 100 ms.
class LocalGateway : public QObject {
public:
    int status = 200;
    bool hold = false;
    bool trickle = false;
    QStringList lines;

    // Answers every request held back; later ones are answered at once.
    void release() {
        hold = false;
        for (const QPointer<QTcpSocket>& s : std::exchange(m_held, {}))
            if (s)
                answer(s);
    }
    int held() const { return static_cast<int>(m_held.size()); }

    LocalGateway() {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_buffers[s] += s->readAll();
                    QByteArray& b = m_buffers[s];
                    while (b.contains("\r\n\r\n")) {
                        const qsizetype end = b.indexOf("\r\n\r\n");
                        lines << QString::fromLatin1(b.left(b.indexOf("\r\n")));
                        b.remove(0, end + 4);
                        if (hold)
                            m_held.append(s);
                        else
                            answer(s);
                    }
                });
                connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    m_buffers.remove(s);
                    s->deleteLater();
                });
            }
        });
    }
    ~LocalGateway() override {
        for (QTcpSocket* s : m_server.findChildren<QTcpSocket*>()) {
            s->disconnect();
            delete s;
        }
    }
    quint16 port() const { return m_server.serverPort(); }
    QString codeTemplate() const {
        return QStringLiteral(
                   "http://127.0.0.1:%1/send?user=(USERID)&password=(PASSWORD)\r\n&msisdn=(USERMOBILE)\n"
                   "&sid=(SENDERID)&msg=(MSG)&fl=0\n")
            .arg(port());
    }
    // The query of request `i`.
    QUrlQuery query(int i) const {
        const QString target = lines.value(i).section(QLatin1Char(' '), 1, 1);
        return QUrlQuery(QUrl(target).query(QUrl::FullyEncoded));
    }
    QString value(int i, const QString& key) const {
        return query(i).queryItemValue(key, QUrl::FullyDecoded);
    }

private:
    void answer(QTcpSocket* s) {
        if (trickle) {
            // The whole answer, status line first, one byte at a time: about five seconds.
            auto* drip = new QTimer(s);
            auto left = std::make_shared<QByteArray>("HTTP/1.1 200 X\r\nContent-Length: 5\r\n\r\nhello");
            connect(drip, &QTimer::timeout, s, [s, drip, left] {
                s->write(left->left(1));
                left->remove(0, 1);
                if (left->isEmpty())
                    drip->stop();
            });
            drip->start(100);
            return;
        }
        s->write("HTTP/1.1 " + QByteArray::number(status) +
                 " X\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\nhello");
    }

    QList<QPointer<QTcpSocket>> m_held;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
