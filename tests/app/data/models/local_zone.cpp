// Every test of this binary runs in a fixed local zone two hours east of UTC,
// so that conversions to local time are visible whatever the machine's zone.
#include <QByteArray>
#include <ctime>

namespace {

const bool zoneSet = [] {
    qputenv("TZ", "SAST-2");
    tzset();
    return true;
}();

} // namespace
