/*
 * Derives the service endpoints and the session's storage key from the backend URL, dropping
 * trailing slashes first so that joined paths never start with a double slash.
 */
#include "platform/backend/backend_options.h"

namespace zumbel::platform::backend {

BackendEndpoints BackendEndpoints::forUrl(const QUrl &url)
{
    QString base = url.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    BackendEndpoints e;
    e.rest = base + QStringLiteral("/rest/v1");
    e.auth = base + QStringLiteral("/auth/v1");
    e.storage = base + QStringLiteral("/storage/v1");
    e.functions = base + QStringLiteral("/functions/v1");
    QString ws = base;
    if (ws.startsWith(QStringLiteral("http"), Qt::CaseInsensitive))
        ws.replace(0, 4, QStringLiteral("ws"));
    e.realtime = ws + QStringLiteral("/realtime/v1");
    return e;
}

QString sessionStorageKey(const QUrl &url)
{
    const QString host = url.host();
    return QStringLiteral("sb-%1-auth-token").arg(host.section(QLatin1Char('.'), 0, 0));
}

} // namespace zumbel::platform::backend
