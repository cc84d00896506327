// One running copy of the program per user: the copies would share the local
// database and each send the same queued writes. The first start holds a lock
// file in the user's application folder until it ends; a later start finds it
// held and stops.
#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace zumbel {

class SingleInstance {
public:
    static QString lockFileName() { return QStringLiteral("zumbel_staff.lock"); }

    // The lock for folder, or nothing when another running copy holds it. A
    // lock left by a copy that has ended is taken over.
    static std::unique_ptr<SingleInstance> acquire(const QString &folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

private:
    explicit SingleInstance(std::unique_ptr<QLockFile> lock);
    std::unique_ptr<QLockFile> lock_;
};

} // namespace zumbel
