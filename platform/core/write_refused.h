// A write the backend answered without error but that changed no row: its
// row rules left the row out of reach, so nothing was saved.
#pragma once

#include "platform/core/errors.h"

namespace zumbel::platform::core {

class WriteRefused : public ZumbelError {
public:
    explicit WriteRefused(const QString &table)
        : ZumbelError(QStringLiteral("Not saved: the change to %1 was refused").arg(table)), table_(table)
    {
    }
    const QString &table() const noexcept { return table_; }

private:
    QString table_;
};

} // namespace zumbel::platform::core
