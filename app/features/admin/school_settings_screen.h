// The school's settings ("/admin/school-settings"): its details with an edit
// sheet, its operating days as seven chips, and where holidays are kept.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

class QFrame;
class QLabel;
class QPushButton;

namespace zumbel {

class OperatingDaysWriter;
class PageTitleBar;
class StatePages;

class SchoolSettingsScreen : public RenderedWidget {
    Q_OBJECT
public:
    explicit SchoolSettingsScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    OperatingDaysWriter *daysWriter() const { return writer_; }
    QCoro::Task<void> showEditSheet();

protected:
    void render() override;

private:
    QCoro::Task<void> refresh();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    OperatingDaysWriter *writer_;
    QJsonObject school_;
    PageTitleBar *bar_;
    StatePages *stack_;
    QList<QFrame *> cards_;
    QLabel *detailsHeading_;
    QPushButton *edit_;
    QList<QPair<QLabel *, QLabel *>> infoRows_; // name, address, phone, email
    QLabel *daysHeading_;
    QLabel *daysLine_;
    QList<QPushButton *> dayChips_;
    QLabel *hint_;
};

} // namespace zumbel
