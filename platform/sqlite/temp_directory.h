// SQLite's directory for temporary files, set once per process before the
// first database opens.
#pragma once

#include <QString>

namespace zumbel::platform::sqlite {

// Later calls do nothing; an empty directory leaves SQLite's own choice.
void setTemporaryDirectoryOnce(const QString &directory);

} // namespace zumbel::platform::sqlite
