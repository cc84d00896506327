// The whole report of one incident of the school's list, in a sheet that
// opens at 85 % of the window and is dragged between 40 % and 95 %.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class WindowHost;
}

class IncidentDetailSheet : public QWidget {
    Q_OBJECT
public:
    IncidentDetailSheet(const AppLocalizations &texts, const QJsonObject &row, QWidget *parent = nullptr);

    static QCoro::Task<void> open(platform::ui::WindowHost *host, QJsonObject row);
};

} // namespace zumbel
