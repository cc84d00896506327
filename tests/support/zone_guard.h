// Runs the program in another local zone (a TZ text) while it lives, and
// restores the zone it had.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace zumbel::test {

class ZoneGuard {
public:
    explicit ZoneGuard(const char *zone) : previous_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard()
    {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneGuard(const ZoneGuard &) = delete;
    ZoneGuard &operator=(const ZoneGuard &) = delete;

private:
    QByteArray previous_;
    bool had_;
};

} // namespace zumbel::test
