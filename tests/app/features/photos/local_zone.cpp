// Every test of this binary runs in a zone with daylight-saving changes (as
// Central Europe), so that calendar days and 24-hour steps differ visibly.
#include <QByteArray>
#include <ctime>

namespace {

const bool zoneSet = [] {
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    return true;
}();

} // namespace
