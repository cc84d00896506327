// The directories the application keeps its files in, passed in so tests can
// point them at a temporary directory instead of the user's own folders.
#pragma once

#include <QString>

namespace zumbel::platform::desktop {

struct AppDirectories {
    // Where the local database lives (the user's documents folder).
    QString documents;
    // Where the preferences file lives (the application's data folder).
    QString appData;

    // The platform's standard locations; an empty path when it reports none.
    static AppDirectories standard();
    // Two subdirectories of root; for tests.
    static AppDirectories under(const QString &root);
};

} // namespace zumbel::platform::desktop
