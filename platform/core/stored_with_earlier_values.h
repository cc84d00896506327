// A create pressed again found its record stored by an earlier press, and the
// backend refused to change it to what this press sent: the record stays as
// it was first stored.
#pragma once

#include "platform/core/errors.h"

#include <QJsonObject>

namespace zumbel::platform::core {

class StoredWithEarlierValues : public ZumbelError {
public:
    StoredWithEarlierValues(const QString &table, QJsonObject row)
        : ZumbelError(QStringLiteral("Stored earlier in %1; the changes since were refused").arg(table)),
          row_(std::move(row))
    {
    }
    // The record as stored.
    const QJsonObject &row() const noexcept { return row_; }

private:
    QJsonObject row_;
};

} // namespace zumbel::platform::core
