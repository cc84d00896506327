// The few exception types every layer throws, and the text a screen shows for one.
#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace zumbel::platform::core {

// Base of the system's own failures; what() is the UTF-8 form of message().
class ZumbelError : public std::exception {
public:
    explicit ZumbelError(QString message);
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A failure answered (or not answered) by the backend service.
// status 0 means no HTTP answer arrived (connection refused, timeout, TLS).
class BackendError : public ZumbelError {
public:
    BackendError(int status, QString code, QString message, QString details = {}, QString hint = {});
    // An answer that is not the backend's own but a page of something on the
    // way (a portal, a proxy, a gateway); its text is the page's.
    static BackendError page(int status, QString text);
    int status() const noexcept { return status_; }
    const QString &code() const noexcept { return code_; }
    const QString &details() const noexcept { return details_; }
    const QString &hint() const noexcept { return hint_; }
    bool isPage() const noexcept { return page_; }

private:
    int status_;
    QString code_;
    QString details_;
    QString hint_;
    bool page_ = false;
};

// A failure of the local SQLite database.
class DatabaseError : public ZumbelError {
public:
    using ZumbelError::ZumbelError;
};

// A value of the wrong shape read from a JSON document; names the field.
class DecodeError : public ZumbelError {
public:
    DecodeError(QString field, const QString &problem);
    const QString &field() const noexcept { return field_; }

private:
    QString field_;
};

// The text the screens show for a failure: its message with every
// "Exception: " removed.
QString errorText(const std::exception &error);
QString errorText(std::exception_ptr error);

} // namespace zumbel::platform::core
