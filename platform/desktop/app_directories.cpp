/*
 * Works out the documents and app-data paths, either from the platform's standard locations or
 * below a given root.
 */
#include "platform/desktop/app_directories.h"

#include <QDir>
#include <QStandardPaths>

namespace zumbel::platform::desktop {

AppDirectories AppDirectories::standard()
{
    return {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)};
}

AppDirectories AppDirectories::under(const QString &root)
{
    const QDir dir(root);
    // filePath only joins the names; no directory is created here.
    return {dir.filePath(QStringLiteral("documents")), dir.filePath(QStringLiteral("app-data"))};
}

} // namespace zumbel::platform::desktop
