// One other child involved in a reported incident: who, and the message for
// that child's parent (the only thing their parent will see of the report).
#pragma once

#include "app/features/incidents/tappable_card.h"

class QLabel;
class QToolButton;

namespace zumbel {

class AppLocalizations;
class ZumbelAvatar;

namespace platform::ui {
class AutoGrowTextEdit;
}

class InvolvedChildCard : public TappableCard {
    Q_OBJECT
public:
    InvolvedChildCard(QString childId, QString name, QWidget *parent = nullptr);

    const QString &childId() const { return childId_; }
    const QString &name() const { return name_; }
    QString message() const;
    platform::ui::AutoGrowTextEdit *messageField() const { return message_; }
    void retext(const AppLocalizations &texts);

signals:
    void removeRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QString childId_;
    QString name_;
    ZumbelAvatar *avatar_;
    QLabel *involved_;
    QToolButton *remove_;
    QLabel *messageLabel_;
    QLabel *warning_;
    platform::ui::AutoGrowTextEdit *message_;
};

} // namespace zumbel
