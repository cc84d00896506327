/*
 * Builds a page's widget tree in one constructor and keeps pointers into it; the widgets belong to
 * the page, so the scaffold is usable only while the page lives. The outer frame stacks the
 * optional title bar over the state pages, whose content page holds a scroll area. Later calls
 * insert rows at positions worked out from that structure: above the states in the frame, or above
 * the centred column inside the scroll area.
 */
#include "app/core/widgets/page_scaffold.h"

#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "platform/ui/pull_to_refresh.h"
#include "shared/shimmer_list.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

PageScaffold::PageScaffold(QWidget *page, PageScaffoldOptions options)
{
    maxWidth_ = options.maxWidth;
    frame_ = new QVBoxLayout(page);
    frame_->setContentsMargins(0, 0, 0, 0);
    frame_->setSpacing(options.frameSpacing);
    if (options.titleBar) {
        bar_ = new PageTitleBar(options.name, page);
        frame_->addWidget(bar_);
    }
    QWidget *loading = options.loading ? options.loading(page) : new QWidget(page);
    // A page's own placeholder wins: the shimmer rows are built only when no loading function was
    // given.
    if (!options.loading && options.shimmerRows > 0) {
        auto *loadingColumn = new QVBoxLayout(loading);
        loadingColumn->setContentsMargins(options.shimmerMargins);
        loadingColumn->addWidget(
            new ShimmerList(options.shimmerRows, options.shimmerHeight, options.shimmerSpacing, loading));
        loadingColumn->addStretch();
    }
    states_ = new StatePages(
        loading, options.errorName.isEmpty() ? options.name + QStringLiteral("Error") : options.errorName, page);
    frame_->addWidget(states_, 1);

    body_ = new QWidget(states_);
    bodyColumn_ = new QVBoxLayout(body_);
    bodyColumn_->setContentsMargins(options.bodyMargins);
    // A negative spacing skips the call, which leaves the layout with the style's default.
    if (options.bodySpacing >= 0)
        bodyColumn_->setSpacing(options.bodySpacing);
    scroll_ = new QScrollArea(body_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto *scrolled = new QWidget(scroll_);
    scrolledColumn_ = new QVBoxLayout(scrolled);
    scrolledColumn_->setContentsMargins(0, 0, 0, 0);
    scrolledColumn_->setSpacing(0);
    auto *centred = new QHBoxLayout();
    centred->setSpacing(0);
    content_ = new QWidget(scrolled);
    if (options.maxWidth > 0)
        content_->setMaximumWidth(options.maxWidth);
    centred->addStretch();
    // The content takes the width first, up to its maximum, and the stretches share the rest: a
    // viewport 1000 wide with a maximum of 760 leaves 120 on each side.
    centred->addWidget(content_, 1);
    centred->addStretch();
    scrolledColumn_->addLayout(centred, 1);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(options.margins);
    if (options.spacing >= 0)
        column_->setSpacing(options.spacing);
    scroll_->setWidget(scrolled);
    if (options.pullToRefresh) {
        pull_ = new platform::ui::PullToRefresh(scroll_, body_);
        pull_->setObjectName(options.name + QStringLiteral("Pull"));
    }
    // list() picks the pull-to-refresh when there is one, so this has to come after pull_ is set.
    bodyColumn_->addWidget(list(), 1);
    states_->setContent(body_);
}

void PageScaffold::addAbove(QWidget *widget)
{
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(widget);
    addAbove(row);
}

void PageScaffold::addAbove(QLayout *layout)
{
    // As wide as the column under it, and centred with it.
    auto *holder = new QWidget(states_->parentWidget());
    holder->setLayout(layout);
    if (maxWidth_ > 0)
        holder->setMaximumWidth(maxWidth_);
    auto *centred = new QHBoxLayout();
    centred->setSpacing(0);
    centred->addStretch();
    centred->addWidget(holder, 1);
    centred->addStretch();
    // Inserting at the index of the states puts each new row below the earlier ones and directly
    // above the states.
    frame_->insertLayout(frame_->indexOf(states_), centred);
}

void PageScaffold::addFullWidth(QWidget *widget)
{
    // The centred column is the last item, so count() - 1 is the place just above it; several
    // full-width rows keep the order they were added in.
    scrolledColumn_->insertWidget(scrolledColumn_->count() - 1, widget);
}

QWidget *PageScaffold::list() const
{
    if (pull_)
        return pull_;
    return scroll_;
}

} // namespace zumbel
