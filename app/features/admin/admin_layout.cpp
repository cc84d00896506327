/*
 * Builds two widget trees for the administration screens: a loading placeholder and a scrolling
 * column placed into a StatePages. The widgets hang on the parent passed in, so Qt's parent
 * ownership frees them.
 */
#include "app/features/admin/admin_layout.h"

#include "app/core/widgets/state_pages.h"
#include "platform/ui/pull_to_refresh.h"
#include "shared/shimmer_list.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

QWidget *staffListPlaceholder(QWidget *parent)
{
    auto *loading = new QWidget(parent);
    auto *column = new QVBoxLayout(loading);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(new ShimmerList(3, 72, 8, loading));
    // The stretch takes up the spare height, keeping the cards at the top.
    column->addStretch();
    return loading;
}

QVBoxLayout *scrollingColumn(StatePages *pages, const QMargins &margins, std::function<QCoro::Task<void>()> onRefresh,
                             const QString &pullName)
{
    auto *scroll = new QScrollArea(pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    // The layout has to be on content before this call, since QScrollArea does not show a widget
    // whose layout is added later. The scroll area owns content from here on, and with it the
    // returned column.
    scroll->setWidget(content);
    // An empty function means no pulling: the scroll area itself becomes the content and pullName
    // is ignored. Otherwise the pull wraps the scroll area and takes its place.
    if (!onRefresh) {
        pages->setContent(scroll);
        return column;
    }
    auto *pull = new platform::ui::PullToRefresh(scroll, pages);
    pull->setObjectName(pullName);
    pull->setOnRefresh(std::move(onRefresh));
    pages->setContent(pull);
    return column;
}

} // namespace zumbel
