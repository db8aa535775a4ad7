#pragma once
// HTTP GETs on the event loop of the thread that owns the fetcher: nothing ever waits for the
// network, each answer comes to a callback. Every request has a hard bound - the whole answer
// within the time-out, 10 s unless set otherwise - and a size bound, so a server that trickles
// or never stops cannot hold a request open. Only http:// and https:// addresses are fetched,
// and redirects are followed to those only, never from https to http.

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace vidlume {

struct HttpAnswer {
    bool ok = false; // a successful answer, read whole
    QByteArray body;
    QString error; // why not, in words
    int status = 0; // the server's HTTP status, 0 when none came
};

class CHttpFetcher final : public QObject {
public:
    static constexpr qint64 kMaxBody = 16 * 1024 * 1024;

    explicit CHttpFetcher(QObject* parent = nullptr);
    // Cancels what is still under way: no callback runs after this.
    ~CHttpFetcher() override;

    // Starts the GET and returns at once; done runs exactly once, later, on this thread - unless
    // the request is cancelled first. An address that is not http:// or https:// fails (through
    // done, too).
    void Get(const QUrl& address, const QByteArray& agent, std::function<void(const HttpAnswer&)> done);
    // Ends every request under way without calling back.
    void CancelAll();
    bool IsBusy() const { return !m_replies.isEmpty(); }

    static bool IsWebAddress(const QUrl& address);
    // The whole-answer bound of requests started from now on, in milliseconds (tests).
    static void SetTimeout(int milliseconds);
    static int GetTimeout();

private:
    void Finish(QNetworkReply* reply, const std::function<void(const HttpAnswer&)>& done, const QString& failure);

    QNetworkAccessManager* m_network;
    QSet<QNetworkReply*> m_replies;
    quint64 m_generation = 0; // moves on at every CancelAll
};

} // namespace vidlume
