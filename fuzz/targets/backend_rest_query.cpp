// The stand-in's REST query parser over a whole request line and its headers:
//   <METHOD> <path after /rest/v1/>?<query>\n<header>: <value>\n...
// It either gives a typed request or refuses with a 4xx ApiError.
#include "backend/server/api_error.h"
#include "backend/server/http_types.h"
#include "backend/server/rest_parse.h"
#include "fuzz/targets/fuzz_input.h"

using namespace zumbel::backend;
using zumbel::fuzz::require;

namespace {

// Walks the filter tree depth first: a leaf ends the descent, and a group must have at least one
// child, so each branch ends in a leaf with a column.
void checkCondition(const Condition &condition)
{
    if (condition.kind == Condition::Kind::Leaf) {
        require(!condition.column.isEmpty(), "a filter names its column");
        return;
    }
    require(!condition.children.isEmpty(), "an and/or group holds conditions");
    for (const Condition &child : condition.children)
        checkCondition(child);
}

void checkSelect(const QList<SelectItem> &items)
{
    for (const SelectItem &item : items) {
        // A star stands for no single column and may lack a name. Nested items are held to the
        // same rule, and an empty child list ends the recursion.
        require(item.kind == SelectItem::Kind::Star || !item.name.isEmpty(), "a selected item has a name");
        checkSelect(item.children);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArray> lines = zumbel::fuzz::bytesOf(data, size).split('\n');
    const QByteArray requestLine = lines.value(0);
    const qsizetype space = requestLine.indexOf(' ');
    if (space < 0)
        return 0;
    const QByteArray method = requestLine.left(space);
    const QByteArray target = requestLine.mid(space + 1);
    // Only the first '?' divides: "GET t?a=eq.1" gives the method "GET", the path "t" and the
    // query "a=eq.1". Later question marks stay in the query.
    const qsizetype mark = target.indexOf('?');
    const QString path = QString::fromUtf8(mark < 0 ? target : target.left(mark));
    const auto query = HttpRequest::parseQuery(mark < 0 ? QByteArray() : target.mid(mark + 1));
    QHash<QByteArray, QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A line without a colon, or with nothing before it, is skipped. Names are lower-cased to
        // make lookups independent of case, later colons stay in the value, and a repeated header
        // keeps its last value.
        if (colon > 0)
            headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    try {
        const RestRequest request = parseRestRequest(method, path, query, headers);
        // Parsing twice shows that the result depends on the arguments alone, not on state left by
        // the first call.
        require(request == parseRestRequest(method, path, query, headers), "the same request parses the same");
        require(!request.name.isEmpty() || request.target == RestRequest::Target::Function, "a table is named");
        checkSelect(request.query.select);
        for (const Condition &filter : request.query.filters)
            checkCondition(filter);
    } catch (const ApiError &e) {
        require(e.status() >= 400 && e.status() < 500, "a refused request is the client's fault");
    }
    return 0;
}
