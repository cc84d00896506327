// The sheet that picks the child a parent invite code is for: a search by
// name, class pills and the matching children sorted by first name.
#pragma once

#include "app/data/models/child.h"
#include "app/data/models/school_class.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class ChoiceChips;
class SearchField;
class WindowHost;
} // namespace platform::ui

class InviteChildPicker : public QWidget {
    Q_OBJECT
public:
    InviteChildPicker(std::shared_ptr<const AppLocalizations> texts, QList<Child> children, QList<SchoolClass> classes,
                      QWidget *parent = nullptr);

    // The children that pass: the lower-cased full name holds the lower-cased
    // query as typed (no trimming), and the class matches when one is chosen;
    // sorted by lower-cased first name.
    static QList<Child> matching(QList<Child> children, const QString &query, const std::optional<QString> &classId);

    // Opens the picker at 85 % of the window; the chosen child's id, or none.
    static QCoro::Task<std::optional<QString>> pick(platform::ui::WindowHost *host,
                                                    std::shared_ptr<const AppLocalizations> texts,
                                                    QList<Child> children, QList<SchoolClass> classes);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refill();

    std::shared_ptr<const AppLocalizations> texts_;
    QList<Child> children_;
    QString query_;
    std::optional<QString> classId_;
    platform::ui::SearchField *search_;
    platform::ui::ChoiceChips *classes_ = nullptr;
    QLabel *count_;
    QWidget *list_;
    QVBoxLayout *rows_;
};

} // namespace zumbel
