/*
 * Looks up the application's texts in a language's JSON catalogue and finds the right localisation
 * for a widget. lookupAppLocalizations() makes the object for a language, whose catalogue()
 * supplies the entries that text(), plural() and format() read. install() and
 * installOnApplication() store a shared pointer to it as a dynamic property, and of() finds it
 * again from any widget below. One of the two must therefore have run before of() is called.
 */
#include "app/l10n/app_localizations.h"

#include "app/l10n/app_localizations_af.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/app_localizations_en.h"
#include "platform/core/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QVariant>
#include <QWidget>
#include <stdexcept>

// Lets a QVariant, and so a dynamic property, hold the shared pointer. It has to stand outside the
// namespace and before the first use of the type in a QVariant.
Q_DECLARE_METATYPE(std::shared_ptr<const zumbel::AppLocalizations>)

namespace zumbel {

namespace {
// The one property name that both install functions write and of() reads.
constexpr char kProperty[] = "zumbelAppLocalizations";
}

const AppLocalizationsDelegate AppLocalizations::delegate;

AppLocalizations::AppLocalizations(QString localeName) : localeName_(std::move(localeName)) { }

QLocale AppLocalizations::locale() const
{
    return QLocale(localeName_);
}

// An entry that is not a string, such as a plural's object of forms, counts as missing too. With
// asserts enabled the program stops there; otherwise the key is returned.
QString AppLocalizations::text(const QString &key) const
{
    const QJsonValue value = catalogue().value(key);
    if (value.isString())
        return value.toString();
    Q_ASSERT_X(false, "AppLocalizations::text", qPrintable(QStringLiteral("no text for ") + key));
    return key;
}

QString AppLocalizations::plural(const QString &key, qint64 count) const
{
    // A missing key gives an empty object here, and a missing form falls back to the key below,
    // without an assert. Count 0 takes "other".
    const QJsonObject forms = catalogue().value(key).toObject();
    // English and Afrikaans: "one" is exactly 1, every other count is "other".
    const QString form = forms.value(count == 1 ? QStringLiteral("one") : QStringLiteral("other")).toString(key);
    return QString(form).replace(QStringLiteral("{count}"), QString::number(count));
}

QString AppLocalizations::format(const QString &key, std::initializer_list<std::pair<QString, QString>> values) const
{
    QString out = text(key);
    // Each pair replaces every occurrence of its placeholder, in the order given; a placeholder
    // without a pair stays in the text as written.
    for (const auto &[name, value] : values)
        out.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return out;
}

platform::ui::KitTexts AppLocalizations::kitTexts() const
{
    // Holds copies of the words, so a change of language needs a new KitTexts;
    // AppLocalizationsScope passes one on.
    platform::ui::KitTexts t;
    t.cancel = text(QStringLiteral("cancel"));
    t.ok = text(QStringLiteral("ok"));
    t.retry = text(QStringLiteral("retry"));
    t.clear = text(QStringLiteral("clear"));
    t.selectDate = text(QStringLiteral("selectDate"));
    t.selectTime = text(QStringLiteral("selectTime"));
    t.hour = text(QStringLiteral("hour"));
    t.minute = text(QStringLiteral("minute"));
    t.locale = locale();
    return t;
}

std::shared_ptr<const AppLocalizations> AppLocalizations::of(const QWidget *widget)
{
    // The nearest ancestor with the property wins. A null widget, or one not yet placed in a
    // window that has it, falls through to the application's localisation.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kProperty);
        if (v.isValid())
            return v.value<std::shared_ptr<const AppLocalizations>>();
    }
    if (qApp) {
        const QVariant v = qApp->property(kProperty);
        if (v.isValid())
            return v.value<std::shared_ptr<const AppLocalizations>>();
    }
    throw std::logic_error("AppLocalizations.of() called outside any localisation scope");
}

void AppLocalizations::install(QWidget *target, std::shared_ptr<const AppLocalizations> localizations)
{
    // The property shares ownership, so the localisation lives at least as long as the widget
    // keeps it.
    target->setProperty(kProperty, QVariant::fromValue(std::move(localizations)));
}

void AppLocalizations::installOnApplication(std::shared_ptr<const AppLocalizations> localizations)
{
    // Does nothing before the application object exists.
    if (qApp)
        qApp->setProperty(kProperty, QVariant::fromValue(std::move(localizations)));
}

std::shared_ptr<AppLocalizations> lookupAppLocalizations(const QString &languageCode)
{
    // The match is exact: "af" is found but "af_ZA" is not, so callers cut a locale down to its
    // language code first.
    if (languageCode == QLatin1String("af"))
        return std::make_shared<AppLocalizationsAf>();
    if (languageCode == QLatin1String("en"))
        return std::make_shared<AppLocalizationsEn>();
    throw platform::core::ZumbelError(
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". This is likely an issue "
                       "with the generator of the localisation classes; please report it with the locale and the "
                       "catalogue configuration that were used.")
            .arg(languageCode));
}

QJsonObject loadCatalogue(const QString &languageCode)
{
    QFile file(QStringLiteral(":/zumbel/l10n/app_") + languageCode + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        throw platform::core::ZumbelError(QStringLiteral("text catalogue missing: ") + file.fileName());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse failure leaves a null document, which is refused here along with a top-level array.
    if (!doc.isObject())
        throw platform::core::ZumbelError(QStringLiteral("text catalogue unreadable: ") + file.fileName() +
                                          QStringLiteral(": ") + error.errorString());
    return doc.object();
}

} // namespace zumbel
