// The sheet in which the report form picks a child: the offered children by
// name, searchable by name or class, with a count line; a tap closes the
// sheet with that child.
#pragma once

#include "app/data/models/child.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class SearchField;
class WindowHost;
} // namespace platform::ui

class ChildPickerSheet : public QWidget {
    Q_OBJECT
public:
    ChildPickerSheet(std::shared_ptr<const AppLocalizations> texts, QList<Child> children,
                     std::optional<QString> markedId, std::optional<QString> title = std::nullopt,
                     std::optional<QString> subtitle = std::nullopt, QWidget *parent = nullptr);

    // Opens the sheet at 85 % of the window and waits for the chosen child.
    static QCoro::Task<std::optional<Child>> pick(platform::ui::WindowHost *host,
                                                  std::shared_ptr<const AppLocalizations> texts, QList<Child> children,
                                                  std::optional<QString> markedId,
                                                  std::optional<QString> title = std::nullopt,
                                                  std::optional<QString> subtitle = std::nullopt);

    // The listed children: by name, narrowed by the query.
    static QList<Child> filtered(QList<Child> children, const QString &query);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refill();
    QWidget *rowFor(const Child &child);

    std::shared_ptr<const AppLocalizations> texts_;
    QList<Child> children_;
    std::optional<QString> markedId_;
    QString query_;
    platform::ui::SearchField *search_;
    QLabel *count_;
    QWidget *list_;
    QVBoxLayout *rows_;
};

} // namespace zumbel
