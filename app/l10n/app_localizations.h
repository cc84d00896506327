// The application's texts in the current language. Each language is one
// hand-edited catalogue (app_en.json, app_af.json) with the same keys; a text
// that depends on a count has a "one" and an "other" form.
#pragma once

#include "platform/ui/kit_texts.h"

#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <initializer_list>
#include <memory>
#include <utility>

class QWidget;

namespace zumbel {

class AppLocalizationsDelegate;

class AppLocalizations {
public:
    explicit AppLocalizations(QString localeName);
    virtual ~AppLocalizations() = default;

    const QString &localeName() const { return localeName_; }
    QLocale locale() const;

    // The text of key; a key the catalogue lacks is a programming error, shown as the key itself.
    QString text(const QString &key) const;
    // The singular for count 1, the plural otherwise (the plural rule of both
    // languages), with "{count}" replaced by the count.
    QString plural(const QString &key, qint64 count) const;
    // The text with each "{name}" replaced by its value.
    QString format(const QString &key, std::initializer_list<std::pair<QString, QString>> values) const;

    // The two texts that belong to no single screen.
    QString remove() const { return text(QStringLiteral("remove")); }
    QString allergies() const { return text(QStringLiteral("allergies")); }

    // The words of the UI kit's own buttons and pickers.
    platform::ui::KitTexts kitTexts() const;

    virtual const QJsonObject &catalogue() const = 0;

    // The localisation of widget's window (set by AppLocalizationsScope), else
    // the application's. Asking where none was set is a programming error.
    static std::shared_ptr<const AppLocalizations> of(const QWidget *widget);
    static void install(QWidget *target, std::shared_ptr<const AppLocalizations> localizations);
    static void installOnApplication(std::shared_ptr<const AppLocalizations> localizations);

    static const AppLocalizationsDelegate delegate;
    // In this order.
    static QStringList supportedLanguages() { return {QStringLiteral("af"), QStringLiteral("en")}; }

private:
    QString localeName_;
};

// A new localisation for the language of locale ("af" or "en"); any other
// language fails.
std::shared_ptr<AppLocalizations> lookupAppLocalizations(const QString &languageCode);

// Reads a catalogue from the program's resources (":/zumbel/l10n/app_<code>.json").
QJsonObject loadCatalogue(const QString &languageCode);

} // namespace zumbel
