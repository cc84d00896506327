/*
 * Sets SQLite's process-wide directory for temporary files, on the first call only.
 */
#include "platform/sqlite/temp_directory.h"

#include <QDir>
#include <mutex>
#include <sqlite3.h>

namespace zumbel::platform::sqlite {

void setTemporaryDirectoryOnce(const QString &directory)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        // An empty first call still uses up the flag, so a later path is ignored.
        if (directory.isEmpty())
            return;
#ifdef _WIN32
        sqlite3_win32_set_directory16(SQLITE_WIN32_TEMP_DIRECTORY_TYPE, QDir::toNativeSeparators(directory).utf16());
#else
        // The string must come from SQLite's own allocator, as SQLite may free it.
        sqlite3_temp_directory = sqlite3_mprintf("%s", directory.toUtf8().constData());
#endif
    });
}

} // namespace zumbel::platform::sqlite
