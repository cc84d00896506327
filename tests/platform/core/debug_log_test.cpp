/*
 * Checks that LogCapture collects what debugLog writes, unaltered and in order, while leaving Qt's
 * other messages out, and that captures can be nested.
 */
#include "platform/core/debug_log.h"
#include "tests/support/log_capture.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

using namespace zumbel::platform::core;
using zumbel::test::LogCapture;

namespace {
Q_LOGGING_CATEGORY(otherCategory, "qt.other")
}

TEST(DebugLog, CaptureSeesOnlyTheSystemsLines)
{
    LogCapture capture;
    debugLog(QStringLiteral("[Outbox] enqueued daily_log/upsert rowId=abc"));
    qWarning("a Qt warning that must not be captured");
    qCWarning(otherCategory) << "neither this";
    // Streaming a QString through QDebug would add quotes and escape these, so the text must take
    // a path that does neither.
    debugLog(QStringLiteral("\"quoted\" text stays as is"));
    EXPECT_EQ(capture.lines(),
              (QStringList{"[Outbox] enqueued daily_log/upsert rowId=abc", "\"quoted\" text stays as is"}));
}

TEST(DebugLog, NestedCapturesRestoreTheOuterOne)
{
    LogCapture outer;
    {
        // While it lives the inner capture takes the lines alone; the outer one resumes when it is
        // destroyed and never sees "inner".
        LogCapture inner;
        debugLog(QStringLiteral("inner"));
        qWarning("passes through without recursion");
        EXPECT_EQ(inner.lines(), QStringList{"inner"});
    }
    debugLog(QStringLiteral("outer"));
    EXPECT_EQ(outer.lines(), QStringList{"outer"});
}
