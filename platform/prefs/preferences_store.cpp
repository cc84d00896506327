/*
 * Keeps settings in a JSON object in memory and mirrors it to disk. Getters read only that object;
 * setters change it first, then save() hands a full snapshot to a single-thread pool and waits for
 * the result. No lock guards the object, so calls must not overlap across threads, while the write
 * jobs work on copies of their own.
 */
#include "platform/prefs/preferences_store.h"

#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/run_on.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace zumbel::platform::prefs {

using core::runOn;
using core::ZumbelError;

namespace {

QJsonObject readFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw ZumbelError(QStringLiteral("cannot read preferences %1: %2").arg(path, file.errorString()));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Valid JSON of another shape, such as [1, 2], also counts as empty, because keys need an
    // object at the top.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        core::debugLog(QStringLiteral("[Preferences] unreadable file, starting empty: %1").arg(path));
        return {};
    }
    return doc.object();
}

void writeFile(const QString &directory, const QString &path, const QByteArray &content)
{
    if (!QDir().mkpath(directory))
        throw ZumbelError(QStringLiteral("cannot create the preferences directory %1").arg(directory));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ZumbelError(QStringLiteral("cannot write preferences %1: %2").arg(path, file.errorString()));
    // The result needs no check here: QSaveFile remembers a failed write and commit() then returns
    // false, leaving the previous file in place.
    file.write(content);
    if (!file.commit())
        throw ZumbelError(QStringLiteral("cannot write preferences %1: %2").arg(path, file.errorString()));
}

} // namespace

PreferencesStore::PreferencesStore(QString directory, QJsonObject values)
    : directory_(std::move(directory)), values_(std::move(values)), writer_(std::make_unique<QThreadPool>())
{
    writer_->setMaxThreadCount(1);
}

PreferencesStore::~PreferencesStore()
{
    // Queued writes finish before the members go, so the last change still reaches the disk.
    writer_->waitForDone();
}

QCoro::Task<std::shared_ptr<PreferencesStore>> PreferencesStore::open(QString directory)
{
    const QString path = QDir(directory).filePath(fileName());
    QThreadPool reader;
    reader.setMaxThreadCount(1);
    QFuture<QJsonObject> future = runOn<QJsonObject>(reader, [path] { return readFile(path); });
    QJsonObject values = co_await future;
    // The constructor is private, which rules out std::make_shared.
    co_return std::shared_ptr<PreferencesStore>(new PreferencesStore(std::move(directory), std::move(values)));
}

QString PreferencesStore::filePath() const
{
    return QDir(directory_).filePath(fileName());
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    const QJsonValue value = values_.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    const QJsonValue value = values_.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : value.toArray()) {
        // One item that is not a string voids the whole list rather than being skipped; an empty
        // array gives an empty list, not none.
        if (!item.isString())
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

QCoro::Task<void> PreferencesStore::setString(QString key, QString value)
{
    // Memory changes before the write and is not rolled back if that fails, so the next successful
    // save carries this value too.
    values_.insert(key, value);
    auto task = save();
    co_await task;
}

QCoro::Task<void> PreferencesStore::setStringList(QString key, QStringList value)
{
    values_.insert(key, QJsonArray::fromStringList(value));
    auto task = save();
    co_await task;
}

QCoro::Task<void> PreferencesStore::remove(QString key)
{
    // Removing an absent key still rewrites the file.
    values_.remove(key);
    auto task = save();
    co_await task;
}

QCoro::Task<void> PreferencesStore::save()
{
    // The content is taken now, so queued writes each carry their own state.
    const QByteArray content = QJsonDocument(values_).toJson(QJsonDocument::Indented);
    // The job captures copies and not the store itself, so later changes to the values cannot
    // alter a write already queued. Two quick changes give two full writes, the second holding
    // both.
    QFuture<void> future = runOn<void>(
        *writer_, [dir = directory_, path = filePath(), content] { writeFile(dir, path, content); });
    co_await future;
}

} // namespace zumbel::platform::prefs
