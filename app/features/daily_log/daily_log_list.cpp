#include "app/features/daily_log/daily_log_list.h"

#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/daily_log/child_log_editor.h"
#include "app/features/daily_log/daily_log_child_tile.h"
#include "app/features/daily_log/daily_log_palette.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/daily_log/view_only_log_sheet.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_empty_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitIcons;
using platform::ui::withOpacity;

DailyLogList::DailyLogList(ProviderContainer &container, QWidget *parent) : QWidget(parent), container_(&container)
{
    setObjectName(QStringLiteral("dailyLogList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    auto *content = new QWidget(pages_);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // The two bars under one sheet of their own, away from the tiles.
    auto *bars = new QWidget(content);
    bars->setObjectName(QStringLiteral("dailyLogBars"));
    auto *barsColumn = new QVBoxLayout(bars);
    barsColumn->setContentsMargins(0, 0, 0, 0);
    barsColumn->setSpacing(0);
    markAll_ = new QWidget(bars);
    markAll_->setObjectName(QStringLiteral("dailyLogMarkAllBar"));
    markAll_->setAttribute(Qt::WA_StyledBackground);
    auto *bar = new QHBoxLayout(markAll_);
    bar->setContentsMargins(14, 10, 10, 10);
    bar->setSpacing(10);
    auto *groupIcon = new platform::ui::TextLabel(markAll_);
    groupIcon->setObjectName(QStringLiteral("markAllIcon"));
    markAllHint_ = new platform::ui::TextLabel(markAll_);
    markAllHint_->setObjectName(QStringLiteral("dailyLogMarkAllHint"));
    markAllHint_->setWordWrap(true);
    allPresent_ = new QPushButton(markAll_);
    allPresent_->setObjectName(QStringLiteral("dailyLogAllPresent"));
    allPresent_->setCursor(Qt::PointingHandCursor);
    bar->addWidget(groupIcon);
    bar->addWidget(markAllHint_, 1);
    bar->addWidget(allPresent_);
    barsColumn->addWidget(markAll_);

    viewOnly_ = new QWidget(bars);
    viewOnly_->setObjectName(QStringLiteral("dailyLogViewOnlyBanner"));
    viewOnly_->setAttribute(Qt::WA_StyledBackground);
    auto *banner = new QHBoxLayout(viewOnly_);
    banner->setContentsMargins(14, 12, 14, 12);
    banner->setSpacing(10);
    auto *eye = new platform::ui::TextLabel(viewOnly_);
    eye->setObjectName(QStringLiteral("viewOnlyIcon"));
    viewOnlyText_ = new platform::ui::TextLabel(viewOnly_);
    viewOnlyText_->setObjectName(QStringLiteral("dailyLogViewOnlyText"));
    viewOnlyText_->setWordWrap(true);
    banner->addWidget(eye);
    banner->addWidget(viewOnlyText_, 1);
    barsColumn->addWidget(viewOnly_);
    column->addWidget(bars);

    tiles_ = new KeyedColumn(10, content);
    column->addWidget(tiles_);
    column->addStretch();
    pages_->addWidget(content);
    content_ = content;

    connect(allPresent_, &QPushButton::clicked, this, [this] { markAllPresent(); });
}

bool DailyLogList::acceptsTaps() const
{
    // Live, not as of the last update: a reconnection refresh empties the
    // notifier's list before the list is drawn again.
    return data_.loaded &&
        classDailyLogNotifierProvider.notifier(*container_)->hasLoaded(data_.classId, data_.date.date());
}

std::optional<DailyLog> DailyLogList::logFor(const QString &childId) const
{
    for (const DailyLog &log : data_.logs)
        if (log.childId() == childId)
            return log;
    return std::nullopt;
}

void DailyLogList::setData(Data next)
{
    data_ = std::move(next);
    // A neighbour held for another day must not open on this one.
    if (pendingEditor_ && (pendingEditor_->classId != data_.classId || pendingEditor_->day != data_.date.date()))
        pendingEditor_.reset();
    if (data_.children.isEmpty() && !empty_) {
        empty_ = new ZumbelEmptyState(QStringLiteral("groups"), QString(), QString(), std::nullopt, {}, pages_);
        empty_->setObjectName(QStringLiteral("dailyLogNoChildren"));
        pages_->addWidget(empty_);
    }
    restyle();
    if (data_.children.isEmpty()) {
        pages_->setCurrentWidget(empty_);
    } else {
        pages_->setCurrentWidget(content_);
        markAll_->setVisible(data_.isToday);
        viewOnly_->setVisible(!data_.isToday);
        QStringList keys;
        for (const Child &child : data_.children)
            keys << child.id();
        tiles_->setRows(
            keys,
            [this](const QString &id, QWidget *parent) -> QWidget * {
                auto *tile = new DailyLogChildTile(parent);
                tile->setObjectName(QStringLiteral("dailyLogTile_") + id);
                connect(tile, &DailyLogChildTile::clicked, this, [this, id] { tap(id); });
                return tile;
            },
            [this](QWidget *row, const QString &id, int index) {
                static_cast<DailyLogChildTile *>(row)->setChild(data_.children[index], logFor(id));
            });
    }

    // The deep link waits for the shown day's logs; a child id with any other
    // day than today is ignored.
    if (!deepLinkHandled_ && data_.isToday && data_.childId && !data_.children.isEmpty() && data_.loaded) {
        deepLinkHandled_ = true;
        const auto it = std::find_if(data_.children.begin(), data_.children.end(),
                                     [&](const Child &child) { return child.id() == *data_.childId; });
        openWhenLoaded(it != data_.children.end() ? it->id() : data_.children.first().id());
    }
    // A previous or next child asked for while the day was still loading.
    if (pendingEditor_ && data_.loaded)
        openWhenLoaded(std::exchange(pendingEditor_, std::nullopt)->childId);
}

void DailyLogList::tap(const QString &childId)
{
    if (!acceptsTaps())
        return;
    if (data_.isToday) {
        openEditor(childId);
        return;
    }
    const auto child = std::find_if(data_.children.begin(), data_.children.end(),
                                    [&](const Child &c) { return c.id() == childId; });
    const auto log = logFor(childId);
    auto *host = platform::ui::WindowHost::of(this);
    if (child != data_.children.end() && log && host)
        ViewOnlyLogSheet::open(host, *child, *log, data_.date);
}

// After the current frame, and only while the list is still shown and loaded.
void DailyLogList::openWhenLoaded(const QString &childId)
{
    const PendingEditor asked{childId, data_.classId, data_.date.date()};
    QTimer::singleShot(0, this, [this, asked] {
        if (!isVisible() || asked.classId != data_.classId || asked.day != data_.date.date())
            return;
        if (acceptsTaps())
            openEditor(asked.childId);
        else
            pendingEditor_ = asked;
    });
}

void DailyLogList::openEditor(const QString &childId)
{
    auto *host = platform::ui::WindowHost::of(this);
    const auto &children = data_.children;
    const auto it = std::find_if(children.begin(), children.end(), [&](const Child &c) { return c.id() == childId; });
    // Only today's log can be edited, however the editor was asked for.
    if (!host || it == children.end() || !data_.isToday)
        return;
    const int index = int(it - children.begin());
    QPointer<DailyLogList> self(this);
    // The neighbour's log is looked up when the action runs: a log saved a
    // moment before is the one its editor gets.
    const auto neighbour = [self](const QString &id) -> std::function<void()> {
        return [self, id] {
            if (self)
                self->openWhenLoaded(id);
        };
    };
    ChildLogEditor::Params params;
    params.child = *it;
    params.log = logFor(childId);
    params.classId = data_.classId;
    params.date = data_.date;
    if (index > 0)
        params.onPrev = neighbour(children[index - 1].id());
    if (index < children.size() - 1)
        params.onNext = neighbour(children[index + 1].id());
    params.position = index + 1;
    params.count = int(children.size());
    ChildLogEditor::open(*container_, host, std::move(params));
}

QCoro::Task<void> DailyLogList::markAllPresent()
{
    if (!acceptsTaps())
        co_return;
    platform::ui::WidgetAction action(this, *container_, marking_);
    if (!action.started())
        co_return;
    const QList<Child> children = data_.children;
    const QString classId = data_.classId;
    const QDate day = data_.date.date();
    // Each child is marked over its day as the list showed it when pressed:
    // one read again during the run (another device's absence, say) stays,
    // and so does a presence chosen here since.
    const QList<DailyLog> shown = data_.logs;
    const quint64 pressed = container_->read(dailyLogRepositoryProvider)->ownWriteMark();

    std::optional<AppUser> user;
    try {
        auto reading = container_->future(currentUserProvider);
        user = co_await std::move(reading);
    } catch (...) {
        user.reset();
    }
    const auto role = user ? user->primaryRole() : std::nullopt;
    if (!role || !action.container())
        co_return;
    auto notifier = classDailyLogNotifierProvider.notifier(*action.container());
    // The notifier writes to the day of its last load, and only a loaded list
    // says how each child is shown: a day changed or a list emptied meanwhile
    // ends the run.
    const bool sameDay = notifier->classId() == classId && notifier->date() && notifier->date()->date() == day;
    if (!sameDay || !notifier->hasLoaded(classId, day))
        co_return;
    QList<DailyLogRepository::Marking> marking;
    for (const Child &child : children) {
        const auto held = std::find_if(shown.begin(), shown.end(),
                                       [&](const DailyLog &log) { return log.childId() == child.id(); });
        marking << DailyLogRepository::Marking{child.id(),
                                               held != shown.end() ? std::optional<DailyLog>(*held) : std::nullopt};
    }
    // Children another device marked otherwise since this list was read: left
    // as stored, and counted; those marked otherwise here since the press are
    // not marked present either.
    QStringList left;
    int chosenHere = 0;
    try {
        auto writing = notifier->markAllPresent(role->schoolId(), std::move(marking), pressed);
        const QList<DailyLogRepository::Marked> marked = co_await std::move(writing);
        for (qsizetype i = 0; i < marked.size(); ++i) {
            // A refused child ends the run quietly; the others stay marked.
            if (marked[i].failure)
                co_return;
            const DailyLogRepository::DayWrite &written = *marked[i].written;
            if (written.kept.contains(QStringLiteral("is_present")))
                left << children[i].fullName();
            else if (written.chosenHere && !written.log.isPresent())
                ++chosenHere;
        }
    } catch (...) {
        // A failing write ends the run quietly.
        co_return;
    }
    action.forWidget([left, chosenHere](DailyLogList &list) {
        if (!list.isVisible())
            return;
        const auto texts = AppLocalizations::of(&list);
        // Those left as another device marked them are not present.
        const QString count = QString::number(list.data_.children.size() - left.size() - chosenHere);
        const QString message = left.isEmpty()
            ? texts->format(QStringLiteral("dailyLogMarkedPresent"), {{QStringLiteral("count"), count}})
            : texts->format(QStringLiteral("dailyLogMarkedPresentLeft"),
                            {{QStringLiteral("count"), count},
                             {QStringLiteral("left"), QString::number(left.size())},
                             {QStringLiteral("names"), left.join(QStringLiteral(", "))}});
        if (auto *host = platform::ui::WindowHost::of(&list))
            host->showMessage(platform::ui::MessageBarRequest(message));
    });
}

void DailyLogList::restyle()
{
    const auto texts = AppLocalizations::of(this);
    const auto colors = themeColors(this);
    const QColor green = daily_log_palette::green();
    if (empty_)
        empty_->setTexts(texts->text(QStringLiteral("dailyLogNoChildren")),
                         texts->text(QStringLiteral("dailyLogAddChildrenHint")));
    markAll_->findChild<QLabel *>(QStringLiteral("markAllIcon"))
        ->setPixmap(KitIcons::pixmap(QStringLiteral("groups"), 22, colors.textSecondary, devicePixelRatioF()));
    markAllHint_->setText(texts->text(QStringLiteral("dailyLogTapHint")));
    platform::ui::setButtonText(allPresent_, texts->text(QStringLiteral("dailyLogAllPresent")));
    allPresent_->setIcon(KitIcons::icon(QStringLiteral("check"), 18, Qt::white));
    viewOnly_->findChild<QLabel *>(QStringLiteral("viewOnlyIcon"))
        ->setPixmap(KitIcons::pixmap(QStringLiteral("visibility"), 20, colors.textSecondary, devicePixelRatioF()));
    // Not on the list: every tile under a sheet is matched against it.
    const QString sheet =
        QStringLiteral("#dailyLogMarkAllBar { background: %1; border: 1px solid %2; border-radius: 14px; }\n"
                       "QLabel#dailyLogMarkAllHint, QLabel#dailyLogViewOnlyText { color: %3; font-size: 13px; }\n"
                       "QPushButton#dailyLogAllPresent { background: %4; color: white; border: none; "
                       "border-radius: 12px; padding: 8px 14px; font-weight: 700; }\n"
                       "#dailyLogViewOnlyBanner { background: %5; border-radius: 14px; }\n")
            .arg(withOpacity(green, 0.12).name(QColor::HexArgb), withOpacity(green, 0.4).name(QColor::HexArgb),
                 colors.textSecondary.name(), green.darker(125).name(), colors.inputFill.name());
    zumbel::restyle(markAll_->parentWidget(), sheet);
    viewOnlyText_->setText(texts->text(QStringLiteral("dailyLogViewOnlyBanner")));
}

} // namespace zumbel

#include "moc_daily_log_list.cpp"
