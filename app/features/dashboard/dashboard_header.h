// The top of the home page on a green gradient: today's date, the school, the
// greeting of the hour and the user's first name. Fixed when built.
#pragma once

#include "app/data/models/app_user.h"
#include "app/l10n/app_localizations.h"

#include <QDateTime>
#include <QWidget>

namespace zumbel {

struct Greeting {
    QString key; // catalogue key of the greeting
    QString emoji;
};

// The greeting and emoji of local hour h.
Greeting greetingForHour(int hour);
// The name before its first space (the whole name without one).
QString firstName(const QString &fullName);

class DashboardHeader : public QWidget {
    Q_OBJECT
public:
    DashboardHeader(const AppUser &user, const QDateTime &now, const AppLocalizations &texts,
                    QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zumbel
