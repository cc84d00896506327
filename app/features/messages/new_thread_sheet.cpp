/*
 * Collects an optional child, a subject and a message, and creates a thread from them. The chosen
 * child lives in child_; picking or clearing it goes through render(), which sets the texts and
 * leaves the colours and icons to restyleChildBox(). send() checks the input, creates the thread
 * through the repository, puts it into the thread list, closes the sheet and opens the thread's
 * route. Both pickChild() and send() are coroutines during which the sheet may disappear, so after
 * an await they reach it only through a guard.
 */
#include "app/features/messages/new_thread_sheet.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/messages/message_child_picker_sheet.h"
#include "app/features/messages/message_providers.h"
#include "app/features/messages/message_styles.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_adaptive_colors.h"
#include "shared/zumbel_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using message_styles::css;

using namespace platform::state;
using platform::ui::KitIcons;

namespace {

// Bold 13-point label in the secondary colour above each field.
QLabel *fieldLabel(QWidget *parent, const QString &name)
{
    // Only the name is set here; font and colour come from restyleChildBox(), which runs again
    // when the theme changes.
    auto *label = new platform::ui::TextLabel(parent);
    label->setObjectName(name);
    return label;
}

} // namespace

NewThreadSheet::NewThreadSheet(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container), watcher_(new ProviderWatcher(container, this, [this] { render(); })),
      scaffold_(this,
                {.title = SheetScaffoldOptions::Title::Header,
                 .titleName = QStringLiteral("newThreadTitle"),
                 .titleStyle = QStringLiteral("font-size: 18px; font-weight: 700;"),
                 .margins = QMargins(20, 16, 20, 20),
                 .spacing = 8})
{
    setObjectName(QStringLiteral("newThreadSheet"));
    title_ = scaffold_.title();
    // The submit button and the action in send() share sending_.
    scaffold_.addSubmit(QStringLiteral("newThreadSend"), sending_, [this] { send(); });
    QWidget *form = scaffold_.form();
    QVBoxLayout *fields = scaffold_.column();

    childLabel_ = fieldLabel(form, QStringLiteral("newThreadChildLabel"));
    fields->addWidget(childLabel_);
    childBox_ = new QFrame(form);
    childBox_->setObjectName(QStringLiteral("newThreadChildBox"));
    childBox_->setCursor(Qt::PointingHandCursor);
    // A QFrame has no clicked signal, so eventFilter() turns a mouse release on the box into a
    // tap. The clear button handles its own clicks, so clearing does not open the picker as well.
    childBox_->installEventFilter(this);
    auto *box = new QHBoxLayout(childBox_);
    box->setContentsMargins(14, 12, 10, 12);
    box->setSpacing(10);
    childIcon_ = new platform::ui::TextLabel(childBox_);
    childText_ = new platform::ui::TextLabel(childBox_);
    childText_->setObjectName(QStringLiteral("newThreadChildText"));
    childSearchIcon_ = new platform::ui::TextLabel(childBox_);
    clearChild_ = new QToolButton(childBox_);
    clearChild_->setObjectName(QStringLiteral("newThreadClearChild"));
    clearChild_->setCursor(Qt::PointingHandCursor);
    box->addWidget(childIcon_);
    box->addWidget(childText_, 1);
    box->addWidget(childSearchIcon_);
    box->addWidget(clearChild_);
    fields->addWidget(childBox_);
    fields->addSpacing(12);

    subjectLabel_ = fieldLabel(form, QStringLiteral("newThreadSubjectLabel"));
    fields->addWidget(subjectLabel_);
    subject_ = new QLineEdit(form);
    subject_->setObjectName(QStringLiteral("newThreadSubject"));
    fields->addWidget(subject_);
    fields->addSpacing(12);

    messageLabel_ = fieldLabel(form, QStringLiteral("newThreadMessageLabel"));
    fields->addWidget(messageLabel_);
    message_ = new platform::ui::AutoGrowTextEdit(form, 3, 6);
    message_->setObjectName(QStringLiteral("newThreadMessage"));
    fields->addWidget(message_);
    // Without a child, render() brings back the prompt text and the search icon.
    connect(clearChild_, &QToolButton::clicked, this, [this] {
        child_.reset();
        render();
    });
    render();
}

// Runs on construction, when a watched provider changes, and after child_ changes. For the two
// input fields it sets only the placeholders, so what has been typed survives a change of language
// or a reload of the children.
void NewThreadSheet::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    // Watched from the start, so the list is there by the time the box is tapped.
    watcher_->watch(visibleChildrenProvider);
    title_->setText(texts->text(QStringLiteral("messagesNewMessage")));
    scaffold_.renderSubmit(texts->text(QStringLiteral("messagesSend")));
    childLabel_->setText(texts->text(QStringLiteral("messagesRelatedChild")));
    subjectLabel_->setText(texts->text(QStringLiteral("messagesSubject")));
    subject_->setPlaceholderText(texts->text(QStringLiteral("messagesSubjectHint")));
    messageLabel_->setText(texts->text(QStringLiteral("messagesMessage")));
    message_->setPlaceholderText(texts->text(QStringLiteral("messagesMessageHint")));
    childText_->setText(child_ ? child_->fullName() : texts->text(QStringLiteral("messagesTapToSelectChild")));
    restyleChildBox();
}

// Derives everything that depends on the theme or on whether a child is chosen. With a child, the
// box gets a 1.5 pixel half-transparent brand border and strong text; without one, a 1 pixel
// neutral border and hint-coloured text.
void NewThreadSheet::restyleChildBox()
{
    const auto colors = platform::ui::KitColors::of(this);
    const QColor brand = ZumbelTheme::brandGreen();
    for (QLabel *label : {childLabel_, subjectLabel_, messageLabel_})
        label->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; "
                                            "letter-spacing: 0.3px; color: %1;")
                                 .arg(css(colors.textSecondary)));
    QColor border = colors.border;
    qreal width = 1;
    if (child_) {
        border = brand;
        border.setAlphaF(0.5);
        width = 1.5;
    }
    // The selector names the box because QLabel is a QFrame too: a plain QFrame rule would draw
    // the border around the labels inside it as well.
    childBox_->setStyleSheet(QStringLiteral("QFrame#newThreadChildBox { background-color: %1; border: "
                                            "%2px solid %3; "
                                            "border-radius: 12px; }")
                                 .arg(css(colors.inputFill))
                                 .arg(width)
                                 .arg(css(border)));
    childIcon_->setPixmap(
        KitIcons::pixmap(QStringLiteral("child_care"), 20, colors.textSecondary, devicePixelRatioF()));
    childText_->setStyleSheet(
        child_ ? QStringLiteral("font-size: 14px; font-weight: 600; color: %1;").arg(css(colors.textPrimary))
               : QStringLiteral("font-size: 14px; font-weight: 400; color: %1;").arg(css(colors.textHint)));
    childSearchIcon_->setPixmap(KitIcons::pixmap(QStringLiteral("search"), 20, colors.textHint, devicePixelRatioF()));
    // Search icon and clear button take turns: exactly one of them is shown, depending on child_.
    childSearchIcon_->setVisible(!child_);
    clearChild_->setIcon(KitIcons::icon(QStringLiteral("close"), 18, colors.textSecondary));
    clearChild_->setVisible(child_.has_value());
}

bool NewThreadSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == childBox_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        pickChild();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void NewThreadSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // restyleChildBox() sets style sheets on the child widgets only. Setting one on the sheet
    // itself would send another StyleChange here and start an endless loop.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        restyleChildBox();
}

QCoro::Task<void> NewThreadSheet::pickChild()
{
    // Until the list has arrived (or when it failed) a tap does nothing.
    const auto children = container_->read(visibleChildrenProvider);
    if (children.form() != AsyncValue<QList<Child>>::Form::Data)
        co_return;
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    options.initialFraction = 0.75;
    options.minFraction = 0.4;
    options.maxFraction = 0.75;
    // The sheet may be destroyed while the picker is open, so self is tested before any member is
    // touched.
    QPointer<NewThreadSheet> self(this);
    const std::optional<Child> picked = co_await platform::ui::ModalSheet::show<Child>(
        host, new MessageChildPickerSheet(children.value()), options);
    // Closing the picker without a choice gives no value, and a child chosen earlier is kept.
    if (!self || !picked)
        co_return;
    child_ = picked;
    render();
}

QCoro::Task<void> NewThreadSheet::send()
{
    const QString subject = subject_->text().trimmed();
    const QString body = message_->toPlainText().trimmed();
    const auto texts = AppLocalizations::of(this);
    // The texts are already trimmed, so a subject of only spaces counts as empty, while "  Trip "
    // is sent as "Trip". The child is not checked, as a thread may go without one. This comes
    // before the action, so an incomplete form never starts one.
    if (subject.isEmpty() || body.isEmpty()) {
        if (auto *host = platform::ui::WindowHost::of(this))
            host->showMessage({texts->text(QStringLiteral("messagesRequiredFields"))});
        co_return;
    }
    platform::ui::WidgetAction action(this, *container_, sending_);
    // If the action does not start, the method ends here and no request is made.
    if (!action.started())
        co_return;
    // All that the request needs is copied into locals before the first await. From there on the
    // members may be gone, and the sheet is reached only through action.forWidget().
    const std::optional<QString> childId = child_ ? std::optional(child_->id()) : std::nullopt;
    auto repository = container_->read(messageRepositoryProvider);
    // Nothing in these methods changes createId_, so a second try from the same sheet after a
    // failure carries the same id.
    const QString createId = createId_;
    try {
        auto reading = container_->future(currentUserProvider);
        const std::optional<AppUser> user = co_await std::move(reading);
        // Without a user or a role the sheet stays open and nothing is created. The check has to
        // come first because schoolId() is dereferenced below.
        if (!user || !user->hasRole())
            co_return;
        auto creating = repository->createThread(body, childId, *user->schoolId(), user->id(), subject, createId);
        const MessageThread thread = co_await std::move(creating);
        // Updating the list needs only the container, not the sheet. addThread() changes a loaded
        // list only and drops an entry with the same id, so the thread is not listed twice.
        action.forData(
            [&thread](ProviderContainer &container) { messageThreadsProvider.notifier(container)->addThread(thread); });
        action.forWidget([&thread](NewThreadSheet &sheet) {
            // The router is fetched before the sheet is closed, because closing may end the
            // sheet's life. After closeWith() only the router and the thread are used.
            const auto router = sheet.container_->read(routerProvider);
            if (auto *entry = platform::ui::ModalEntry::enclosing(&sheet))
                entry->closeWith(true);
            // A thread that has just been created is passed on as open, without asking the
            // backend.
            const QVariantMap extra{{QStringLiteral("subject"), thread.subject()}, {QStringLiteral("isClosed"), false}};
            router->push(QStringLiteral("/messages/thread/") + thread.id(), QVariant(extra));
        });
    } catch (...) {
        // The exception is captured while the handler is still active, so the callback can turn it
        // into text. The sheet is not closed on this path, so the input stays for another try.
        action.forWidget([&texts, failure = std::current_exception()](NewThreadSheet &sheet) {
            if (auto *host = platform::ui::WindowHost::of(&sheet))
                host->showMessage(
                    {createOutcomeMessage(*texts, failure, texts->text(QStringLiteral("messagesSend")))
                         .value_or(texts->text(QStringLiteral("messagesErrorPrefix")) + failureText(*texts, failure))});
        });
    }
}

} // namespace zumbel

#include "moc_new_thread_sheet.cpp"
