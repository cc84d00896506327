// The sheet offered right after a child was added: link the child to one of
// the school's billing families, create a family by name and link it, or
// skip. Closes with true when linked, false when skipped.
#pragma once

#include "app/data/models/family.h"
#include "app/data/repositories/device_ids.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zumbel {

namespace platform::ui {
class BusyButton;
class WindowHost;
} // namespace platform::ui

class LinkToFamilySheet : public QWidget {
    Q_OBJECT
public:
    LinkToFamilySheet(platform::state::ProviderContainer &container, QString childId, QString childName,
                      QWidget *parent = nullptr);

    // Not dismissible by a tap outside; false when it closes without a value.
    static QCoro::Task<bool> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host,
                                  QString childId, QString childName);

    bool isNewFamilyMode() const { return newFamilyMode_; }
    bool isSaving() const { return saving_; }

    QCoro::Task<void> linkToExisting();
    QCoro::Task<void> createAndLink();

private:
    void render();
    void closeWith(bool linked);
    // After a write: the sheet closes with true, or shows the failure and stays.
    // created: the failure is of a new family's create and link.
    void finish(std::exception_ptr failure, bool created = false);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString childId_;
    QString childName_;
    std::optional<QString> selectedFamily_;
    bool newFamilyMode_ = false;
    // The one family this sheet creates, on every press.
    const QString createId_ = newCreateId();
    bool saving_ = false;
    QLabel *title_;
    QLabel *line_;
    QWidget *existing_;
    QProgressBar *loading_;
    QLabel *listMessage_;
    QComboBox *families_;
    platform::ui::BusyButton *link_;
    QPushButton *toNew_;
    QWidget *fresh_;
    QLabel *nameLabel_;
    QLineEdit *name_;
    platform::ui::BusyButton *create_;
    QPushButton *toExisting_;
    QPushButton *skip_;
};

} // namespace zumbel
