// One staff role: the person's picture and name, the role pill, the class of
// a teacher and "Inactive" when the access is withdrawn. A super admin's row
// shows no chevron and does not react to taps.
#pragma once

#include "app/data/models/school_class.h"

#include <QFrame>
#include <QJsonObject>

class QLabel;

namespace zumbel {

class AppLocalizations;
class ZumbelAvatar;

namespace platform::ui {
class StatusPill;
}

class StaffTile : public QFrame {
    Q_OBJECT
public:
    explicit StaffTile(QWidget *parent = nullptr);

    void setRow(const QJsonObject &row, const QList<SchoolClass> &classes, const AppLocalizations &texts);
    const QJsonObject &row() const { return row_; }
    bool opens() const;

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QJsonObject row_;
    ZumbelAvatar *avatar_;
    QLabel *name_;
    platform::ui::StatusPill *role_;
    QLabel *className_;
    QLabel *inactive_;
    QLabel *chevron_;
};

} // namespace zumbel
