// Picks one child for a new thread: a search over full names and class names
// and a list of rows; closes with the tapped child.
#pragma once

#include "app/data/models/child.h"

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zumbel {

namespace platform::ui {
class SearchField;
}

class MessageChildPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit MessageChildPickerSheet(QList<Child> children, QWidget *parent = nullptr);

    // Those whose lower-cased full name or class name contains the lower-cased
    // query (untrimmed: spaces take part); all for an empty query.
    static QList<Child> filtered(const QList<Child> &children, const QString &query);

    platform::ui::SearchField *searchField() const { return search_; }
    const QString &query() const { return query_; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void render();
    void retext();
    QWidget *row(const Child &child);

    QList<Child> children_;
    QString query_;
    QLabel *title_;
    platform::ui::SearchField *search_;
    QLabel *noMatch_;
    QScrollArea *scroll_;
    QWidget *rows_;
    QVBoxLayout *rowsLayout_;
};

} // namespace zumbel
