/*
 * Builds the head of the profile page and keeps it in step with the user it is given. The
 * constructor lays out the widgets once; setUser() then fills in avatar, name and chips, and
 * setEditing() flips two stacked widgets between showing, editing and saving. Taps come out as
 * signals and change nothing here, so the owner has to answer them, for example by calling
 * setEditing(). Avatar and chips are rebuilt just when their user or content changes, which lets
 * an owner call both setters on each redraw.
 */
#include "app/features/profile/profile_header.h"

#include "app/core/widgets/green_header.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;

namespace {

// The avatar slot is twice this on a side, 88 pixels, and paintEvent() takes the size of the white
// disc from the slot.
constexpr int kAvatarRadius = 44;
constexpr qreal kCornerRadius = 32;

QToolButton *whiteButton(const QString &name, const QString &iconName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(KitIcons::icon(iconName, 24, Qt::white));
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ProfileHeader::ProfileHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("profileHeader"));
    auto *column = new QVBoxLayout(this);
    // fitChips() subtracts the two side margins of 16 as a fixed 32, so these numbers have to
    // change together.
    column->setContentsMargins(16, 12, 16, 28);
    column->setSpacing(10);

    auto *top = new QHBoxLayout();
    back_ = whiteButton(QStringLiteral("profileBack"), QStringLiteral("arrow_back"), this);
    top->addWidget(back_);
    top->addStretch();
    column->addLayout(top);

    // The slot holds the avatar's place in the column from the start, since the avatar itself is
    // not created until setUser() knows the user.
    avatarSlot_ = new QWidget(this);
    avatarSlot_->setFixedSize(2 * kAvatarRadius, 2 * kAvatarRadius);
    column->addWidget(avatarSlot_, 0, Qt::AlignHCenter);

    nameStack_ = new QStackedWidget(this);
    nameStack_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // One height for both pages, so the chips below do not move when the name turns into the
    // field.
    nameStack_->setFixedHeight(48);

    // Shown: the name and a small pencil; tapping either starts editing.
    nameButton_ = new QPushButton(nameStack_);
    nameButton_->setObjectName(QStringLiteral("profileNameButton"));
    nameButton_->setCursor(Qt::PointingHandCursor);
    nameButton_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0; "
                                              "min-height: 0; }"));
    auto *shownRow = new QHBoxLayout(nameButton_);
    shownRow->setContentsMargins(0, 0, 0, 0);
    shownRow->setSpacing(6);
    name_ = new platform::ui::TextLabel(nameButton_);
    name_->setObjectName(QStringLiteral("profileName"));
    name_->setStyleSheet(QStringLiteral("color: white; font-size: 24px; font-weight: 700;"));
    auto *pencil = new platform::ui::TextLabel(nameButton_);
    pencil->setPixmap(KitIcons::pixmap(QStringLiteral("edit"), 16, QColor(255, 255, 255, 220)));
    // Mouse events pass through both labels to the button beneath, so the whole row acts as one
    // target. The list type is spelled out because the two pointers differ in type, and the loop
    // could not deduce a common one.
    for (QLabel *label : std::initializer_list<QLabel *>{name_, pencil})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    shownRow->addStretch();
    shownRow->addWidget(name_);
    shownRow->addWidget(pencil);
    shownRow->addStretch();
    nameStack_->addWidget(nameButton_);

    // Edited: the field, then save and cancel (or a small ring while saving).
    auto *editor = new QWidget(nameStack_);
    auto *editRow = new QHBoxLayout(editor);
    editRow->setContentsMargins(0, 0, 0, 0);
    editRow->setSpacing(6);
    nameField_ = new QLineEdit(editor);
    nameField_->setObjectName(QStringLiteral("profileNameField"));
    nameField_->setAlignment(Qt::AlignCenter);
    nameField_->setMaximumWidth(320);
    nameField_->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgba(255, 255, 255, 0.22); color: white; "
                                             "border: 1px solid rgba(255, 255, 255, 0.6); border-radius: 14px; "
                                             "font-size: 18px; font-weight: 700; padding: 6px 12px; }"));
    editActions_ = new QStackedWidget(editor);
    // The size is fixed for both pages, so the name field keeps its width when the ring takes the
    // place of the buttons.
    editActions_->setFixedSize(84, 40);
    auto *buttons = new QWidget(editActions_);
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(4);
    save_ = whiteButton(QStringLiteral("profileNameSave"), QStringLiteral("check"), buttons);
    cancel_ = whiteButton(QStringLiteral("profileNameCancel"), QStringLiteral("close"), buttons);
    buttonRow->addWidget(save_);
    buttonRow->addWidget(cancel_);
    editActions_->addWidget(buttons);
    auto *ringSlot = new QWidget(editActions_);
    auto *ringRow = new QHBoxLayout(ringSlot);
    ringRow->setContentsMargins(0, 0, 0, 0);
    saving_ = new platform::ui::Spinner(ringSlot, 20, 2);
    saving_->setObjectName(QStringLiteral("profileNameSaving"));
    saving_->setColor(QColor(Qt::white));
    ringRow->addWidget(saving_, 0, Qt::AlignCenter);
    editActions_->addWidget(ringSlot);
    editRow->addStretch();
    editRow->addWidget(nameField_, 1);
    editRow->addWidget(editActions_);
    editRow->addStretch();
    // The order of the addWidget() calls sets the page numbers that setEditing() uses: 0 is the
    // shown name and 1 the editor. In editActions_, 0 is the pair of buttons and 1 the ring.
    nameStack_->addWidget(editor);
    column->addWidget(nameStack_);

    chips_ = new QWidget(this);
    chipFlow_ = new platform::ui::FlowLayout(chips_, 8, 8);
    chipFlow_->setContentsMargins(0, 0, 0, 0);
    // The stretches on both sides centre the chips, whose width fitChips() sets.
    auto *chipRow = new QHBoxLayout();
    chipRow->addStretch();
    chipRow->addWidget(chips_);
    chipRow->addStretch();
    column->addLayout(chipRow);

    connect(back_, &QToolButton::clicked, this, &ProfileHeader::backPressed);
    connect(nameButton_, &QPushButton::clicked, this, &ProfileHeader::editRequested);
    connect(save_, &QToolButton::clicked, this, &ProfileHeader::saveRequested);
    connect(cancel_, &QToolButton::clicked, this, &ProfileHeader::cancelRequested);
}

void ProfileHeader::setUser(const AppUser &user, const std::optional<QString> &roleLabel,
                            std::function<void()> onUploaded)
{
    const QString initials = ProfileHeader::initials(user.fullName());
    // The upload target is the user: another user gets an avatar of their own.
    if (!avatar_ || avatar_->property("targetId").toString() != user.id()) {
        // Deleting null on the first call does nothing. onUploaded is handed over just here: while
        // the user stays the same, the avatar keeps the callback it was created with, so a
        // callback must not rely on anything that differs from call to call.
        delete avatar_;
        avatar_ = new ZumbelAvatar(user.avatarUrl(), initials, kAvatarRadius, true, QStringLiteral("user"), user.id(),
                                   std::move(onUploaded), avatarSlot_);
        avatar_->setObjectName(QStringLiteral("profileAvatar"));
        avatar_->setProperty("targetId", user.id());
        // The slot has no layout, so the avatar is sized by hand, and a child added to a widget
        // already on screen stays hidden until show().
        avatar_->setGeometry(avatarSlot_->rect());
        avatar_->show();
    } else {
        avatar_->setAvatarUrl(user.avatarUrl());
        avatar_->setInitials(initials);
    }
    name_->setText(user.fullName());

    const QString email = user.user().email.value_or(QString());
    // The line break keeps role and e-mail apart and makes the key non-empty even when both are
    // missing. As chipKey_ starts empty, the first call gets past the check below and hides the
    // chip area if there is nothing to show.
    const QString key = roleLabel.value_or(QString()) + QLatin1Char('\n') + email;
    if (key == chipKey_)
        return;
    chipKey_ = key;
    // takeAt() hands the item over to the caller, and a layout item does not own its widget, so
    // both are deleted; the widget goes first because it is reached through the item.
    while (QLayoutItem *item = chipFlow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (roleLabel)
        chipFlow_->addWidget(chip(QStringLiteral("profileRoleChip"), QStringLiteral("badge"), *roleLabel));
    if (!email.isEmpty())
        chipFlow_->addWidget(chip(QStringLiteral("profileEmailChip"), QStringLiteral("mail_outline"), email));
    chips_->setVisible(chipFlow_->count() > 0);
    // New chips bring new widths without the header being resized, so the fit is done here as well
    // as in resizeEvent().
    fitChips();
}

void ProfileHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitChips();
}

void ProfileHeader::fitChips()
{
    // The chips sit centred on one line while they fit, and wrap when they do not.
    int total = 0;
    // Adds up the chip widths plus a gap of 8 between neighbours, as given to the flow layout.
    // Chips of 90 and 150 need 90 + 8 + 150 = 248: a header 400 wide has 368 free and grants the
    // 248, while one 240 wide has 208 free, so the chips wrap.
    for (int i = 0; i < chipFlow_->count(); ++i)
        total += chipFlow_->itemAt(i)->sizeHint().width() + (i > 0 ? 8 : 0);
    // Without chips the total is 0, and in a very narrow header width() - 32 is negative; the
    // lower bound keeps the width at 1 or more.
    chips_->setFixedWidth(qMax(1, qMin(total, width() - 32)));
}

void ProfileHeader::setEditing(bool editing, bool saving)
{
    nameStack_->setCurrentIndex(editing ? 1 : 0);
    editActions_->setCurrentIndex(saving ? 1 : 0);
    // Focus moves just on the step into editing. Later calls while editing, as when saving begins,
    // leave it where the user put it.
    if (editing && !editing_)
        nameField_->setFocus();
    editing_ = editing;
}

QString ProfileHeader::initials(const QString &fullName)
{
    // Repeated spaces leave no empty pieces: "anna  maria berg" splits into anna, maria and berg
    // and gives "AB", the middle word being ignored.
    const QStringList pieces = fullName.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() >= 2)
        return (pieces.first().left(1) + pieces.last().left(1)).toUpper();
    if (pieces.size() == 1)
        return pieces.first().left(1).toUpper();
    return QStringLiteral("?");
}

QFrame *ProfileHeader::chip(const QString &name, const QString &iconName, const QString &text)
{
    auto *frame = new QFrame(chips_);
    // The name also goes into the style selector. A QLabel is a QFrame too, so a rule for plain
    // QFrame would draw the rounded box around the icon and the text as well.
    frame->setObjectName(name);
    // Qt rounds a background only where a border is set.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: rgba(255, 255, 255, 0.25); "
                                        "border: 1px solid transparent; border-radius: 13px; }")
                             .arg(name));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 5, 12, 5);
    row->setSpacing(6);
    auto *icon = new platform::ui::TextLabel(frame);
    icon->setPixmap(KitIcons::pixmap(iconName, 14, Qt::white));
    auto *label = new platform::ui::TextLabel(text, frame);
    label->setObjectName(name + QStringLiteral("Text"));
    label->setStyleSheet(QStringLiteral("color: white; font-size: 12px; font-weight: 600;"));
    row->addWidget(icon);
    row->addWidget(label);
    return frame;
}

void ProfileHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGreenHeader(p, rect(), kCornerRadius);
    // A white disc under the avatar, so its pale tint and initials read on the green.
    const QRect slot(avatarSlot_->mapTo(this, QPoint(0, 0)), avatarSlot_->size());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(slot);
}

} // namespace zumbel

#include "moc_profile_header.cpp"
