#include "platform/ui/window_host.h"

#include "platform/ui/message_bar.h"
#include "platform/ui/modal_entry.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>

namespace zumbel::platform::ui {

namespace {
QList<QPointer<WindowHost>> &allHosts()
{
    static QList<QPointer<WindowHost>> hosts;
    return hosts;
}
} // namespace

WindowHost::WindowHost(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("windowHost"));
    // Paints the theme's page background behind every screen.
    setAttribute(Qt::WA_StyledBackground, true);
    allHosts().append(this);
}

WindowHost::~WindowHost()
{
    // Open sheets and dialogs go first: they detach themselves from modals_,
    // which must still exist, and their awaiters complete with none.
    const auto open = modals_;
    for (const auto &modal : open)
        delete modal.data();
    allHosts().removeAll(this);
    allHosts().removeAll(nullptr);
}

WindowHost *WindowHost::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *host = qobject_cast<WindowHost *>(const_cast<QWidget *>(w)))
            return host;
    for (const auto &host : allHosts())
        if (host)
            return host;
    return nullptr;
}

void WindowHost::setContent(QWidget *content)
{
    if (content_ == content)
        return;
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->lower();
        content_->show();
    }
    layoutChildren();
}

QList<ModalEntry *> WindowHost::modals() const
{
    QList<ModalEntry *> list;
    for (const auto &m : modals_)
        if (m)
            list.append(m);
    return list;
}

ModalEntry *WindowHost::topModal() const
{
    const auto list = modals();
    return list.isEmpty() ? nullptr : list.last();
}

void WindowHost::dismissAllModals()
{
    auto list = modals();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        (*it)->dismiss();
}

MessageBar *WindowHost::showMessage(MessageBarRequest request)
{
    hideMessage();
    message_ = new MessageBar(this, std::move(request));
    layoutChildren();
    message_->show();
    raiseMessage();
    return message_;
}

MessageBar *WindowHost::currentMessage() const
{
    return message_;
}

void WindowHost::hideMessage()
{
    if (message_) {
        message_->hide();
        message_->deleteLater();
        message_ = nullptr;
    }
}

void WindowHost::setTexts(const KitTexts &texts)
{
    if (texts_ == texts)
        return;
    texts_ = texts;
    emit textsChanged();
    // Widgets that label themselves from the texts re-label on LanguageChange.
    const auto widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &change);
    }
}

void WindowHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

bool WindowHost::event(QEvent *event)
{
    // A bar re-measures itself when the theme changes fonts.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        layoutChildren();
    return QWidget::event(event);
}

void WindowHost::attach(ModalEntry *entry)
{
    modals_.removeAll(nullptr);
    modals_.append(entry);
    entry->setGeometry(rect());
    entry->show();
    entry->raise();
    raiseMessage();
    emit modalsChanged();
}

void WindowHost::detach(ModalEntry *entry)
{
    modals_.removeAll(entry);
    modals_.removeAll(nullptr);
    emit modalsChanged();
}

void WindowHost::layoutChildren()
{
    if (content_)
        content_->setGeometry(rect());
    for (const auto &m : modals_)
        if (m)
            m->setGeometry(rect());
    if (message_)
        message_->placeIn(rect());
}

void WindowHost::raiseMessage()
{
    if (message_)
        message_->raise();
}

} // namespace zumbel::platform::ui

#include "moc_window_host.cpp"
