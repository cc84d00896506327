// A keyed column in a shown window: rows shown again are laid out by the time
// the update returns, in the order of the keys, as a reload or a search needs.
#include "app/core/widgets/keyed_column.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zumbel;

namespace {

TEST(KeyedColumn, RowsShownAgainAreLaidOutInKeyOrderAtOnce)
{
    QWidget window;
    auto *page = new QVBoxLayout(&window);
    page->setContentsMargins(0, 0, 0, 0);
    auto *column = new KeyedColumn(4, &window);
    page->addWidget(column);
    page->addStretch();
    window.resize(300, 600);
    window.show();
    const auto create = [](const QString &, QWidget *parent) {
        auto *row = new QWidget(parent);
        row->setFixedHeight(20);
        return row;
    };
    const auto nothing = [](QWidget *, const QString &, int) {};
    struct Step {
        const char *what;
        QStringList keys;
        bool shows; // a row comes into view: laid out before the update returns
    };
    const Step steps[] = {
        {"first rows", {"a", "b", "c", "d", "e"}, true},
        {"narrowed", {"b", "d"}, false},
        {"widened again", {"a", "b", "c", "d", "e"}, true},
        {"narrowed to a new order", {"e", "c"}, false},
        {"every row in a new order", {"e", "d", "c", "b", "a"}, true},
    };
    for (const Step &step : steps) {
        column->setRows(step.keys, create, nothing);
        for (const QString &key : QStringList{"a", "b", "c", "d", "e"})
            EXPECT_EQ(column->row(key)->isVisible(), step.keys.contains(key)) << step.what << " " << key.toStdString();
        // A row that only goes away leaves its place on a later layout pass.
        if (!step.shows)
            continue;
        int top = 0;
        for (const QString &key : step.keys) {
            QWidget *row = column->row(key);
            EXPECT_EQ(row->geometry(), QRect(0, top, 300, 20)) << step.what << " " << key.toStdString();
            top += 24;
        }
        EXPECT_EQ(column->height(), top - 4) << step.what;
    }
}

} // namespace
