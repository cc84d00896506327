// Every test of this binary runs in a zone with daylight-saving changes (as
// Central Europe: +1, +2 from the last Sunday of March to the last Sunday of
// October), so that day keys and local times differ visibly.
#include <QByteArray>
#include <ctime>

namespace {

const bool zoneSet = [] {
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    return true;
}();

} // namespace
