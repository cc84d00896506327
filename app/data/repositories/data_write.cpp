#include "app/data/repositories/data_write.h"

#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

namespace zumbel {

void DataWrites::reportTo(const std::shared_ptr<const Sink> &sink, DataWrite write)
{
    if (!sink || !*sink)
        return;
    // Also called while a failed write unwinds: a reload that throws must not end the run.
    try {
        (*sink)(write);
    } catch (...) {
        platform::core::debugLog(QStringLiteral("[DataWrites] reload failed: ") +
                                 platform::core::errorText(std::current_exception()));
    }
}

const platform::state::Provider<DataWrites> dataWritesProvider([](platform::state::Ref) { return DataWrites(); });

} // namespace zumbel
