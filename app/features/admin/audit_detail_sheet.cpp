/*
 * Lays out one audit row for reading in a modal sheet. The constructor does the work in one pass:
 * a header with action, table and time, a line naming the user, a divider, then a body chosen by
 * the action. An UPDATE lists the differences found by audit::computeChanges(), while other
 * actions list the fields of a single record through audit::dataRows(). show() builds the widget
 * and hands it to ModalSheet. Row, texts and colours are read during construction and not kept, so
 * this class has no way to refresh an open sheet.
 */
#include "app/features/admin/audit_detail_sheet.h"

#include "app/core/widgets/sheet_scaffold.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/audit_format.h"
#include "app/features/admin/staff_labels.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/text_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;

namespace {

QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new platform::ui::TextLabel(text, parent);
    label->setObjectName(QStringLiteral("auditSheetSection"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

AuditDetailSheet::AuditDetailSheet(const QJsonObject &row, const AppLocalizations &texts, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("auditDetailSheet"));
    // Taken from the parent, which is the window host when the sheet comes from show().
    const ZumbelAdaptiveColors colors = themeColors(parent);
    // Stays an optional: comparing an empty one with a string gives false, so a row without an
    // action has an empty badge and shows its new data below.
    const std::optional<QString> action = rowText(row, QStringLiteral("action"));
    const QColor tone = audit::actionColor(action);
    SheetScaffold scaffold(this, {.title = SheetScaffoldOptions::Title::None, .spacing = 8});
    QWidget *content = scaffold.form();
    QVBoxLayout *column = scaffold.column();

    auto *head = new QHBoxLayout();
    auto *icon = new platform::ui::TextLabel(content);
    icon->setPixmap(KitIcons::pixmap(audit::actionIcon(action), 22, tone));
    head->addWidget(icon);
    auto *badge = new platform::ui::TextLabel(action.value_or(QString()), content);
    badge->setObjectName(QStringLiteral("auditSheetAction"));
    // One tone serves twice: darkened for the letters and at 15 % opacity behind them. For an
    // INSERT the tone is (184, 224, 200), so the background becomes rgba(184,224,200,0.15).
    badge->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,0.15); border-radius: 6px; "
                                        "padding: 2px 8px; font-weight: 700;")
                             .arg(tone.darker(140).name())
                             .arg(tone.red())
                             .arg(tone.green())
                             .arg(tone.blue()));
    head->addWidget(badge);
    auto *table = new platform::ui::TextLabel(audit::tableLabel(rowText(row, QStringLiteral("table_name"))), content);
    table->setObjectName(QStringLiteral("auditSheetTable"));
    QFont bold = table->font();
    bold.setBold(true);
    table->setFont(bold);
    // The stretch factor gives the table name the spare width, which pushes the time to the right
    // edge.
    head->addWidget(table, 1);
    // Without a time no label is made; a time that cannot be parsed still gets one, with empty
    // text.
    if (const auto created = rowText(row, QStringLiteral("created_at"))) {
        auto *when = new platform::ui::TextLabel(audit::formatDate(*created), content);
        when->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
        head->addWidget(when);
    }
    column->addLayout(head);
    auto *who = new QHBoxLayout();
    auto *person = new platform::ui::TextLabel(content);
    person->setPixmap(KitIcons::pixmap(QStringLiteral("person_outline"), 18, colors.textSecondary));
    who->addWidget(person);
    who->addWidget(
        new platform::ui::TextLabel(
            rowText(row, QStringLiteral("user_email")).value_or(texts.text(QStringLiteral("auditSystem"))), content),
        1);
    column->addLayout(who);
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    // Either side is none when its key is absent or holds something other than an object; both
    // branches below cope with that.
    const auto newData = audit::side(row, QStringLiteral("new_data"));
    const auto oldData = audit::side(row, QStringLiteral("old_data"));
    if (action == QStringLiteral("UPDATE")) {
        const QList<audit::FieldChange> changes = audit::computeChanges(oldData, newData);
        // Also empty when one side is missing or when only ignored keys such as updated_at differ,
        // so the message covers those cases too.
        if (changes.isEmpty()) {
            auto *none = new platform::ui::TextLabel(texts.text(QStringLiteral("auditNoDifferences")), content);
            none->setObjectName(QStringLiteral("auditSheetNoDifferences"));
            column->addWidget(none);
        } else {
            column->addWidget(sectionLabel(texts.text(QStringLiteral("auditWhatChanged")), content));
            for (const audit::FieldChange &change : changes) {
                auto *line = new QWidget(content);
                line->setObjectName(QStringLiteral("auditChangedField"));
                auto *row_ = new QVBoxLayout(line);
                row_->setContentsMargins(0, 2, 0, 2);
                auto *name = new platform::ui::TextLabel(change.fieldLabel, line);
                name->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colors.textSecondary.name()));
                row_->addWidget(name);
                auto *values = new QLabel(line);
                values->setObjectName(QStringLiteral("auditChangedValues"));
                // Rich text is needed for the struck-out old value and the coloured new one, which
                // is why the values have to be escaped below.
                values->setTextFormat(Qt::RichText);
                values->setWordWrap(true);
                // Cutting comes before escaping, otherwise the cut could split an entity such as
                // "&amp;" and show its remains. A value of 60 characters becomes its first 47 and
                // "…". Both values go into a single arg() call, so a "%2" inside the old value is
                // left as text and not taken for the second placeholder.
                values->setText(
                    QStringLiteral("<s style='color:#E79A9A'>%1</s> &rarr; <span style='color:#6FA56E'>%2</span>")
                        .arg(audit::cut(change.oldValue, 50).toHtmlEscaped(),
                             audit::cut(change.newValue, 50).toHtmlEscaped()));
                row_->addWidget(values);
                column->addWidget(line);
            }
        }
    } else {
        // A deleted row is described by its old side; every other action that gets here reads the
        // new side.
        const std::optional<QJsonObject> record = action == QStringLiteral("DELETE") ? oldData : newData;
        if (record) {
            column->addWidget(
                sectionLabel(texts.text(action == QStringLiteral("INSERT") ? QStringLiteral("auditInsertedData")
                                                                           : QStringLiteral("auditDeletedData")),
                             content));
            // The pairs arrive ready to show: dataRows() has dropped ignored and null fields,
            // turned keys into labels and cut long values.
            for (const auto &[name, value] : audit::dataRows(*record)) {
                auto *line = new QWidget(content);
                line->setObjectName(QStringLiteral("auditDataField"));
                auto *row_ = new QHBoxLayout(line);
                row_->setContentsMargins(0, 2, 0, 2);
                auto *key = new platform::ui::TextLabel(name, line);
                // Every line is a widget with its own layout, so a fixed width is what lines the
                // values up in one column.
                key->setFixedWidth(120);
                key->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
                // Keeps the name beside the first line of a value that wraps.
                row_->addWidget(key, 0, Qt::AlignTop);
                auto *text = new platform::ui::TextLabel(value, line);
                text->setWordWrap(true);
                row_->addWidget(text, 1);
                column->addWidget(line);
            }
        }
    }
}

// A QCoro task starts running when called, so row and texts are read in full before the first
// suspension. They are references the caller may drop after that, so nothing behind the co_await
// may use them.
QCoro::Task<void> AuditDetailSheet::show(platform::ui::WindowHost *host, const QJsonObject &row,
                                         const AppLocalizations &texts)
{
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    options.initialFraction = 0.6;
    options.minFraction = 0.35;
    options.maxFraction = 0.92;
    auto *sheet = new AuditDetailSheet(row, texts, host);
    auto showing = platform::ui::ModalSheet::show<bool>(host, sheet, options);
    // Suspends until the sheet's task finishes; its bool result is dropped, as the sheet only
    // displays.
    co_await std::move(showing);
}

} // namespace zumbel

#include "moc_audit_detail_sheet.cpp"
