// The page of one family ("/families/:familyId"): header and codes, notes,
// outstanding balance, children, parents, medical summary and invoice lines.
// Super administrators and administrators also unlink children and remove parents.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/child.h"
#include "app/data/models/family.h"
#include "app/data/models/parent_record.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QPointer>
#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zumbel {

class PageTitleBar;

namespace platform::ui {
class PullToRefresh;
}

namespace families {

class FamilyCodesCard;

class FamilyDetailScreen : public RenderedWidget {
    Q_OBJECT
public:
    FamilyDetailScreen(platform::state::ProviderContainer &container, QString familyId, QWidget *parent = nullptr);

    const QString &familyId() const { return familyId_; }
    platform::ui::PullToRefresh *puller() const { return pull_; }

    // The parent's removal and the child's unlinking after their confirmation.
    // Unlinking drops the child's guardian links before its family id, so a
    // failure between the two leaves the child in the family, and pressing
    // again completes it.
    static QCoro::Task<void> removeParent(QPointer<platform::state::ProviderContainer> container, QString parentId);
    static QCoro::Task<void> unlinkChild(QPointer<platform::state::ProviderContainer> container, QString childId);
    // Reloads the four lists without waiting.
    static void refresh(platform::state::ProviderContainer &container, const QString &familyId);

private:
    void render() override;
    void openParentSheet(std::optional<ParentRecord> parent);
    QCoro::Task<void> confirmRemoval(QString title, QString message, std::function<QCoro::Task<void>()> removal);
    void confirmRemoveParent(const ParentRecord &parent);
    void confirmUnlinkChild(const Child &child);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QString familyId_;
    std::optional<Family> family_;
    PageTitleBar *bar_;
    QToolButton *edit_;
    platform::ui::PullToRefresh *pull_;
    QWidget *content_;
    QVBoxLayout *column_;
    FamilyCodesCard *codes_;
};

} // namespace families
} // namespace zumbel
