/*
 * Builds a searchable list of a class's children in a sheet and hands the id of the clicked one to
 * whoever awaits pick(). pick() makes the widget, shows it and waits; the constructor lays out the
 * title and search field, and render() fills the list below them from the class's children
 * provider. render() runs again after each change of the search text and when the watcher calls
 * it, building the rows anew. A clicked row closes the sheet with its id, which ends the wait in
 * pick().
 */
#include "app/features/weekly_content/child_of_the_week_picker.h"

#include "app/core/widgets/sheet_scaffold.h"
#include "app/features/children/children_providers.h"
#include "app/l10n/app_localizations.h"
#include "platform/core/errors.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/search_field.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

// The title, search field and column must be set before the render() at the end, which writes to
// the first two and inserts into the third.
ChildOfTheWeekPicker::ChildOfTheWeekPicker(platform::state::ProviderContainer &container, QString classId,
                                           std::optional<QString> selectedId, QWidget *parent)
    : QWidget(parent), watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      classId_(std::move(classId)), selectedId_(std::move(selectedId)), search_(new platform::ui::SearchField(this))
{
    setObjectName(QStringLiteral("childPickerSheet"));
    SheetScaffold scaffold(this,
                           {.title = SheetScaffoldOptions::Title::Above,
                            .titleStyle = {},
                            .frameMargins = QMargins(20, 4, 20, 16),
                            .frameSpacing = 12,
                            .margins = QMargins(0, 0, 0, 0),
                            .spacing = 4});
    title_ = scaffold.title();
    title_->setProperty("textRole", QStringLiteral("titleLarge"));
    search_->setObjectName(QStringLiteral("childPickerSearch"));
    scaffold.addAbove(search_);
    column_ = scaffold.column();
    connect(search_, &QLineEdit::textChanged, this, [this] { render(); });
    render();
}

QCoro::Task<std::optional<QString>> ChildOfTheWeekPicker::pick(platform::state::ProviderContainer &container,
                                                               platform::ui::WindowHost *host, QString classId,
                                                               std::optional<QString> selectedId)
{
    platform::ui::SheetOptions options;
    // The height is a share of the host's: in a host 800 pixels high the sheet opens at 520 and
    // ranges from 320 to 736.
    options.height = platform::ui::SheetOptions::Height::Fraction;
    options.initialFraction = 0.65;
    options.minFraction = 0.40;
    options.maxFraction = 0.92;
    // Made inside the host, whose window holds the texts and colours.
    auto *sheet = new ChildOfTheWeekPicker(container, std::move(classId), std::move(selectedId), host);
    auto showing = platform::ui::ModalSheet::show<QString>(host, sheet, options);
    std::optional<QString> chosen = co_await std::move(showing);
    co_return chosen;
}

// An empty query keeps every child. The query is not trimmed, so a lone space finds the names with
// a space in them. With the query "AN", the names "hanna", "Ben" and "Anna" give "Anna", "hanna":
// "ben" lacks "an", and A (65) sorts before h (104). Children of the same name keep their incoming
// order, as the sort is stable.
QList<Child> ChildOfTheWeekPicker::candidates(const QList<Child> &children, const QString &query)
{
    QList<Child> shown;
    const QString needle = query.toLower();
    for (const Child &child : children) {
        if (needle.isEmpty() || child.fullName().toLower().contains(needle))
            shown.append(child);
    }
    // QString's < compares UTF-16 code units.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const Child &a, const Child &b) { return a.fullName() < b.fullName(); });
    return shown;
}

void ChildOfTheWeekPicker::render()
{
    const auto texts = AppLocalizations::of(this);
    const KitColors colors = KitColors::of(this);
    const KitColors adaptive = KitColors::of(this);
    title_->setText(texts->text(QStringLiteral("weeklyChildOfTheWeek")));
    search_->setPlaceholderText(texts->text(QStringLiteral("weeklySearchChildren")));

    // The old rows go with their parent widget; on the first run rows_ is null and delete does
    // nothing. The search field lies outside rows_, so typing keeps its focus and cursor through
    // the rebuild.
    delete rows_;
    rows_ = new QWidget(this);
    auto *rows = new QVBoxLayout(rows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    column_->insertWidget(0, rows_);

    const auto state = watcher_->watch(classChildrenProvider(classId_));
    const auto centred = [&](QWidget *widget) { rows->addWidget(widget, 0, Qt::AlignHCenter); };
    // Tested first, so an error is shown even if the state also holds an older value.
    if (state.hasError()) {
        auto *failure = new platform::ui::TextLabel(platform::core::errorText(state.error()), rows_);
        failure->setObjectName(QStringLiteral("childPickerError"));
        failure->setWordWrap(true);
        centred(failure);
        return;
    }
    // An older value is not listed while a reload runs. Text typed meanwhile still counts, as the
    // next render() reads it from the field.
    if (!state.valueOrNull() || state.isLoading()) {
        centred(new platform::ui::Spinner(rows_));
        return;
    }
    const QString query = search_->text();
    const QList<Child> shown = candidates(*state.valueOrNull(), query);
    // A class without children leaves the list blank; the message needs a search text.
    if (shown.isEmpty()) {
        if (!query.isEmpty()) {
            auto *none = new platform::ui::TextLabel(texts->text(QStringLiteral("weeklyNoResults")), rows_);
            none->setObjectName(QStringLiteral("childPickerNoResults"));
            none->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(adaptive.textSecondary.name()));
            centred(none);
        }
        return;
    }
    for (const Child &child : shown) {
        // When selectedId_ is none it equals no id, so no row is highlighted.
        const bool selected = child.id() == selectedId_;
        auto *row = new QPushButton(rows_);
        row->setObjectName(QStringLiteral("childPickerRow"));
        row->setProperty("childId", child.id());
        row->setMinimumHeight(56);
        // HexArgb keeps the alpha in the colour's text; a plain name() would drop it and paint the
        // brand colour solid. The QPushButton selectors keep the style off the labels inside the
        // row.
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 12px; "
                                          "background: %1; } QPushButton:hover { background: %2; }")
                               .arg(selected ? platform::ui::withOpacity(colors.brand, 0.12).name(QColor::HexArgb)
                                             : QStringLiteral("transparent"),
                                    platform::ui::withOpacity(colors.brand, 0.08).name(QColor::HexArgb)));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 12, 6);
        line->setSpacing(12);
        line->addWidget(
            new ZumbelAvatar(child.photoUrl(), child.initials(), 20, false, std::nullopt, std::nullopt, {}, row));
        auto *name = new platform::ui::TextLabel(child.fullName(), row);
        name->setObjectName(QStringLiteral("childPickerName"));
        // Transparent, so that the row's highlight and hover colour show behind the name.
        name->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: %1; color: %2; background: transparent;")
                                .arg(selected ? 700 : 500)
                                .arg(adaptive.textPrimary.name()));
        line->addWidget(name, 1);
        if (selected) {
            auto *check = new platform::ui::TextLabel(row);
            check->setPixmap(KitIcons::pixmap(QStringLiteral("check_circle"), 20, colors.brand, devicePixelRatioF()));
            line->addWidget(check);
        }
        // A copy for the handler: child refers into shown, which is gone once render() returns.
        const QString id = child.id();
        connect(row, &QPushButton::clicked, this, [this, id] { SheetScaffold::closeWith(this, id); });
        rows->addWidget(row);
    }
}

} // namespace zumbel

#include "moc_child_of_the_week_picker.cpp"
