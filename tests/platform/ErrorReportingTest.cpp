/*
 * Drives the global error reporting functions through a recording sink and captured standard
 * error, checking, for every combination of sink and echo, which of the two receives a plain error
 * and a missing-component text.
 */
#include "platform/errors/ErrorReporting.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

using namespace vidlume;

namespace {
// Records each call as one string, tagging whether a message box was asked for, so order and
// arguments are compared in one list.
class CListSink final : public IErrorSink {
public:
    void ShowError(const QString& text, bool messageBox) override { shown << text + (messageBox ? " [box]" : " [window]"); }
    void ShowMissingComponent(const QString& text, const QString& address) override { shown << text + " @ " + address; }
    QStringList shown;
};
} // namespace

// Without a sink the texts go to standard error; with one they go to it alone, unless echoed.
TEST(ErrorReportingTest, TextsGoToTheSinkOrStandardError)
{
    const struct {
        bool sink, echo;
        const char* stderrText;
    } cases[] = {
        { false, false, "Disk full\nNo encoder (https://example.org/get)\n" },
        { false, true, "Disk full\nNo encoder (https://example.org/get)\n" },
        { true, false, "" },
        { true, true, "Disk full\nNo encoder (https://example.org/get)\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sink " << c.sink << ", echo " << c.echo);
        CListSink sink;
        SetErrorSink(c.sink ? &sink : nullptr);
        SetErrorEcho(c.echo);
        testing::internal::CaptureStderr();
        ShowError(QStringLiteral("Disk full"), true);
        ShowMissingComponent(QStringLiteral("No encoder"), QStringLiteral("https://example.org/get"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
        EXPECT_EQ(sink.shown, c.sink ? QStringList({ "Disk full [box]", "No encoder @ https://example.org/get" }) : QStringList());
    }
    // Sink and echo are process-wide settings, so they are reset for later tests, and the local
    // sink is not left registered.
    SetErrorSink(nullptr);
    SetErrorEcho(false);
}
