// The pieces of the billing hub: an upper-cased section heading, a summary
// card (icon, value, label, optional subtitle) and an action button (icon
// with a two-line label under it and a count badge on the icon's corner).
#pragma once

#include "platform/ui/text_label.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QWidget>

namespace zumbel {

namespace platform::ui {
class Badge;
}

// The rounded card behind a tappable billing tile, lighter under the mouse.
void paintTileCard(QWidget *widget, bool hovered);

// Shown in capitals whatever text it is given.
class BillingHeading : public platform::ui::TextLabel {
    Q_OBJECT
public:
    explicit BillingHeading(QWidget *parent);
    void setHeading(const QString &text);
};

class BillingSummaryCard : public QWidget {
    Q_OBJECT
public:
    BillingSummaryCard(const QString &namePrefix, const QString &iconName, const QColor &accent, QWidget *parent);
    void setTexts(const QString &value, const QString &label, const QString &subtitle);
    void restyleCard();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString iconName_;
    QColor accent_;
    QLabel *icon_;
    QLabel *value_;
    QLabel *label_;
    QLabel *subtitle_;
};

class BillingActionButton : public QAbstractButton {
    Q_OBJECT
public:
    BillingActionButton(const QString &iconName, const QColor &accent, QWidget *parent);
    void setBadgeCount(int count);
    int badgeCount() const { return badgeCount_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect iconRect() const;

    QString iconName_;
    QColor accent_;
    platform::ui::Badge *badge_;
    int badgeCount_ = 0;
};

} // namespace zumbel
