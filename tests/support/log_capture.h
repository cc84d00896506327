// Captures the lines of the system's debug-log category, and nothing else,
// while it lives. Qt's own warnings keep going to the previous handler.
#pragma once

#include <QStringList>
#include <QtGlobal>

namespace zumbel::test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return lines_; }
    void clear() { lines_.clear(); }
    // Lines that start with prefix.
    QStringList linesStartingWith(const QString &prefix) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
    LogCapture *outer_ = nullptr;
};

} // namespace zumbel::test
