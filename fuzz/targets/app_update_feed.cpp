// The update feed reader: any text is a feed or an UpdateError, and the
// newest item it picks is one no other item of that system beats.
#include "fuzz/targets/fuzz_input.h"
#include "platform/desktop/appcast.h"
#include "platform/desktop/update_error.h"
#include "platform/desktop/version_compare.h"

using namespace zumbel::platform::desktop;
using zumbel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const Appcast feed = Appcast::parse(zumbel::fuzz::bytesOf(data, size));
        for (const QString &os : {QStringLiteral("windows"), QStringLiteral("macos")}) {
            const auto newest = feed.newest(os);
            if (!newest)
                continue;
            require(!newest->version.isEmpty(), "the newest item has a version");
            require(newest->os.isEmpty() || newest->os.compare(os, Qt::CaseInsensitive) == 0,
                    "the newest item is for that system");
            for (const AppcastItem &item : feed.items)
                if (!item.version.isEmpty() && (item.os.isEmpty() || item.os.compare(os, Qt::CaseInsensitive) == 0))
                    require(compareVersions(item.version, newest->version) <= 0, "no item is newer than the newest");
        }
    } catch (const UpdateError &) {
    }
    return 0;
}
