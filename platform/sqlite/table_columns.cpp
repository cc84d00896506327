/*
 * Builds a camelCase field name by dropping underscores and upper-casing the next other character,
 * so "a__b" gives "aB" and "_id" gives "Id".
 */
#include "platform/sqlite/table_columns.h"

namespace zumbel::platform::sqlite {

QString camelCaseField(QStringView column)
{
    QString out;
    out.reserve(column.size());
    bool upper = false;
    for (const QChar c : column) {
        if (c == u'_') {
            upper = true;
            continue;
        }
        out.append(upper ? c.toUpper() : c);
        upper = false;
    }
    return out;
}

} // namespace zumbel::platform::sqlite
