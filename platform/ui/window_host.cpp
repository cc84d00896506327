#include "platform/ui/window_host.h"

#include "platform/ui/message_bar.h"
#include "platform/ui/modal_entry.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>

namespace zumbel::platform::ui {

namespace {
QList<QPointer<WindowHost>> &allHosts()
{
    static QList<QPointer<WindowHost>> hosts;
    return hosts;
}

// While a host re-texts its widgets it tells each of them itself, through a
// guarded pointer. Qt would also pass the change on from every widget to its
// children, over a plain copy of the child list: a child whose handling
// deletes a later sibling would leave that copy pointing at freed memory. So
// that passing-on is held back for the widgets of the hosts in the walk.
class LanguageWalk final : public QObject {
public:
    static LanguageWalk &instance()
    {
        static LanguageWalk walk;
        return walk;
    }

    // widgets: those the host will tell. They stay held back even if a
    // handler takes them out of the host meanwhile.
    void begin(WindowHost *host, const QList<QPointer<QWidget>> &widgets)
    {
        if (walks_.isEmpty())
            QCoreApplication::instance()->installEventFilter(this);
        Walk walk{host, {}};
        for (const auto &w : widgets)
            walk.widgets.insert(w.data());
        walks_.append(walk);
    }
    void end(WindowHost *host)
    {
        const auto ended = std::find_if(walks_.begin(), walks_.end(), [host](const Walk &w) { return w.host == host; });
        if (ended != walks_.end())
            walks_.erase(ended);
        walks_.removeIf([](const Walk &w) { return w.host.isNull(); });
        if (walks_.isEmpty())
            QCoreApplication::instance()->removeEventFilter(this);
    }
    void send(QWidget *widget)
    {
        QObject *outer = std::exchange(receiver_, widget);
        const auto restore = qScopeGuard([this, outer] { receiver_ = outer; });
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(widget, &change);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::LanguageChange || watched == receiver_ || !watched->isWidgetType())
            return false;
        for (const Walk &walk : std::as_const(walks_))
            if (walk.widgets.contains(watched))
                return true;
        // Up the parents past window boundaries: a menu, a popup or a tool
        // window of a host's widget is the host's too (isAncestorOf stops there).
        for (const QWidget *w = static_cast<const QWidget *>(watched); w; w = w->parentWidget())
            for (const Walk &walk : std::as_const(walks_))
                if (walk.host == w)
                    return true;
        return false;
    }

private:
    struct Walk {
        QPointer<WindowHost> host;
        QSet<const QObject *> widgets;
    };
    QList<Walk> walks_;
    QObject *receiver_ = nullptr;
};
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
    // Widgets that label themselves from the texts re-label on LanguageChange,
    // each once. A widget's handling may delete others (a screen rebuilding its
    // rows): those left behind in the list are skipped, and widgets made
    // meanwhile were made with the new texts.
    QList<QPointer<QWidget>> widgets;
    for (QWidget *w : findChildren<QWidget *>())
        widgets.append(w);
    auto &walk = LanguageWalk::instance();
    const QPointer<WindowHost> self(this);
    walk.begin(this, widgets);
    // Taken out again however the walk ends: a handler that throws must not
    // leave the filter holding back every later change.
    const auto ended = qScopeGuard([&walk, self] { walk.end(self); });
    for (const auto &w : std::as_const(widgets))
        if (w && self)
            walk.send(w);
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
