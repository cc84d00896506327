// Kept apart from api_error.cpp so the request parser links without libpq.
#include "backend/server/api_error.h"

#include "backend/server/pg_connection.h"

namespace zumbel::backend {

ApiError ApiError::fromPg(const PgError &e, bool authenticated)
{
    // Asked first, because a lost session is answered as try_again whatever state the error
    // carries.
    if (e.sessionLost())
        return tryAgain();
    const QString &s = e.sqlState();
    // A state that no branch matches keeps 400, for example 22P02, PostgreSQL's state for
    // malformed input text.
    int status = 400;
    // Whole codes are tested before the two-character classes, and the order matters: 25006 gives
    // 405 and P0001 gives 400 only because they come before the prefixes 25 and P0, which give
    // 500.
    if (s == QLatin1String("42501"))
        status = authenticated ? 403 : 401;
    else if (s == QLatin1String("23505") || s == QLatin1String("23503"))
        status = 409;
    else if (s == QLatin1String("42P01"))
        status = 404;
    else if (s == QLatin1String("P0001"))
        status = 400;
    else if (s == QLatin1String("25006"))
        status = 405;
    else if (s == QLatin1String("57014"))
        status = 504;
    else if (s.startsWith(QLatin1String("08")) || s.startsWith(QLatin1String("53")))
        status = 503;
    else if (s.startsWith(QLatin1String("54")))
        status = 413;
    else if (s.startsWith(QLatin1String("0L")) || s.startsWith(QLatin1String("0P")) ||
             s.startsWith(QLatin1String("28")))
        status = 403;
    else if (s.startsWith(QLatin1String("XX")) || s.startsWith(QLatin1String("25")) ||
             s.startsWith(QLatin1String("40")) || s.startsWith(QLatin1String("55")) ||
             s.startsWith(QLatin1String("58")) || s.startsWith(QLatin1String("F0")) ||
             s.startsWith(QLatin1String("P0")) || s.startsWith(QLatin1String("39")) ||
             s.startsWith(QLatin1String("38")) || s == QLatin1String("42P17"))
        status = 500;
    // The database's own state and texts go into the body; the mapping above chooses only the HTTP
    // status.
    return ApiError(status, s, e.message(), e.detail(), e.hint());
}

} // namespace zumbel::backend
