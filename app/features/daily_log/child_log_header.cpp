/*
 * Builds the top of the child log sheet and runs its Prev / Next row. The constructor creates the
 * widgets once, then fills them through setSaving(), retext() and restyle(), which later calls
 * reuse to change state, wording and colours separately. The header keeps both callbacks while the
 * buttons get copies, so a save in progress can take the buttons' actions away and hand them back
 * afterwards. The row is optional, so code that touches it checks navRow_ first.
 */
#include "app/features/daily_log/child_log_header.h"

#include "app/features/daily_log/daily_log_palette.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_adaptive_colors.h"
#include "shared/zumbel_avatar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;
using platform::ui::withOpacity;

ChildLogNavButton::ChildLogNavButton(const QString &iconName, bool iconFirst, QWidget *parent)
    : QPushButton(parent), iconName_(iconName), iconFirst_(iconFirst)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
    // Connected once; the action is looked up at click time, so setAction() can swap it without
    // reconnecting.
    connect(this, &QPushButton::clicked, this, [this] {
        if (onTap_)
            onTap_();
    });
}

void ChildLogNavButton::setLabel(const QString &label)
{
    platform::ui::setButtonText(this, label);
    // The 56 covers the 20 px icon, the 4 px gap and 32 px of side room. A label 40 px wide gives
    // 96. paintEvent() draws in bold, which can run wider than measured here and then eats into
    // that side room.
    setMinimumWidth(fontMetrics().horizontalAdvance(label) + 56);
    update();
}

void ChildLogNavButton::setAction(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    // Tests the member, since the parameter has been moved from. An empty action disables the
    // button, and paintEvent() greys it by the same test.
    setEnabled(bool(onTap_));
    update();
}

// Draws the whole button without the base class, so icon and label are placed by hand.
void ChildLogNavButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto colors = ZumbelAdaptiveColors::of(this);
    const bool active = bool(onTap_);
    const QColor ink = active ? daily_log_palette::green() : withOpacity(colors.textHint, 0.4);
    if (active) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(daily_log_palette::green(), 0.08));
        p.drawRoundedRect(rect(), 10, 10);
    }
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    // Measured with the same mnemonic flag as drawText() below, so that an ampersand marking a
    // shortcut adds no width and the content stays centred.
    const int textWidth = QFontMetrics(f).size(Qt::TextShowMnemonic, text()).width();
    const int iconSize = 20;
    const int total = iconSize + 4 + textWidth;
    // Centres icon and text as one block. At width 100 with 36 px of text the block is 60 wide and
    // x is 20: icon first puts the text at 44, text first puts the icon at 60.
    int x = (width() - total) / 2;
    const QRectF iconRect = iconFirst_ ? QRectF(x, (height() - iconSize) / 2.0, iconSize, iconSize)
                                       : QRectF(x + textWidth + 4, (height() - iconSize) / 2.0, iconSize, iconSize);
    const QRect textRect = iconFirst_ ? QRect(x + iconSize + 4, 0, textWidth, height())
                                      : QRect(x, 0, textWidth, height());
    KitIcons::paint(p, iconRect, iconName_, ink);
    p.setPen(ink);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
}

ChildLogSheetHandle::ChildLogSheetHandle(const Child &child, std::function<void()> onPrev, std::function<void()> onNext,
                                         int position, int count, QWidget *parent)
    : QWidget(parent), onPrev_(std::move(onPrev)), onNext_(std::move(onNext)), position_(position), count_(count),
      child_(child)
{
    setObjectName(QStringLiteral("childLogHeader"));
    auto *column = new QVBoxLayout(this);
    // The top margin of 22 keeps the content below the drag bar, which paintEvent() draws from 8
    // to 12.
    column->setContentsMargins(16, 22, 16, 10);
    column->setSpacing(10);

    auto *row = new QHBoxLayout();
    row->setSpacing(12);
    row->addWidget(
        new ZumbelAvatar(child.photoUrl(), child.initials(), 24, false, std::nullopt, std::nullopt, {}, this));
    auto *names = new QVBoxLayout();
    names->setSpacing(2);
    name_ = new platform::ui::TextLabel(child.fullName(), this);
    name_->setObjectName(QStringLiteral("childLogName"));
    age_ = new platform::ui::TextLabel(this);
    age_->setObjectName(QStringLiteral("childLogAge"));
    names->addWidget(name_);
    names->addWidget(age_);
    row->addLayout(names, 1);
    if (child.hasAllergyAlert()) {
        allergy_ = new QLabel(this);
        allergy_->setObjectName(QStringLiteral("childLogAllergyBadge"));
        allergy_->setTextFormat(Qt::RichText);
        row->addWidget(allergy_, 0, Qt::AlignVCenter);
    }
    column->addLayout(row);

    // With a neighbour on one side both buttons are still built, and the one without a callback
    // stays disabled. With none there is no row, and its pointers stay null.
    if (onPrev_ || onNext_) {
        navRow_ = new QWidget(this);
        navRow_->setObjectName(QStringLiteral("childLogNavRow"));
        navRow_->setAttribute(Qt::WA_StyledBackground);
        auto *nav = new QHBoxLayout(navRow_);
        nav->setContentsMargins(6, 4, 6, 4);
        prev_ = new ChildLogNavButton(QStringLiteral("chevron_left"), true, navRow_);
        prev_->setObjectName(QStringLiteral("childLogPrev"));
        next_ = new ChildLogNavButton(QStringLiteral("chevron_right"), false, navRow_);
        next_->setObjectName(QStringLiteral("childLogNext"));
        positionLabel_ = new platform::ui::TextLabel(QStringLiteral("%1 / %2").arg(position_).arg(count_), navRow_);
        positionLabel_->setObjectName(QStringLiteral("childLogPosition"));
        positionLabel_->setAlignment(Qt::AlignCenter);
        spinner_ = new platform::ui::Spinner(navRow_, 18, 2);
        spinner_->setObjectName(QStringLiteral("childLogSavingSpinner"));
        spinner_->setColor(daily_log_palette::green());
        spinner_->hide();
        nav->addWidget(prev_, 0, Qt::AlignVCenter);
        nav->addStretch();
        nav->addWidget(positionLabel_, 0, Qt::AlignVCenter);
        nav->addWidget(spinner_, 0, Qt::AlignVCenter);
        nav->addStretch();
        nav->addWidget(next_, 0, Qt::AlignVCenter);
        column->addWidget(navRow_);
    }
    // These three need the widgets above to exist; setSaving(false) also gives the buttons their
    // first actions.
    setSaving(false);
    retext();
    restyle();
}

void ChildLogSheetHandle::setSaving(bool saving)
{
    saving_ = saving;
    if (!navRow_)
        return;
    // An empty action blocks moving to another child during a save. Afterwards the stored callback
    // returns, which for the first child is itself empty, so Prev stays disabled.
    prev_->setAction(saving ? std::function<void()>() : onPrev_);
    next_->setAction(saving ? std::function<void()>() : onNext_);
    positionLabel_->setVisible(!saving);
    spinner_->setVisible(saving);
}

// Changes of language are not picked up by changeEvent(), so new wording needs a call from
// outside. The badge's colours are set here too, not in restyle().
void ChildLogSheetHandle::retext()
{
    const auto texts = AppLocalizations::of(this);
    age_->setText(child_.ageDisplay(*texts));
    if (allergy_) {
        const QColor red = daily_log_palette::red();
        // The word "warning" is an icon name set in the icon font, not text to translate. Both
        // values go into one arg() call, so a percent sign in the translation is not taken for a
        // placeholder.
        allergy_->setText(QStringLiteral("<span style=\"font-family:'%1'; "
                                         "font-size:14px;\">warning</span> <b>%2</b>")
                              .arg(KitIcons::family(), texts->text(QStringLiteral("dailyLogAllergyBadge"))));
        // The background needs HexArgb because a plain name() would drop its alpha and paint solid
        // red.
        allergy_->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;")
                                    .arg(red.name(), withOpacity(red, 0.1).name(QColor::HexArgb)));
    }
    if (navRow_) {
        prev_->setLabel(texts->text(QStringLiteral("dailyLogPrev")));
        next_->setLabel(texts->text(QStringLiteral("dailyLogNext")));
    }
}

void ChildLogSheetHandle::restyle()
{
    const auto colors = ZumbelAdaptiveColors::of(this);
    name_->setStyleSheet(
        QStringLiteral("font-size: 18px; font-weight: 800; color: %1;").arg(colors.textPrimary.name()));
    age_->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(colors.textSecondary.name()));
    if (navRow_) {
        // The object name in the selector keeps the fill and rounding off the buttons and label
        // inside the row.
        navRow_->setStyleSheet(QStringLiteral("QWidget#childLogNavRow { background: %1; border-radius: 12px; }")
                                   .arg(colors.inputFill.name()));
        positionLabel_->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(colors.textSecondary.name()));
    }
    // The surface and drag bar take their colours in paintEvent(), not from a style sheet, so they
    // need a repaint.
    update();
}

void ChildLogSheetHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto colors = ZumbelAdaptiveColors::of(this);
    QPainterPath path;
    // The shape reaches 20 px below the widget, so its lower rounded corners are clipped away. At
    // a height of 120 they begin curving at 120, leaving a square bottom edge that meets the
    // content beneath.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 20, 20);
    p.fillPath(path, colors.surface);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.sheetHandle);
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 8, 40, 4), 2, 2);
}

void ChildLogSheetHandle::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The style sheets hold colours as fixed text and would keep the old ones after a palette
    // change unless written again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

} // namespace zumbel

#include "moc_child_log_header.cpp"
