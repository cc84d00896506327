/*
 * Sorts Qt's log messages while a capture lives: lines of the debug-log category go to the newest
 * capture, the rest to the handler that was there before the oldest one. Captures form a stack
 * through one global pointer, so they must be destroyed in the reverse order of their creation.
 */
#include "tests/support/log_capture.h"

#include "platform/core/debug_log.h"

#include <cstring>

namespace zumbel::test {
namespace {
// The newest live capture. Qt calls a plain function, which finds its object through this pointer.
LogCapture *g_active = nullptr;
}

LogCapture::LogCapture()
{
    outer_ = g_active;
    g_active = this;
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    g_active = outer_;
}

QStringList LogCapture::linesStartingWith(const QString &prefix) const
{
    QStringList out;
    for (const QString &line : lines_)
        if (line.startsWith(prefix))
            out << line;
    return out;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogCapture *self = g_active;
    if (self && context.category && std::strcmp(context.category, platform::core::kLogCategory) == 0) {
        self->lines_ << message;
        return;
    }
    // Nested captures all install this handler: hand other lines to the
    // handler that was there before the outermost one.
    LogCapture *outermost = self;
    while (outermost && outermost->outer_)
        outermost = outermost->outer_;
    if (outermost && outermost->previous_)
        outermost->previous_(type, context, message);
}

} // namespace zumbel::test
