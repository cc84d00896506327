// The choices of the incident report form: its three severities (stored
// value, texts, face and colour) and the body locations in chip order.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace zumbel {

class AppLocalizations;

struct SeverityOption {
    QString value;
    QString labelKey;
    QString descKey;
    QString exampleKey;
    QString icon;
    QColor color;
};

// "minor", "moderate", "serious", in that order.
const QList<SeverityOption> &reportSeverities();

// The stored keys (also the English labels), in chip order.
const QStringList &bodyLocationKeys();
// The label of a key in the user's language; a key outside the list as it stands.
QString localizedBody(const AppLocalizations &texts, const QString &key);

} // namespace zumbel
