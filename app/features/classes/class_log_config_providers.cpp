/*
 * Fetches the settings row of one class from the backend by class id and turns it into a
 * ClassLogConfig, with defaults where there is no row.
 */
#include "app/features/classes/class_log_config_providers.h"

#include "app/core/backend/backend_providers.h"
#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

namespace {

const QString kTable = QStringLiteral("class_daily_log_config");

QCoro::Task<ClassLogConfig> readClassLogConfig(Ref ref, QString classId)
{
    auto *client = ref.read(backendClientProvider);
    auto read = client->from(kTable).select().eq(QStringLiteral("class_id"), classId).maybeSingle().execute();
    const QJsonValue row = co_await std::move(read);
    if (row.isObject())
        co_return ClassLogConfig::fromMap(row.toObject());
    // Anything but an object, such as null, means no row; only the class id is filled in.
    ClassLogConfig::Fields fields;
    fields.classId = classId;
    co_return ClassLogConfig(fields);
}

} // namespace

const FutureProviderFamily<ClassLogConfig, QString> classLogConfigProvider(&readClassLogConfig);

} // namespace zumbel
