// The sheet that tags children on the photos: a search by name, "Select all
// visible", "Clear all", a checkbox per child and "Done (n tagged)". It works
// on a copy; only "Done" hands the selection back.
#pragma once

#include "app/data/models/child.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class SearchField;
}

class TagChildrenSheet : public QWidget {
    Q_OBJECT
public:
    TagChildrenSheet(const AppLocalizations &texts, QList<Child> children, QStringList tagged,
                     QWidget *parent = nullptr);

    const QStringList &selected() const { return selected_; }
    const QString &query() const { return query_; }
    // The children listed under the current query.
    QList<Child> listed() const;
    platform::ui::SearchField *search() const { return search_; }

signals:
    // "Done": the selection in selection order.
    void done(const QStringList &selected);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void toggle(const QString &childId, bool on);

    const AppLocalizations *texts_;
    QList<Child> children_;
    QStringList selected_;
    QString query_;
    QLabel *count_;
    platform::ui::SearchField *search_;
    QWidget *list_;
    QVBoxLayout *listColumn_;
    QPushButton *done_;
};

} // namespace zumbel
