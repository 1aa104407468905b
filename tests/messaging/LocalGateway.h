#pragma once

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtTest>

// A gateway on a free loopback port: records each request line and answers with `status`.
class LocalGateway : public QObject {
public:
    int status = 200;
    QStringList lines;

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
                        s->write("HTTP/1.1 " + QByteArray::number(status) +
                                 " X\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\nhello");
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
        return QStringLiteral("http://127.0.0.1:%1/send?user=(USERID)&password=(PASSWORD)\r\n&msisdn=(USERMOBILE)\n"
                              "&sid=(SENDERID)&msg=(MSG)&fl=0\n")
            .arg(port());
    }
    // The query of request `i`.
    QUrlQuery query(int i) const {
        const QString target = lines.value(i).section(QLatin1Char(' '), 1, 1);
        return QUrlQuery(QUrl(target).query(QUrl::FullyEncoded));
    }
    QString value(int i, const QString& key) const { return query(i).queryItemValue(key, QUrl::FullyDecoded); }

private:
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
