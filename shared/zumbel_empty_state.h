// What a list shows when it has nothing in it: a tinted circle with a symbol,
// a title, an explanation and, when both a label and an action are given, an
// add button. Every text comes from the caller, already localised.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace zumbel {

class ZumbelEmptyState : public QWidget {
    Q_OBJECT
public:
    ZumbelEmptyState(const QString &icon, const QString &title, const QString &subtitle,
                     std::optional<QString> actionLabel = std::nullopt, std::function<void()> onAction = {},
                     QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle, std::optional<QString> actionLabel = std::nullopt);
    QLabel *titleLabel() const { return title_; }
    QLabel *subtitleLabel() const { return subtitle_; }
    // Null unless both a label and an action were given.
    QPushButton *actionButton() const { return action_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QString iconName_;
    QLabel *circle_;
    QLabel *title_;
    QLabel *subtitle_;
    QPushButton *action_ = nullptr;
    std::function<void()> onAction_;
};

} // namespace zumbel
