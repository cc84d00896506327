/*
 * Builds a sheet's layout in one of two shapes and keeps pointers into it for later additions.
 * With scrolling, the frame holds fixed rows around a scroll area that contains the field column;
 * without it, the frame and the column are the same layout. The title's place also decides where
 * addSubmit() puts its button. addSubmit() stores the flag that renderSubmit() reads, so it must
 * be called first, and the flag must outlive the scaffold's use of it.
 */
#include "app/core/widgets/sheet_scaffold.h"

#include "app/core/widgets/theme_colors.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_entry.h"
#include "platform/ui/text_label.h"
#include "platform/ui/widget_action.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

SheetScaffold::SheetScaffold(QWidget *sheet, SheetScaffoldOptions options) : sheet_(sheet)
{
    frame_ = new QVBoxLayout(sheet);
    if (!options.scrolls) {
        // The sheet around scrolls: the fields go straight into the sheet.
        frame_->setContentsMargins(options.margins);
        if (options.spacing >= 0)
            frame_->setSpacing(options.spacing);
        form_ = sheet;
        column_ = frame_;
    } else {
        frame_->setContentsMargins(options.frameMargins);
        if (options.frameSpacing >= 0)
            frame_->setSpacing(options.frameSpacing);
        scroll_ = new QScrollArea(sheet);
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        form_ = new QWidget(scroll_);
        // The fields at the top; what is left of the height stays under them.
        auto *scrolled = new QVBoxLayout(form_);
        scrolled->setContentsMargins(options.margins);
        column_ = new QVBoxLayout();
        column_->setContentsMargins(0, 0, 0, 0);
        if (options.spacing >= 0)
            column_->setSpacing(options.spacing);
        scrolled->addLayout(column_);
        scrolled->addStretch();
        scroll_->setWidget(form_);
        if (options.scrollInFrame)
            frame_->addWidget(scroll_, 1);
    }
    if (options.title == SheetScaffoldOptions::Title::None)
        return;
    // Without a scroll area nothing stays fixed, so Above and Header also put the title in the
    // column; header_ then stays null and the submit button joins the column.
    const bool inColumn = options.title == SheetScaffoldOptions::Title::InColumn || !scroll_;
    title_ = new platform::ui::TextLabel(inColumn ? form_ : sheet);
    if (!options.titleName.isEmpty())
        title_->setObjectName(options.titleName);
    if (!options.titleStyle.isEmpty())
        restyle(title_, options.titleStyle);
    if (inColumn) {
        column_->addWidget(title_);
    } else if (options.title == SheetScaffoldOptions::Title::Header) {
        header_ = new QHBoxLayout();
        header_->setContentsMargins(options.headerMargins);
        header_->addWidget(title_, 1);
        // The header takes index 0 and the divider index 1, so a row the sheet adds above later
        // lands at 2, under both.
        addAbove(header_);
        auto *divider = new QFrame(sheet);
        divider->setFrameShape(QFrame::HLine);
        addAbove(divider);
    } else {
        addAbove(title_);
    }
}

void SheetScaffold::addAbove(QWidget *widget, int stretch)
{
    // The counter advances with each insert, so rows above keep their call order and stay ahead of
    // whatever the frame already holds.
    frame_->insertWidget(aboveAt_++, widget, stretch);
}

void SheetScaffold::addAbove(QLayout *layout)
{
    frame_->insertLayout(aboveAt_++, layout);
}

void SheetScaffold::addBelow(QWidget *widget, int stretch)
{
    frame_->addWidget(widget, stretch);
}

platform::ui::BusyButton *SheetScaffold::addSubmit(const QString &name, platform::ui::ActionFlag &flag,
                                                   std::function<void()> press, int minimumHeight)
{
    flag_ = &flag;
    if (header_) {
        submit_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Text, sheet_);
        header_->addWidget(submit_);
    } else {
        // Only this filled button gets minimumHeight; the one in the header keeps its natural
        // height.
        submit_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Filled, form_);
        submit_->setMinimumHeight(minimumHeight);
        column_->addWidget(submit_);
    }
    submit_->setObjectName(name);
    // With the sheet as context, the connection ends when the sheet is destroyed, so press cannot
    // run after that.
    QObject::connect(submit_, &QPushButton::clicked, sheet_, std::move(press));
    return submit_;
}

void SheetScaffold::renderSubmit(const QString &text) const
{
    submit_->setBusy(flag_->isBusy());
    // While busy the old text stays; the new one is set by the next call that finds the flag idle.
    if (!submit_->isBusy())
        platform::ui::setButtonText(submit_, text);
}

void SheetScaffold::closeWith(const QWidget *widget, std::any result)
{
    if (auto *entry = platform::ui::ModalEntry::enclosing(widget))
        entry->closeWith(std::move(result));
}

} // namespace zumbel
