/*
 * Builds one checkable chip per option and leaves the meaning of a tap to the subclass. A click
 * passes the chip's key to chipTapped; the subclass changes its selection there and writes the
 * checked states in refreshChecks. options_ and chips_ run in parallel, so index i names the same
 * entry in both, and lookup and relabelling rely on that.
 */
#include "platform/ui/chip_group.h"

#include "platform/ui/chip_button.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/mnemonic_texts.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace zumbel::platform::ui {

ChipGroup::ChipGroup(Arrangement arrangement, QWidget *parent)
    : QWidget(parent), arrangement_(arrangement), container_(new QWidget)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    container_->setObjectName(QStringLiteral("chipContainer"));
    if (arrangement_ == Arrangement::Wrap) {
        new FlowLayout(container_, 8, 0);
        container_->setParent(this);
        outer->addWidget(container_);
    } else {
        auto *row = new QHBoxLayout(container_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // The stretch stays the last item and takes the spare width, so a few chips sit together
        // instead of spreading over the row.
        row->addStretch(1);
        scroll_ = new QScrollArea(this);
        scroll_->setObjectName(QStringLiteral("chipRowScroll"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidget(container_);
        scroll_->viewport()->setAutoFillBackground(false);
        // QScrollArea::setWidget switches this on, so switching it off has to come after that
        // call.
        container_->setAutoFillBackground(false);
        scroll_->viewport()->installEventFilter(this);
        outer->addWidget(scroll_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void ChipGroup::setOptions(const QList<ChipOption> &options)
{
    qDeleteAll(chips_);
    chips_.clear();
    options_ = options;
    for (const auto &option : options_) {
        auto *chip = new ChipButton(option.label, container_);
        chip->setObjectName(QStringLiteral("chip_") + option.key);
        chip->setCheckable(true);
        chip->setIconName(option.iconName);
        chip->setShowCheckmark(showCheckmark_);
        chip->setSelectedColors(selectedFill_, selectedText_);
        const QString key = option.key;
        // clicked fires for a user's click but not for setChecked, so refreshChecks can set the
        // chips without ending up here. The key is captured by value because the connection
        // outlives the loop.
        connect(chip, &QAbstractButton::clicked, this, [this, key] { chipTapped(key); });
        if (arrangement_ == Arrangement::Wrap) {
            container_->layout()->addWidget(chip);
        } else {
            auto *row = static_cast<QHBoxLayout *>(container_->layout());
            // Inserts just before the stretch: with two chips in place count() is 3, so the next
            // one goes in at index 2.
            row->insertWidget(row->count() - 1, chip);
        }
        chips_.append(chip);
    }
    refreshChecks();
    if (scroll_) {
        // The row is as high as its tallest chip, as the hidden scroll bars need no room; an empty
        // option list gives height 0.
        int h = 0;
        for (auto *chip : chips_)
            h = qMax(h, chip->sizeHint().height());
        scroll_->setFixedHeight(h);
        setFixedHeight(h);
    }
    updateGeometry();
}

void ChipGroup::setLabels(const QHash<QString, QString> &labels)
{
    for (int i = 0; i < options_.size(); ++i) {
        if (labels.contains(options_[i].key)) {
            options_[i].label = labels.value(options_[i].key);
            setButtonText(chips_[i], options_[i].label);
            chips_[i]->updateGeometry();
        }
    }
}

ChipButton *ChipGroup::chip(const QString &key) const
{
    for (int i = 0; i < options_.size(); ++i)
        if (options_[i].key == key)
            return chips_[i];
    return nullptr;
}

void ChipGroup::setShowCheckmark(bool show)
{
    // Stored as well as applied, because setOptions builds new chips and gives them this value.
    showCheckmark_ = show;
    for (auto *chip : chips_)
        chip->setShowCheckmark(show);
}

void ChipGroup::setSelectedColors(std::optional<QColor> fill, std::optional<QColor> text)
{
    selectedFill_ = fill;
    selectedText_ = text;
    for (auto *chip : chips_)
        chip->setSelectedColors(fill, text);
}

bool ChipGroup::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse wheel scrolls the row sideways.
    if (scroll_ && watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const int delta = wheel->angleDelta().x() != 0 ? wheel->angleDelta().x() : wheel->angleDelta().y();
        // One wheel notch of 120 lowers the bar's value by 60, and -120 raises it by 60; the bar
        // itself stops at its ends.
        scroll_->horizontalScrollBar()->setValue(scroll_->horizontalScrollBar()->value() - delta / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zumbel::platform::ui

#include "moc_chip_group.cpp"
