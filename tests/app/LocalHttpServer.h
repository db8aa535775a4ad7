#pragma once
// A web server on 127.0.0.1 for the tests of the network features: each path answers with a
// body, with or without a Content-Length, or not at all (a server that hangs).

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace vidlume::test {

class CLocalHttpServer : public QObject {
public:
    struct Answer {
        QByteArray body;
        bool withLength = true;
        bool hang = false;
        int status = 200;
    };

    CLocalHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnRequest(socket); });
            }
        });
    }

    void Serve(const QString& path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    QString Address(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }
    int Requests(const QString& path) const { return m_requests.value(path); }

private:
    void OnRequest(QTcpSocket* socket)
    {
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        m_pending.remove(socket);
        ++m_requests[path];
        const auto found = m_answers.constFind(path);
        if (found != m_answers.constEnd() && found->hang)
            return; // says nothing, keeps the connection
        const Answer answer = found != m_answers.constEnd() ? *found : Answer { "not here", true, false, 404 };
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + (answer.status == 200 ? " OK" : " Not Found") + "\r\n";
        if (answer.withLength)
            reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n" + answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QHash<QString, int> m_requests;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace vidlume::test
