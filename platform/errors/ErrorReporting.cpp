/*
 * Keeps one process-wide sink and echo flag. Each report goes to the sink when one is set, and to
 * standard error when no sink is set or echo is on.
 */
#include "ErrorReporting.h"

#include <cstdio>

namespace vidlume {

namespace {
    IErrorSink* g_sink = nullptr;
    bool g_echo = false;
}

void SetErrorSink(IErrorSink* sink)
{
    g_sink = sink;
}

void SetErrorEcho(bool echo)
{
    g_echo = echo;
}

void ShowError(const QString& text, bool messageBox)
{
    // With both a sink and echo set, the text goes to both.
    if (!g_sink || g_echo)
        std::fprintf(stderr, "%s\n", qPrintable(text));
    if (g_sink)
        g_sink->ShowError(text, messageBox);
}

void ShowMissingComponent(const QString& text, const QString& downloadAddress)
{
    if (!g_sink || g_echo)
        std::fprintf(stderr, "%s (%s)\n", qPrintable(text), qPrintable(downloadAddress));
    if (g_sink)
        g_sink->ShowMissingComponent(text, downloadAddress);
}

} // namespace vidlume
