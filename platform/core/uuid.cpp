#include "platform/core/uuid.h"

#include <QUuid>

namespace zumbel::platform::core {

QString newUuidV4()
{
    // QUuid::createUuid draws version 4 UUIDs from the system's random source.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace zumbel::platform::core
