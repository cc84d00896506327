// Small per-device settings (theme, language, session), kept as one JSON file
// in the application-data directory. Reads come from memory; every change
// rewrites the file atomically in the background, in the order of the calls.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <memory>
#include <optional>

namespace zumbel::platform::prefs {

class PreferencesStore {
public:
    static QString fileName() { return QStringLiteral("preferences.json"); }

    // Reads the file in the background; no file is an empty store. A file that
    // cannot be read fails the open; one that is not a JSON object is treated
    // as empty (and replaced by the next write) so a damaged file cannot stop
    // the application from starting.
    static QCoro::Task<std::shared_ptr<PreferencesStore>> open(QString directory);

    // Waits for the writes still under way.
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore &) = delete;
    PreferencesStore &operator=(const PreferencesStore &) = delete;

    QString filePath() const;

    // Nothing when the key is absent or holds another kind of value.
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool containsKey(const QString &key) const { return values_.contains(key); }

    // The new value is read back at once; the call completes when the file is
    // written and throws ZumbelError when it could not be.
    QCoro::Task<void> setString(QString key, QString value);
    QCoro::Task<void> setStringList(QString key, QStringList value);
    QCoro::Task<void> remove(QString key);

private:
    PreferencesStore(QString directory, QJsonObject values);
    QCoro::Task<void> save();

    QString directory_;
    QJsonObject values_;
    // One thread, so writes land in the order they were asked for.
    std::unique_ptr<QThreadPool> writer_;
};

} // namespace zumbel::platform::prefs
