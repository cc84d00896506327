// The pieces of the invoice generation screen: the numbered step headings,
// the billing period card, the template check tiles and the two banners.
#pragma once

#include "app/data/models/fee_template.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>

namespace zumbel {

class AppLocalizations;

// A round badge with the step's number beside its title.
class GenerateStepHeader : public QWidget {
    Q_OBJECT
public:
    GenerateStepHeader(const QString &number, QWidget *parent);

    void setTitle(const QString &title);
    void restyleHeader();

private:
    QLabel *badge_;
    QLabel *title_;
};

// The billing month and its due date; a click opens the month picker.
class BillingPeriodCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit BillingPeriodCard(QWidget *parent);

    void setTexts(const QString &period, const QString &due);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyleCard();

    QLabel *icon_;
    QLabel *period_;
    QLabel *due_;
    QLabel *edit_;
};

// One fee template with a check mark; checked tiles are drawn in green. A
// class's tuition template that bills its children in place of the
// all-classes one says so under its amount.
class TemplateCheckTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit TemplateCheckTile(QWidget *parent);

    void setTemplate(const FeeTemplate &feeTemplate, const AppLocalizations &texts, bool replacesAllClasses);
    const QString &templateId() const { return id_; }
    void restyleTile();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString id_;
    bool recurring_ = true;
    QLabel *check_;
    QLabel *icon_;
    QLabel *name_;
    QLabel *subtitle_;
    QLabel *note_;
};

// A tinted strip with an icon and a text: information or success.
class GenerateBanner : public QFrame {
    Q_OBJECT
public:
    enum class Kind { info, success };
    GenerateBanner(Kind kind, QWidget *parent);

    void setText(const QString &text);
    QString text() const { return text_->text(); }
    void restyleBanner();

private:
    Kind kind_;
    QLabel *icon_;
    QLabel *text_;
};

} // namespace zumbel
