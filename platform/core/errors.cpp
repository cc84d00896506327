/*
 * Implements the shared exception types and the reduction of an exception, held by reference or by
 * pointer, to display text.
 */
#include "platform/core/errors.h"

namespace zumbel::platform::core {

// message_ is declared before utf8_, so it is already filled when the bytes are made from it;
// what() points into those stored bytes.
ZumbelError::ZumbelError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) { }

BackendError::BackendError(int status, QString code, QString message, QString details, QString hint)
    : ZumbelError(std::move(message)), status_(status), code_(std::move(code)), details_(std::move(details)),
      hint_(std::move(hint))
{
}

BackendError BackendError::page(int status, QString text)
{
    // The code is left empty, which the transient checks rely on to recognise an answer that is
    // not the backend's own.
    BackendError error(status, {}, std::move(text));
    error.page_ = true;
    return error;
}

DecodeError::DecodeError(QString field, const QString &problem)
    : ZumbelError(QStringLiteral("%1: %2").arg(field, problem)), field_(std::move(field))
{
}

QString errorText(const std::exception &error)
{
    QString text;
    if (auto *own = dynamic_cast<const ZumbelError *>(&error))
        text = own->message();
    else
        text = QString::fromUtf8(error.what());
    return text.remove(QStringLiteral("Exception: "));
}

QString errorText(std::exception_ptr error)
{
    try {
        // A null pointer throws nothing and ends in the empty text below.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
    return {};
}

} // namespace zumbel::platform::core
