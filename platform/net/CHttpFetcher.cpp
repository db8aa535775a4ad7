/*
 * Performs HTTP and HTTPS GET requests through one QNetworkAccessManager on the owning thread's
 * event loop. Each request is reported through its done callback with the status, the body or a
 * reason. Get rejects an address that is not a web address with a deferred failure. Otherwise it
 * starts the reply, records it in m_replies, and attaches watchers that abort it on a deadline, an
 * oversized body or a redirect away from the web. The watchers write their reason into a string
 * shared with the finished handler. Finish answers only for replies still recorded, and CancelAll
 * empties the set and raises m_generation, so nothing started before it calls back.
 */
#include "CHttpFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <atomic>

namespace vidlume {

namespace {
    std::atomic<int> g_timeoutMs { 10'000 };
} // namespace

CHttpFetcher::CHttpFetcher(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // Qt follows redirects itself, except those from https to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

CHttpFetcher::~CHttpFetcher()
{
    CancelAll();
}

bool CHttpFetcher::IsWebAddress(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    // A host is required, so "http:page" fails, and the scheme comparison ignores case.
    return address.isValid() && !address.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void CHttpFetcher::SetTimeout(int milliseconds)
{
    g_timeoutMs = milliseconds;
}

int CHttpFetcher::GetTimeout()
{
    return g_timeoutMs;
}

void CHttpFetcher::Get(const QUrl& address, const QByteArray& agent, std::function<void(const HttpAnswer&)> done)
{
    if (!IsWebAddress(address)) {
        // Still through the event loop: callers never see their callback run inside Get.
        QTimer::singleShot(0, this, [this, generation = m_generation, done = std::move(done), address] {
            // A CancelAll between Get and this call raises m_generation, so this stale callback is
            // dropped.
            if (generation == m_generation)
                done({ false, {}, QStringLiteral("\"%1\" is no web address").arg(address.toDisplayString()) });
        });
        return;
    }
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, agent);
    // The transfer timeout aborts only a stall of this length, while the deadline below bounds the
    // whole request.
    request.setTransferTimeout(g_timeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_replies.insert(reply);
    // This string is shared between the watchers and the finished handler, which then reports this
    // reason in place of the generic text of an aborted reply.
    auto failure = std::make_shared<QString>();
    // The whole answer within the time-out, however slowly the bytes come.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, failure] {
        *failure = QStringLiteral("The server did not answer in time.");
        reply->abort();
    });
    deadline->start(g_timeoutMs);
    // The empty check keeps any earlier reason and aborts only once while progress signals keep
    // coming.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, failure](qint64 received, qint64) {
        if (received > kMaxBody && failure->isEmpty()) {
            *failure = QStringLiteral("The answer is larger than %1 MB.").arg(kMaxBody / (1024 * 1024));
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::redirected, reply, [reply, failure](const QUrl& to) {
        if (!IsWebAddress(to)) {
            *failure = QStringLiteral("The server redirected to \"%1\", which is no web address.").arg(to.toDisplayString());
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, failure, done = std::move(done)] { Finish(reply, done, *failure); });
}

void CHttpFetcher::Finish(QNetworkReply* reply, const std::function<void(const HttpAnswer&)>& done, const QString& failure)
{
    // A reply no longer in the set was cancelled, and nothing is reported for it.
    if (!m_replies.remove(reply))
        return;
    reply->deleteLater();
    HttpAnswer answer;
    // The status is read even on failure, and it comes out 0 when there was no HTTP answer.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!failure.isEmpty()) {
        answer.error = failure;
    } else if (reply->error() != QNetworkReply::NoError) {
        answer.error = reply->errorString();
    } else {
        answer.body = reply->readAll();
        answer.ok = true;
    }
    done(answer);
}

void CHttpFetcher::CancelAll()
{
    ++m_generation;
    // The set is taken out first, and each reply is disconnected from this object before its
    // abort, so the finished signal that the abort emits does not reach Finish.
    const QSet<QNetworkReply*> replies = std::exchange(m_replies, {});
    for (QNetworkReply* reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

} // namespace vidlume
