// The school's incident reports ("/admin/incidents"): today's first, older
// days behind "Show older", a search by child name and severity chips; a tile
// opens the whole report, "New Incident" the report form.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zumbel {

class AppLocalizations;
class IncidentAppBar;

namespace platform::ui {
class ChoiceChips;
class PullToRefresh;
class SearchField;
} // namespace platform::ui

class IncidentsListScreen : public QWidget {
    Q_OBJECT
public:
    explicit IncidentsListScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    const QString &query() const { return query_; }
    const std::optional<QString> &severityFilter() const { return severity_; }
    bool showsOlder() const { return showOlder_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void render();
    void buildList(const AppLocalizations &texts, const QList<QJsonObject> &rows);
    void addHeader(const QString &text);
    std::optional<QString> schoolId() const;
    QCoro::Task<void> newIncident();
    QCoro::Task<void> refresh();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString query_;
    std::optional<QString> severity_;
    bool showOlder_ = false;
    // What the list shows now, so that a render with nothing new keeps it.
    QList<QJsonObject> shownRows_;
    QString shownKey_;

    IncidentAppBar *appBar_;
    QStackedWidget *pages_; // shimmer, error, nothing, content
    QLabel *userError_;
    platform::ui::SearchField *search_;
    platform::ui::ChoiceChips *chips_;
    QStackedWidget *listPages_; // shimmer, error, list
    QLabel *listError_;
    QScrollArea *scroll_;
    platform::ui::PullToRefresh *pull_;
    QWidget *listContent_;
    QVBoxLayout *listColumn_;
    QPushButton *newButton_;
};

} // namespace zumbel
