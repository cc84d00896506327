// Linking one of the school's active children without a family to this
// family: the candidates load once and filter by name as the user types.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/child.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <optional>

class QLabel;
class QStackedWidget;

namespace zumbel {

class KeyedColumn;

namespace platform::ui {
class SearchField;
class WindowHost;
} // namespace platform::ui

namespace families {

class LinkChildSheet : public RenderedWidget {
    Q_OBJECT
public:
    LinkChildSheet(platform::state::ProviderContainer &container, QString familyId, QWidget *parent = nullptr);

    // On success the family's children and the families list reload and the sheet closes.
    static QCoro::Task<void> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host,
                                  QString familyId);

    // Active children of the school without a family, first name Z to A.
    static QCoro::Task<QList<Child>> candidates(platform::state::ProviderContainer *container, QString schoolId);
    // Those whose lower-cased full name contains query (lower case).
    static QList<Child> filter(const QList<Child> &children, const QString &query);

    KeyedColumn *rows() const { return rows_; }
    QCoro::Task<void> link(QString childId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render() override;
    QCoro::Task<void> load();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString familyId_;
    std::optional<QString> schoolId_;
    std::optional<QList<Child>> loaded_;
    QString loadError_;
    QString query_;
    bool loadRequested_ = false;
    // A second tap while one link runs is ignored.
    platform::ui::ActionFlag linking_;
    QLabel *title_;
    QLabel *line_;
    QStackedWidget *body_;
    QLabel *message_;
    platform::ui::SearchField *search_;
    KeyedColumn *rows_;
};

} // namespace families
} // namespace zumbel
