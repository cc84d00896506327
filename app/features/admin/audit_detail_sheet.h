// The whole of one audit row: who and when, then what an update changed, or
// the record an insert created or a delete removed.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class WindowHost;
}

class AuditDetailSheet : public QWidget {
    Q_OBJECT
public:
    AuditDetailSheet(const QJsonObject &row, const AppLocalizations &texts, QWidget *parent = nullptr);

    // Opens at 60 % of the window, dragged between 35 % and 92 %.
    static QCoro::Task<void> show(platform::ui::WindowHost *host, const QJsonObject &row,
                                  const AppLocalizations &texts);
};

} // namespace zumbel
