#pragma once
// A web server on 127.0.0.1 for the tests of the network features: each path answers with a
// body, with or without a Content-Length (or with a wrong one), in chunks, a byte at a time, a
// redirect, or not at all (a server that hangs). Made with kTls it speaks https with a
// certificate for 127.0.0.1, made by the openssl command at the first use and trusted by the
// process's default TLS configuration; made with kUntrustedTls, with another such certificate
// that nothing trusts.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace vidlume::test {

class CLocalHttpServer : public QObject {
public:
    struct Answer {
        QByteArray body;
        bool withLength = true;
        bool hang = false;
        int status = 200;
        // With a 3xx status: where to go (a path of this server or a whole address).
        QString location = {};
        // When not negative, the Content-Length announced instead of the body's size.
        qint64 announcedLength = -1;
        // The body in chunks (Transfer-Encoding: chunked), without a Content-Length.
        bool chunked = false;
        // When above 0, the body goes one byte per this many milliseconds.
        int trickleMs = 0;
    };
    enum Transport { kPlain, kTls, kUntrustedTls };

    explicit CLocalHttpServer(Transport transport = kPlain)
    {
        if (transport == kTls || transport == kUntrustedTls) {
            auto server = std::make_unique<QSslServer>();
            const Identity& identity = transport == kTls ? TrustedIdentity() : UntrustedIdentity();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(identity.certificate);
            configuration.setPrivateKey(identity.key);
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(configuration);
            m_server = std::move(server);
            m_scheme = QStringLiteral("https");
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        m_server->listen(QHostAddress::LocalHost);
        // Only sockets that are ready to talk (past the handshake, for https) are pending.
        const auto accept = [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnRequest(socket); });
                if (socket->bytesAvailable() > 0)
                    OnRequest(socket);
            }
        };
        QObject::connect(m_server.get(), &QTcpServer::newConnection, this, accept);
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, accept);
    }

    void Serve(const QString& path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    QString Address(const QString& path) const { return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_server->serverPort()).arg(path); }
    int Requests(const QString& path) const { return m_requests.value(path); }
    // The request line and headers of the last request, as they came.
    const QByteArray& LastRequest() const { return m_lastRequest; }
    // The certificate the https servers show, for a test that trusts it by a bundle file.
    static QByteArray CertificatePem() { return TrustedIdentity().certificate.toPem(); }

private:
    struct Identity {
        QSslCertificate certificate;
        QSslKey key;
    };

    // A new key and self-signed certificate for 127.0.0.1.
    static Identity MakeIdentity()
    {
        Identity made;
        QTemporaryDir folder;
        QProcess openssl;
        openssl.setWorkingDirectory(folder.path());
        openssl.start(QStringLiteral("openssl"),
            { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", "key.pem", "-out", "cert.pem" });
        const bool ran = openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
        EXPECT_TRUE(ran) << openssl.readAllStandardError().toStdString();
        QFile certificate(folder.filePath("cert.pem")), key(folder.filePath("key.pem"));
        if (ran && certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            made.certificate = QSslCertificate(certificate.readAll(), QSsl::Pem);
            made.key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
        }
        EXPECT_FALSE(made.certificate.isNull());
        EXPECT_FALSE(made.key.isNull());
        return made;
    }

    // One for the whole test program, added to the certificates every TLS connection of the
    // process trusts.
    static const Identity& TrustedIdentity()
    {
        static const Identity identity = [] {
            Identity made = MakeIdentity();
            QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
            trusting.addCaCertificate(made.certificate);
            QSslConfiguration::setDefaultConfiguration(trusting);
            return made;
        }();
        return identity;
    }

    // One that no connection trusts: a stranger's self-signed server.
    static const Identity& UntrustedIdentity()
    {
        static const Identity identity = MakeIdentity();
        return identity;
    }

    static QByteArray Reason(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        default:
            return "Not Found";
        }
    }

    void OnRequest(QTcpSocket* socket)
    {
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        m_lastRequest = request.left(request.indexOf("\r\n\r\n"));
        m_pending.remove(socket);
        ++m_requests[path];
        const auto found = m_answers.constFind(path);
        if (found != m_answers.constEnd() && found->hang)
            return; // says nothing, keeps the connection
        const Answer answer = found != m_answers.constEnd() ? *found : Answer { "not here", true, false, 404 };
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + Reason(answer.status) + "\r\n";
        if (!answer.location.isEmpty())
            reply += "Location: " + (answer.location.startsWith('/') ? Address(answer.location) : answer.location).toUtf8() + "\r\n";
        if (answer.chunked)
            reply += "Transfer-Encoding: chunked\r\n";
        else if (answer.withLength)
            reply += "Content-Length: " + QByteArray::number(answer.announcedLength >= 0 ? answer.announcedLength : answer.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        QByteArray body = answer.body;
        if (answer.chunked) {
            body.clear();
            for (qsizetype at = 0; at < answer.body.size(); at += 65536) {
                const QByteArray chunk = answer.body.mid(at, 65536);
                body += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
            }
            body += "0\r\n\r\n";
        }
        if (answer.trickleMs <= 0) {
            socket->write(reply + body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(reply);
        // A byte at a time, for as long as the body lasts or the client stays.
        auto* tick = new QTimer(socket);
        QObject::connect(tick, &QTimer::timeout, socket, [socket, tick, body, at = qsizetype(0)]() mutable {
            if (at < body.size() && socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(body.mid(at++, 1));
                return;
            }
            tick->stop();
            socket->disconnectFromHost();
        });
        tick->start(answer.trickleMs);
    }

    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme = QStringLiteral("http");
    QHash<QString, Answer> m_answers;
    QHash<QString, int> m_requests;
    QByteArray m_lastRequest;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace vidlume::test
