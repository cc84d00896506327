// One audit row: the action's icon and badge, the table, the summary, who
// made the change and when.
#pragma once

#include <QFrame>
#include <QJsonObject>

class QLabel;

namespace zumbel::platform::ui {
class ElidedTextLabel;
}

namespace zumbel {

class AppLocalizations;

class AuditTile : public QFrame {
    Q_OBJECT
public:
    explicit AuditTile(QWidget *parent = nullptr);

    void setRow(const QJsonObject &row, const AppLocalizations &texts);
    const QJsonObject &row() const { return row_; }

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QJsonObject row_;
    QLabel *icon_;
    QLabel *action_;
    platform::ui::ElidedTextLabel *table_;
    platform::ui::ElidedTextLabel *summary_;
    QLabel *user_;
    QLabel *date_;
    QLabel *chevron_;
};

} // namespace zumbel
