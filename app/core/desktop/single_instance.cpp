#include "app/core/desktop/single_instance.h"

#include <QDir>
#include <QLockFile>

namespace zumbel {

std::unique_ptr<SingleInstance> SingleInstance::acquire(const QString &folder)
{
    QDir().mkpath(folder);
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(lockFileName()));
    // Never stale by age: a copy running for days still holds it.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(lock)));
}

SingleInstance::SingleInstance(std::unique_ptr<QLockFile> lock) : lock_(std::move(lock)) { }

SingleInstance::~SingleInstance() = default;

} // namespace zumbel
