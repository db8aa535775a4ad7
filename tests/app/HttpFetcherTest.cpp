// The shared fetcher's bounds, against web servers on this machine that answer too much, too
// slowly, elsewhere or with a certificate nobody trusts.

#include "tests/app/LocalHttpServer.h"

#include "platform/net/CHttpFetcher.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// Fetches the address and waits for the answer (the servers answer on this thread's events).
std::optional<HttpAnswer> Fetch(const QString& address)
{
    // The fetcher is a local of this function, so the wait below has to finish before it goes out
    // of scope and takes the request with it.
    CHttpFetcher fetcher;
    // Stays empty until the callback runs, so an empty result tells the caller that the request
    // never ended within the wait.
    std::optional<HttpAnswer> answer;
    fetcher.Get(QUrl(address), "Vidlume", [&](const HttpAnswer& got) { answer = got; });
    // Polls in 10 ms steps, at most 3000 times, which is about 30 s. Each wait also runs the
    // events that both the local servers and the fetcher depend on. The 30 s limit is well above
    // the 5000 ms deadline set in SetUp, so a request that ends late still arrives here.
    for (int i = 0; i < 3000 && !answer; ++i)
        QTest::qWait(10);
    return answer;
}

class HttpFetcherTest : public ::testing::Test {
protected:
    // The deadline is a static setting of the fetcher, shared by the whole process. It is
    // shortened so that the trickling and hanging cases end within seconds.
    void SetUp() override { CHttpFetcher::SetTimeout(5000); }
    // Sets the static deadline to 10'000 for the tests that follow, since the setting outlives
    // this fixture.
    void TearDown() override { CHttpFetcher::SetTimeout(10'000); }
};

} // namespace

TEST_F(HttpFetcherTest, EveryAnswerIsBoundedInSizeTimeAndPlace)
{
    CLocalHttpServer server;
    CLocalHttpServer trusted(CLocalHttpServer::kTls);
    CLocalHttpServer stranger(CLocalHttpServer::kUntrustedTls);
    const qint64 cap = CHttpFetcher::kMaxBody;
    // full is exactly kMaxBody bytes and over is one byte more, so together they sit on either
    // side of the cap.
    const QByteArray full(cap, 'x'), over(cap + 1, 'x');
    struct Case {
        const char* what;
        CLocalHttpServer* server;
        CLocalHttpServer::Answer answer;
        bool ok;
        QString says; // a part of the failure's reason
    };
    // The Answer fields are positional: body, withLength, hang, status, location, announcedLength,
    // chunked, trickleMs. For example, { over, false } sends no Content-Length, so the size shows
    // only as bytes come in until the server closes. The trickle case sends 200 bytes at one per
    // 50 ms, which takes about 10 s and so runs past the 5 s deadline. An empty says makes no
    // demand on the wording of the error.
    const Case cases[] = {
        { "a small answer", &server, { "notice" }, true, {} },
        { "an answer of the cap exactly, in chunks", &server, { full, false, false, 200, {}, -1, true }, true, {} },
        { "an answer over the cap, announced", &server, { over }, false, "larger than 16 MB" },
        { "an answer over the cap, in chunks without a length", &server, { over, false, false, 200, {}, -1, true }, false, "larger than 16 MB" },
        { "an answer over the cap, until the connection ends", &server, { over, false }, false, "larger than 16 MB" },
        { "an answer that trickles past the deadline", &server, { QByteArray(200, 't'), true, false, 200, {}, -1, false, 50 }, false, "in time" },
        { "a server that never answers", &server, { {}, true, true }, false, "in time" },
        { "a redirect to a file of this computer", &server, { {}, true, false, 302, "file:///etc/passwd" }, false, {} },
        { "a redirect to another kind of server", &server, { {}, true, false, 302, "ftp://127.0.0.1:1/notice" }, false, {} },
        { "a trusted certificate", &trusted, { "notice" }, true, {} },
        { "a certificate nobody trusts", &stranger, { "notice" }, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case serves the same "/answer" path, and Serve replaces the answer the previous
        // case left there.
        c.server->Serve("/answer", c.answer);
        const std::optional<HttpAnswer> answer = Fetch(c.server->Address("/answer"));
        // ASSERT rather than EXPECT, because every check after this one dereferences the answer.
        ASSERT_TRUE(answer.has_value()) << "every request ends, and says so once";
        EXPECT_EQ(answer->ok, c.ok) << answer->error.toStdString();
        if (c.ok) {
            EXPECT_EQ(answer->body, c.answer.body);
            continue;
        }
        EXPECT_TRUE(answer->body.isEmpty()) << "a failed answer hands over nothing";
        EXPECT_FALSE(answer->error.isEmpty());
        EXPECT_TRUE(answer->error.contains(c.says)) << answer->error.toStdString();
    }
}
