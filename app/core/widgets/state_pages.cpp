/*
 * Stacks loading, error, blank and content pages at the fixed indexes 0 to 3, which the show
 * methods rely on. The first three are made in the constructor; setContent() supplies the last.
 */
#include "app/core/widgets/state_pages.h"

#include "platform/ui/text_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel {

StatePages::StatePages(QWidget *loading, const QString &errorName, QWidget *parent) : QStackedWidget(parent)
{
    addWidget(loading);
    auto *errorPage = new QWidget(this);
    auto *column = new QVBoxLayout(errorPage);
    column->setContentsMargins(0, 0, 0, 0);
    error_ = new platform::ui::TextLabel(errorPage);
    error_->setObjectName(errorName);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    retry_ = new QPushButton(errorPage);
    retry_->setObjectName(errorName + QStringLiteral("Retry"));
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->hide();
    column->addStretch();
    column->addWidget(error_);
    column->addWidget(retry_, 0, Qt::AlignHCenter);
    column->addStretch();
    addWidget(errorPage);
    addWidget(new QWidget(this));
}

void StatePages::setContent(QWidget *content)
{
    // removeWidget() only takes a page out of the stack and does not delete it.
    while (count() > 3)
        removeWidget(widget(3));
    addWidget(content);
}

void StatePages::showError(const QString &text)
{
    error_->setText(text);
    // The button's text is checked at each call, so a text set later shows from the next error on.
    retry_->setVisible(!retry_->text().isEmpty());
    setCurrentIndex(1);
}

} // namespace zumbel

#include "moc_state_pages.cpp"
