/*
 * Lets the user edit a copy of the school row and writes the result through the school repository.
 * The constructor puts the row's values into the fields once, and render() touches only labels,
 * placeholders and styles, so a redraw never overwrites typed text. save() takes its data from
 * changes(), which also decides whether the name is valid. Success closes the sheet with true; a
 * failure shows an error bar and leaves the sheet open with the input intact.
 */
#include "app/features/admin/school_edit_sheet.h"

#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/staff_labels.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_entry.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

namespace {

// Text of spaces alone counts as empty: "  " becomes null, while " 12 " becomes "12".
QJsonValue trimmedOrNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

} // namespace

SchoolEditSheet::SchoolEditSheet(ProviderContainer &container, QJsonObject school, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })), school_(std::move(school)),
      scaffold_(this, {.scrolls = false, .titleStyle = {}, .spacing = 10})
{
    setObjectName(QStringLiteral("schoolEditSheet"));
    QVBoxLayout *column = scaffold_.column();
    title_ = scaffold_.title();
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 2);
    title_->setFont(bold);
    // A key that yields no text starts as an empty field.
    const auto text = [this](const char *key) {
        return rowText(school_, QString::fromLatin1(key)).value_or(QString());
    };
    name_ = new QLineEdit(text("name"), this);
    name_->setObjectName(QStringLiteral("schoolEditName"));
    column->addWidget(name_);
    required_ = new platform::ui::TextLabel(this);
    required_->setObjectName(QStringLiteral("schoolEditRequired"));
    column->addWidget(required_);
    address_ = new QPlainTextEdit(text("address"), this);
    address_->setObjectName(QStringLiteral("schoolEditAddress"));
    address_->setFixedHeight(64);
    column->addWidget(address_);
    auto *contact = new QHBoxLayout();
    phone_ = new QLineEdit(text("phone"), this);
    phone_->setObjectName(QStringLiteral("schoolEditPhone"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    contact->addWidget(phone_);
    email_ = new QLineEdit(text("email"), this);
    email_->setObjectName(QStringLiteral("schoolEditEmail"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    contact->addWidget(email_);
    column->addLayout(contact);
    // The task save() returns can be dropped: a QCoro task starts at once and runs on without its
    // handle.
    scaffold_.addSubmit(
        QStringLiteral("schoolEditSave"), saving_, [this] { save(); }, 0);
    // The first render also sets up the watch on the translations; later changes to them come back
    // through the watcher's callback.
    render();
}

// Holds all four keys, edited or not, so the write replaces the whole set. The name is tested
// after trimming, so spaces alone are refused.
std::optional<QJsonObject> SchoolEditSheet::changes() const
{
    const QString name = name_->text().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("address"), trimmedOrNull(address_->toPlainText())},
                       {QStringLiteral("phone"), trimmedOrNull(phone_->text())},
                       {QStringLiteral("email"), trimmedOrNull(email_->text())}};
}

QCoro::Task<void> SchoolEditSheet::save()
{
    // Checked before the action starts, so a blank name never reaches the repository or the saving
    // flag.
    const std::optional<QJsonObject> sent = changes();
    // Set in both directions: a save with a valid name also takes back the mark left by an earlier
    // blank one.
    showRequired_ = !sent;
    if (!sent) {
        render();
        co_return;
    }
    platform::ui::WidgetAction action(this, *container_, saving_);
    if (!action.started())
        co_return;
    const auto texts = container_->read(appLocalizationsProvider);
    try {
        auto updating = container_->read(schoolRepositoryProvider)
                            ->updateSchool(school_.value(QStringLiteral("id")).toString(), *sent);
        co_await std::move(updating);
    } catch (...) {
        // The sheet may be gone after the await, so it is reached only through forWidget(). The
        // exception is captured here, while its handler is still running.
        action.forWidget([&texts, failure = std::current_exception()](SchoolEditSheet &sheet) {
            showErrorBar(&sheet, *texts, failure);
        });
        co_return;
    }
    // The true tells whoever opened the sheet that the school was written. Outside a modal entry
    // there is nothing to close.
    action.forWidget([](SchoolEditSheet &sheet) {
        if (auto *entry = platform::ui::ModalEntry::enclosing(&sheet))
            entry->closeWith(true);
    });
}

void SchoolEditSheet::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const ZumbelAdaptiveColors colors = themeColors(this);
    title_->setText(t("schoolEditTitle"));
    name_->setPlaceholderText(t("schoolNameField"));
    address_->setPlaceholderText(t("schoolAddressField"));
    phone_->setPlaceholderText(t("schoolPhoneField"));
    email_->setPlaceholderText(t("schoolEmailField"));
    // Filled in two steps: this arg() replaces %1 with the background and leaves %2, the border
    // colour, for each field below.
    const QString field = QStringLiteral("background: %1; border-radius: 10px; padding: 8px; border: 1.5px solid %2;")
                              .arg(colors.inputFill.name());
    // Without the mark the border is transparent, not absent, so the field keeps its size when it
    // turns red.
    restyle(name_,
            QStringLiteral("QLineEdit { %1 } QLineEdit:focus { border-color: #9DC49C; }")
                .arg(field.arg(showRequired_ ? QStringLiteral("#E79A9A") : QStringLiteral("transparent"))));
    for (QWidget *other : {static_cast<QWidget *>(phone_), static_cast<QWidget *>(email_)})
        restyle(other,
                QStringLiteral("QLineEdit { %1 } QLineEdit:focus { border-color: #9DC49C; }")
                    .arg(field.arg(QStringLiteral("transparent"))));
    restyle(address_, QStringLiteral("QPlainTextEdit { %1 }").arg(field.arg(QStringLiteral("transparent"))));
    required_->setText(t("schoolRequired"));
    required_->setStyleSheet(QStringLiteral("color: #E79A9A; font-size: 11px;"));
    required_->setVisible(showRequired_);
    scaffold_.renderSubmit(t("staffSaveChanges"));
}

} // namespace zumbel

#include "moc_school_edit_sheet.cpp"
