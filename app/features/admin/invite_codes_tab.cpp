/*
 * Lays out the staff invite tab, with the generating form on top and the school's open codes as
 * cards below. The constructor builds the page through a scaffold and calls render(), which the
 * watcher repeats on changes. Loading and error pages replace only the part under the divider, so
 * the form stays in view. Pulling to refresh does not touch the cards directly: it invalidates the
 * provider that render() watches.
 */
#include "app/features/admin/invite_codes_tab.h"

#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/admin_layout.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/generate_form.h"
#include "app/features/admin/invite_code_card.h"
#include "app/features/admin/staff_labels.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/text_label.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

InviteCodesTab::InviteCodesTab(ProviderContainer &container, QString schoolId, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      schoolId_(std::move(schoolId))
{
    setObjectName(QStringLiteral("inviteCodesTab"));
    PageScaffold page(this,
                      {.name = QStringLiteral("staffInvites"),
                       .titleBar = false,
                       .errorName = QStringLiteral("inviteCodesError"),
                       .shimmerRows = 3,
                       .margins = QMargins(16, 12, 16, 24),
                       .pullToRefresh = true});
    // Uses the member, not the parameter: schoolId was moved from in the initialiser list and no
    // longer holds the id.
    form_ = new GenerateForm(container, schoolId_, this);
    page.addAbove(form_);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("inviteCodesDivider"));
    page.addAbove(divider);

    stack_ = page.states();
    // The task ends without waiting for the reload. Its co_return is also what makes the lambda a
    // coroutine, as its return type needs.
    page.pull()->setOnRefresh([this]() -> QCoro::Task<void> {
        container_->invalidate(staffInvitesProvider(schoolId_));
        co_return;
    });
    QVBoxLayout *column = page.column();
    QWidget *content = page.content();
    empty_ = new QWidget(content);
    empty_->setObjectName(QStringLiteral("inviteCodesEmpty"));
    auto *emptyColumn = new QVBoxLayout(empty_);
    auto *keyIcon = new platform::ui::TextLabel(empty_);
    keyIcon->setObjectName(QStringLiteral("inviteCodesEmptyIcon"));
    keyIcon->setAlignment(Qt::AlignCenter);
    keyIcon->setFixedSize(64, 64);
    emptyColumn->addWidget(keyIcon, 0, Qt::AlignHCenter);
    emptyText_ = new platform::ui::TextLabel(empty_);
    emptyText_->setObjectName(QStringLiteral("inviteCodesEmptyText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText_);
    column->addWidget(empty_);
    cards_ = new KeyedColumn(8, content);
    column->addWidget(cards_);
    column->addStretch();
    // Last, because render() uses empty_, emptyText_, stack_ and cards_ unchecked.
    render();
}

void InviteCodesTab::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const ZumbelAdaptiveColors colors = themeColors(this);
    const QColor brand(0x9D, 0xC4, 0x9C);
    // The icon label is not kept as a member, so it is found by the name given in the constructor.
    // Both strings must stay equal, or findChild returns null and the next line dereferences it.
    auto *keyIcon = empty_->findChild<QLabel *>(QStringLiteral("inviteCodesEmptyIcon"));
    keyIcon->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("key"), 30, brand));
    // A radius of 32 on the fixed 64 by 64 label, half its side, makes the background a circle.
    keyIcon->setStyleSheet(QStringLiteral("background: rgba(157,196,156,0.18); border-radius: 32px;"));
    emptyText_->setText(texts->text(QStringLiteral("staffNoActiveCodes")));
    emptyText_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colors.textSecondary.name()));

    const auto rows = watcher_->watch(staffInvitesProvider(schoolId_));
    const auto *loadedRows = stack_->showState(rows, *texts);
    // No rows to show yet: the cards keep what they had.
    if (!loadedRows)
        return;
    const QList<QJsonObject> list = *loadedRows;
    empty_->setVisible(list.isEmpty());
    QStringList keys;
    for (const QJsonObject &row : list)
        keys << row.value(QStringLiteral("id")).toString();
    cards_->setRows(
        keys,
        [this](const QString &id, QWidget *parent) -> QWidget * {
            auto *card = new InviteCodeCard(*container_, parent);
            // An id of 7 gives inviteCodeCard_7. The name has to be set before setRow() runs,
            // since setRow() puts the object name into the card's style rule.
            card->setObjectName(QStringLiteral("inviteCodeCard_") + id);
            return card;
        },
        [&](QWidget *row, const QString &, int index) {
            // list and texts are borrowed from this call of render(), so the callback is only good
            // during setRows().
            static_cast<InviteCodeCard *>(row)->setRow(list[index], *texts);
        });
    stack_->showContent();
}

} // namespace zumbel

#include "moc_invite_codes_tab.cpp"
