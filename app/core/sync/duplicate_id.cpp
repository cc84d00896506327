#include "app/core/sync/duplicate_id.h"

#include "platform/core/errors.h"

namespace zumbel {

bool isDuplicateId(std::exception_ptr error, const QString &table)
{
    return isDuplicateKey(std::move(error), table + QLatin1String("_pkey"));
}

bool isDuplicateKey(std::exception_ptr error, const QString &constraint)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const platform::core::BackendError &e) {
        // The key shows in the constraint's name only (tables under row rules
        // get no details naming the key's value).
        return e.code() == QLatin1String("23505") &&
            e.message().contains(QLatin1Char('"') + constraint + QLatin1Char('"'));
    } catch (...) {
        return false;
    }
}

} // namespace zumbel
