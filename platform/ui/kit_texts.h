// The words the kit puts on its own buttons and pickers. The application fills
// them from its localisation (Qt ships no Afrikaans catalogue) and hands them
// to the window host, which re-labels every open dialog when they change.
#pragma once

#include <QLocale>
#include <QString>

namespace zumbel::platform::ui {

struct KitTexts {
    QString cancel = QStringLiteral("Cancel");
    QString ok = QStringLiteral("OK");
    QString retry = QStringLiteral("Retry");
    QString clear = QStringLiteral("Clear");
    QString selectDate = QStringLiteral("Select date");
    QString selectTime = QStringLiteral("Select time");
    QString hour = QStringLiteral("Hour");
    QString minute = QStringLiteral("Minute");
    // Month and day names of the calendar and date picker.
    QLocale locale = QLocale(QLocale::English);

    bool operator==(const KitTexts &) const = default;
};

} // namespace zumbel::platform::ui
