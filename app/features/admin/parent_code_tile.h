// One unused parent invite code: the code, the child's name, the expiry
// badge and a copy button.
#pragma once

#include <QFrame>
#include <QJsonObject>

class QLabel;
class QToolButton;

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class StatusPill;
}

class ParentCodeTile : public QFrame {
    Q_OBJECT
public:
    explicit ParentCodeTile(QWidget *parent = nullptr);

    void setRow(const QJsonObject &row, const AppLocalizations &texts);

private:
    QString code_;
    QString copiedText_;
    QLabel *icon_;
    QLabel *codeLabel_;
    QLabel *child_;
    QLabel *badge_;
    QToolButton *copy_;
};

} // namespace zumbel
