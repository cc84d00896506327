// The frame of a page, built once into the page widget: a title bar (when it
// has one), the loading placeholder and the error text that stand in for the
// content, and the content as a scrolling column, under pull-to-refresh when
// the page has it. A screen adds only its own content.
#pragma once

#include <QMargins>
#include <QString>
#include <functional>

class QLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace zumbel {

namespace platform::ui {
class PullToRefresh;
}

class PageTitleBar;
class StatePages;

struct PageScaffoldOptions {
    // Names the parts: the title bar's "<name>Back" and "<name>Title",
    // "<name>Error" and "<name>Pull".
    QString name{};
    bool titleBar = true;
    // The error text's name when it is not "<name>Error".
    QString errorName{};
    // Between the title bar, what a screen adds above the states, and them.
    int frameSpacing = 0;
    // Makes the loading placeholder when a page has its own.
    std::function<QWidget *(QWidget *parent)> loading{};
    // The loading placeholder: rows of shimmer in a column padded by
    // shimmerMargins; a page without rows loads on a blank page.
    int shimmerRows = 5;
    double shimmerHeight = 72;
    double shimmerSpacing = 8;
    QMargins shimmerMargins{16, 16, 16, 16};
    // Around the scroll area and what a screen puts beside it in the body.
    QMargins bodyMargins{0, 0, 0, 0};
    int bodySpacing = -1; // the style's
    // The scrolling column, centred and no wider than this on wide windows
    // (margins included) so lines stay readable; 0 lets it span the page.
    int maxWidth = 760;
    QMargins margins{16, 16, 16, 16};
    int spacing = -1; // the style's
    // Pull-to-refresh around the column; the screen says what it runs.
    bool pullToRefresh = false;
};

class PageScaffold {
public:
    // Lays page out; page must have no layout yet.
    PageScaffold(QWidget *page, PageScaffoldOptions options);

    // Adds a row between the title bar and the states (a search field, filters).
    void addAbove(QWidget *widget);
    void addAbove(QLayout *layout);
    // Adds a row that scrolls with the column but spans the whole page (a
    // page's coloured header), above the column.
    void addFullWidth(QWidget *widget);

    // Null without a title bar.
    PageTitleBar *titleBar() const { return bar_; }
    StatePages *states() const { return states_; }
    // The content page of the states: the scroll area (or its pull-to-refresh)
    // in a column that can take more, such as an empty state above it.
    QWidget *body() const { return body_; }
    QVBoxLayout *bodyColumn() const { return bodyColumn_; }
    QScrollArea *scrollArea() const { return scroll_; }
    platform::ui::PullToRefresh *pull() const { return pull_; }
    // The scroll area, or the pull-to-refresh around it.
    QWidget *list() const;
    QWidget *content() const { return content_; }
    QVBoxLayout *column() const { return column_; }

private:
    int maxWidth_;
    QVBoxLayout *frame_;
    PageTitleBar *bar_ = nullptr;
    StatePages *states_;
    QWidget *body_;
    QVBoxLayout *bodyColumn_;
    QScrollArea *scroll_;
    platform::ui::PullToRefresh *pull_ = nullptr;
    QVBoxLayout *scrolledColumn_;
    QWidget *content_;
    QVBoxLayout *column_;
};

} // namespace zumbel
