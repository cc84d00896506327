/*
 * Switches a widget between loading, error, empty and data pages held in one stacked layout. Each
 * show method sets the page, the reload flag, the small spinner and the visible widget together,
 * so page() and isReloading() agree with the screen. The page setters go through replace, which
 * keeps a page's place in the stack. The retry label comes from the window host, so it is fetched
 * again when the parent or the language changes.
 */
#include "platform/ui/async_view.h"

#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zumbel::platform::ui {

namespace {
// The layout makes page the parent of inner, so deleting the page deletes inner too.
QWidget *centred(QWidget *inner)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(inner, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}
} // namespace

AsyncView::AsyncView(QWidget *parent) : QWidget(parent), stack_(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("asyncView"));
    stack_->setStackingMode(QStackedLayout::StackOne);
    loading_ = centred(new Spinner(nullptr, 32, 3));
    loading_->setObjectName(QStringLiteral("asyncLoading"));

    error_ = new QWidget;
    error_->setObjectName(QStringLiteral("asyncError"));
    auto *errorLayout = new QVBoxLayout(error_);
    errorLayout->addStretch(1);
    errorLabel_ = new TextLabel;
    errorLabel_->setObjectName(QStringLiteral("asyncErrorText"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setProperty("textRole", QStringLiteral("bodyMedium"));
    errorLayout->addWidget(errorLabel_);
    retry_ = new QPushButton;
    retry_->setObjectName(QStringLiteral("asyncRetry"));
    styleAction(retry_, ActionStyle::Text);
    // An explicit hide keeps the button hidden when the error page appears, until setOnRetry gets
    // a callback.
    retry_->hide();
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (onRetry_)
            onRetry_();
    });
    errorLayout->addWidget(retry_, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);

    empty_ = new QWidget;
    data_ = new QWidget;
    for (auto *w : {loading_, error_, empty_, data_})
        stack_->addWidget(w);
    reloadSpinner_ = new Spinner(this, 20, 2.5);
    reloadSpinner_->setObjectName(QStringLiteral("asyncReloading"));
    reloadSpinner_->hide();
    retext();
    showLoading();
}

// slot refers to the member itself, so later show calls use the new page. The index is read before
// the removal, because a removed page has none. Removing the current page makes the stack pick
// another, hence the reselection. The old page is deleted later, from the event loop, so widget
// must be a different one.
void AsyncView::replace(QWidget *&slot, QWidget *widget)
{
    const int index = stack_->indexOf(slot);
    const bool current = stack_->currentIndex() == index;
    stack_->removeWidget(slot);
    slot->deleteLater();
    slot = widget;
    stack_->insertWidget(index, slot);
    if (current)
        stack_->setCurrentIndex(index);
}

void AsyncView::setLoadingWidget(QWidget *widget)
{
    replace(loading_, widget);
}

void AsyncView::setEmptyWidget(QWidget *widget)
{
    replace(empty_, widget);
}

void AsyncView::setDataWidget(QWidget *widget)
{
    replace(data_, widget);
}

void AsyncView::setErrorFormatter(std::function<QString(std::exception_ptr)> formatter)
{
    formatter_ = std::move(formatter);
}

void AsyncView::setOnRetry(std::function<void()> onRetry)
{
    onRetry_ = std::move(onRetry);
    retry_->setVisible(bool(onRetry_));
}

QString AsyncView::errorText() const
{
    return errorLabel_->text();
}

void AsyncView::showLoading()
{
    page_ = Page::Loading;
    reloading_ = false;
    reloadSpinner_->hide();
    stack_->setCurrentWidget(loading_);
}

void AsyncView::showError(const QString &text)
{
    page_ = Page::Error;
    reloading_ = false;
    reloadSpinner_->hide();
    errorLabel_->setText(text);
    stack_->setCurrentWidget(error_);
}

void AsyncView::showEmpty()
{
    page_ = Page::Empty;
    reloading_ = false;
    reloadSpinner_->hide();
    stack_->setCurrentWidget(empty_);
}

void AsyncView::showData(bool reloading)
{
    page_ = Page::Data;
    reloading_ = reloading;
    stack_->setCurrentWidget(data_);
    // With a view 400 wide and a spinner 20 wide, x is 368, which leaves 12 at the right.
    reloadSpinner_->move(width() - reloadSpinner_->width() - 12, 12);
    reloadSpinner_->setVisible(reloading);
    // The stack raises the page it shows above its siblings, so the spinner must be raised after
    // that.
    reloadSpinner_->raise();
}

void AsyncView::retext()
{
    // Without a host the button text stays as it is; changeEvent tries again on a new parent.
    if (auto *host = WindowHost::of(this))
        setButtonText(retry_, host->texts().retry);
}

void AsyncView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::LanguageChange)
        retext();
}

} // namespace zumbel::platform::ui

#include "moc_async_view.cpp"
