// The child's outstanding supply requests with a button that marks each one
// fulfilled, and new requests sent home, one row per chosen item. Straight to
// the backend: no local copy and no outbox, so it works online only.
#pragma once

#include "app/data/models/supply_request.h"
#include "app/data/repositories/supply_requests_repository.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class BusyButton;
class MultiSelectChips;
class Spinner;
} // namespace platform::ui

// "<m>m ago", "<h>h ago" or "<d>d ago" by whole units elapsed.
QString supplyRequestAge(const QDateTime &createdAt, const QDateTime &now, const AppLocalizations &texts);
// "d MMM · <age>", the date in English whatever the language.
QString supplyRequestWhen(const QDateTime &createdAt, const QDateTime &now, const AppLocalizations &texts);
QString supplyItemLabel(const AppLocalizations &texts, SupplyItem item);
// A custom item of "other" as stored, else the item's label.
QString supplyDisplayName(const AppLocalizations &texts, const SupplyRequest &request);

class SupplyRequestSheet : public QWidget {
    Q_OBJECT
public:
    SupplyRequestSheet(platform::state::ProviderContainer &container, QString childId, QString schoolId,
                       QWidget *parent = nullptr);

    bool isLoading() const { return loading_; }
    const QList<SupplyRequest> &pending() const { return pending_; }

    QCoro::Task<void> submit();
    QCoro::Task<void> markFulfilled(SupplyRequest request);

private:
    QCoro::Task<void> loadPending();
    void renderPending();
    void refreshSend();

    platform::state::ProviderContainer *container_;
    QString childId_;
    QString schoolId_;
    bool sending_ = false;
    bool loading_ = true;
    QList<SupplyRequest> pending_;
    QSet<QString> marking_;
    // Row ids of the requests being sent, by item, until they are stored,
    // and what each press sent under them.
    QHash<QString, QString> requestIds_;
    QHash<QString, SupplyRequestsRepository::NewRequest> sent_;
    // Ids sent with what has changed since: closed by the next press that stores.
    QStringList replaced_;

    platform::ui::Spinner *loadingSpinner_;
    QWidget *pendingBox_;
    QVBoxLayout *pendingRows_;
    platform::ui::MultiSelectChips *items_;
    QWidget *customBox_;
    QLineEdit *customItem_;
    QLineEdit *notes_;
    platform::ui::BusyButton *send_;
};

} // namespace zumbel
