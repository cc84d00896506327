// A request failure with its HTTP status and the REST error body
// {"code","message","details","hint"}.
#pragma once

#include "backend/server/http_types.h"

#include <QString>
#include <stdexcept>

namespace zumbel::backend {

class PgError;

class ApiError : public std::runtime_error {
public:
    ApiError(int status, QString code, QString message, QString details = {}, QString hint = {});
    int status() const { return status_; }
    HttpResponse response() const;

    // The status a PostgreSQL error maps to; anon callers get 401 for 42501.
    static ApiError fromPg(const PgError &error, bool authenticated);

private:
    int status_;
    QString code_;
    QString message_;
    QString details_;
    QString hint_;
};

} // namespace zumbel::backend
