/*
 * Builds a heading and a grid of painted buttons, each of which opens one location through the
 * router. The constructor picks one of two fixed lists by adminLike, makes a tile for each entry
 * and connects it. arrange() then places the tiles; it runs again on each resize but does work
 * only when the column count changes. It also gives each tile an aspect ratio, from which the tile
 * answers the layout's question about its height. Tiles have no child widgets: paintEvent draws
 * icon, title and subtitle from stored strings.
 */
#include "app/features/dashboard/quick_actions.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/dashboard/stat_card.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

namespace zumbel {

ActionTile::ActionTile(const QString &objectName, const QString &icon, const QString &title, const QString &subtitle,
                       std::pair<QColor, QColor> colors, QWidget *parent)
    : QAbstractButton(parent), icon_(icon), title_(title), subtitle_(subtitle), colors_(std::move(colors))
{
    setObjectName(objectName);
    setCursor(Qt::PointingHandCursor);
    // The title is painted, not set as the button's text, so assistive technology would find no
    // name without this.
    setAccessibleName(title);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ActionTile::setAspect(double aspect)
{
    aspect_ = aspect;
    // Heights derive from aspect_, so the layout has to ask for them again.
    updateGeometry();
}

int ActionTile::heightForWidth(int width) const
{
    // A 160 px wide tile is 119 px high at aspect 1.35 and 100 px at 1.6.
    return static_cast<int>(std::lround(width / aspect_));
}

QSize ActionTile::sizeHint() const
{
    return {160, heightForWidth(160)};
}

void ActionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ZumbelAdaptiveColors colors = themeColors(this);
    paintDashboardCard(p, this, rect());

    const QRectF square(12, 12, 34, 34);
    QLinearGradient gradient(square.topLeft(), square.bottomRight());
    gradient.setColorAt(0, colors_.first);
    gradient.setColorAt(1, colors_.second);
    QPainterPath path;
    path.addRoundedRect(square, 12, 12);
    p.fillPath(path, gradient);
    platform::ui::KitIcons::paint(p, square.adjusted(8, 8, -8, -8), icon_, Qt::white);

    // Leaves a 14 px margin on the left and right; both texts are measured and cut against this
    // width.
    const double textWidth = width() - 28.0;
    QFont titleFont = font();
    titleFont.setPixelSize(14);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(colors.textPrimary);
    // Title and subtitle sit at the bottom, under the icon even in the flattest
    // tile. A subtitle too long for one line (as some in Afrikaans) takes a
    // smaller size, then two lines where the tile has room under its icon,
    // and only then is cut.
    QFont subtitleFont = font();
    subtitleFont.setPixelSize(12);
    bool twoLines = false;
    if (QFontMetricsF(subtitleFont).horizontalAdvance(subtitle_) > textWidth) {
        subtitleFont.setPixelSize(11);
        const QFontMetricsF small(subtitleFont);
        const QRectF wrapped = small.boundingRect(QRectF(0, 0, textWidth, 1000), Qt::TextWordWrap, subtitle_);
        // Two lines need three things: the text is still too wide at 11 px, it wraps into at most
        // two lines (half a pixel allows for rounding), and the title box above it would start no
        // higher than y = 44. With 13 px lines that last test needs a tile at least 98 px high: 98
        // - 8 - 26 - 20 = 44.
        twoLines = small.horizontalAdvance(subtitle_) > textWidth && wrapped.height() <= 2 * small.height() + 0.5 &&
            height() - 8 - 2 * small.height() - 20 >= 44;
    }
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const double subtitleHeight = twoLines ? 2 * subtitleMetrics.height() : 18;
    // Laid out from the bottom edge upwards, so the title box moves up when the subtitle takes two
    // lines.
    const QRectF subtitleBox(14, height() - (twoLines ? 8.0 : 10.0) - subtitleHeight, textWidth, subtitleHeight);
    const QRectF titleBox(14, subtitleBox.top() - 20, textWidth, 20);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(title_, Qt::ElideRight, textWidth));
    p.setFont(subtitleFont);
    p.setPen(colors.textSecondary);
    if (twoLines)
        p.drawText(subtitleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, subtitle_);
    else
        p.drawText(subtitleBox, Qt::AlignLeft | Qt::AlignVCenter,
                   subtitleMetrics.elidedText(subtitle_, Qt::ElideRight, textWidth));
}

// The container must outlive this widget, because the click handlers keep a pointer to it and read
// the router only when a tile is clicked.
QuickActions::QuickActions(platform::state::ProviderContainer &container, bool adminLike, const AppLocalizations &texts,
                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quickActions"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *heading = new platform::ui::TextLabel(texts.text(QStringLiteral("dashboardQuickActions")), this);
    heading->setObjectName(QStringLiteral("quickActionsHeading"));
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    column->addWidget(heading);
    grid_ = new QGridLayout();
    grid_->setSpacing(12);
    column->addLayout(grid_);

    auto *scope = &container;
    // name becomes the tile's object name; title and subtitle are translation keys, not display
    // text. push chooses between the router's push() and go().
    struct Action {
        const char *name;
        const char *icon;
        const char *title;
        const char *subtitle;
        QColor from;
        QColor to;
        QString location;
        bool push;
    };
    const QList<Action> admin = {
        {"quickActionDailyLogs", "checklist", "dashboardDailyLogs", "dashboardDailyLogsSubtitle",
         QColor(0x9D, 0xC4, 0x9C), QColor(0x6F, 0xA0, 0x6E), QStringLiteral("/classes"), false},
        {"quickActionFamilies", "people", "dashboardFamilies", "dashboardFamiliesSubtitle", QColor(0xA5, 0xD4, 0xDC),
         QColor(0x6F, 0xA8, 0xB4), QStringLiteral("/families"), false},
        {"quickActionEnrolChild", "person_add", "dashboardEnrolChild", "dashboardEnrolChildSubtitle",
         QColor(0xF5, 0xC4, 0x30), QColor(0xE0, 0x9A, 0x20), QStringLiteral("/add-child"), true},
        {"quickActionIncidents", "warning_amber", "dashboardIncidents", "dashboardIncidentsAdminSubtitle",
         QColor(0xE8, 0xB8, 0x9A), QColor(0xD0, 0x80, 0x60), QStringLiteral("/admin/incidents"), true},
    };
    const QList<Action> other = {
        {"quickActionIncidents", "warning_amber", "dashboardIncidents", "dashboardIncidentsSubtitle",
         QColor(0xE8, 0xB8, 0x9A), QColor(0xD0, 0x80, 0x60), QStringLiteral("/admin/incidents"), true},
        {"quickActionNotices", "campaign", "dashboardNotices", "dashboardNoticesSubtitle", QColor(0xC9, 0xB6, 0xE4),
         QColor(0x9B, 0x84, 0xC8), QStringLiteral("/announcements"), false},
    };
    for (const Action &a : adminLike ? admin : other) {
        auto *tile = new ActionTile(QLatin1String(a.name), QLatin1String(a.icon), texts.text(QLatin1String(a.title)),
                                    texts.text(QLatin1String(a.subtitle)), {a.from, a.to}, this);
        // Copied into locals for the lambda, since a refers to a list that ends with the
        // constructor.
        const QString location = a.location;
        const bool push = a.push;
        connect(tile, &QAbstractButton::clicked, this, [scope, location, push] {
            auto router = scope->read(routerProvider);
            if (push)
                router->push(location);
            else
                router->go(location);
        });
        tiles_ << tile;
    }
    // The width is provisional before the first layout; resizeEvent corrects the arrangement. As
    // columns_ starts at 0, this first call does place the tiles.
    arrange(width());
}

void QuickActions::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

// Tile 3 sits in row 0, column 3 with four columns, and in row 1, column 1 with two.
void QuickActions::arrange(int width)
{
    const int columns = columnsFor(width);
    // Most resizes end here; the grid stretches the tiles by itself while the column count stays
    // the same.
    if (columns == columns_)
        return;
    columns_ = columns;
    for (ActionTile *tile : tiles_)
        grid_->removeWidget(tile);
    // A QGridLayout keeps its column count after widgets leave. Going from 4 to 2 without this
    // reset, columns 2 and 3 would keep their stretch and hold half the width empty.
    for (int i = 0; i < grid_->columnCount(); ++i)
        grid_->setColumnStretch(i, 0);
    for (qsizetype i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->setAspect(columns == 4 ? 1.6 : 1.35);
        grid_->addWidget(tiles_[i], static_cast<int>(i / columns), static_cast<int>(i % columns));
    }
    // Stretches all the columns, even those without a tile, so two tiles in a four-column grid
    // stay a quarter wide each.
    for (int i = 0; i < columns; ++i)
        grid_->setColumnStretch(i, 1);
}

} // namespace zumbel

#include "moc_quick_actions.cpp"
