// The grammar of the select, filter, order and limit parameters of a REST
// request, used by parseRestRequest.
// Every syntax problem is an ApiError 400 (PGRST100).
#pragma once

#include "backend/server/rest_query.h"

#include <QList>
#include <utility>

namespace zumbel::backend {

class RestQueryParser {
public:
    static QList<SelectItem> parseSelect(const QString &text);
    // One filter parameter: key is the column (or "or"/"and"/"not.or"/"not.and").
    static Condition parseFilter(const QString &key, const QString &value);
    static QList<OrderTerm> parseOrder(const QString &text);
    static qint64 parseCount(const QString &name, const QString &text);
    // Column list of ?columns= and ?on_conflict=.
    static QStringList parseColumnList(const QString &name, const QString &text);

    // The whole query string of a table request; reserved keys are skipped.
    static ReadQuery parseRead(const QList<std::pair<QString, QString>> &query, bool withSelect);
};

} // namespace zumbel::backend
