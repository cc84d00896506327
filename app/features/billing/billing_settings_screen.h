// The school's billing settings ("/billing/settings"): due day, grace period,
// the sibling discount ladder and the bank details, saved together.
#pragma once

#include "app/core/widgets/rendered_widget.h"
#include "app/data/models/billing_settings.h"
#include "app/data/models/sibling_discount_rule.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zumbel {

class AppLocalizations;
class PageTitleBar;
class StatePages;

class BillingSettingsScreen : public RenderedWidget {
    Q_OBJECT
public:
    struct LadderRow {
        int rank;
        double discountPct;
        bool operator==(const LadderRow &) const = default;
    };
    static constexpr int kMaxRanks = 6;

    explicit BillingSettingsScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    // "1st child", "2nd child", "3rd child", "<n>th child" (Afrikaans "1ste/2de/3de/<n>de kind").
    static QString rankName(int rank, const AppLocalizations &texts);
    // The ladder after removing the row at index (never the first), numbered 1, 2, 3… again.
    static QList<LadderRow> withoutRow(QList<LadderRow> ladder, int index);

    const QList<LadderRow> &ladder() const { return ladder_; }
    bool isLoaded() const { return loaded_; }
    QCoro::Task<void> save();
    void showSaving(bool busy);

private:
    void render() override;
    void loadFromSettings(const BillingSettings &settings, const QList<SiblingDiscountRule> &rules);
    void renderLadder(const AppLocalizations &texts);
    QLineEdit *addField(QVBoxLayout *column, const QString &name, QLabel **label);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    PageTitleBar *bar_;
    QPushButton *barSave_;
    StatePages *stack_;
    QList<QLabel *> labels_; // texts set in render(), by object name
    QComboBox *dueDay_;
    QComboBox *grace_;
    QVBoxLayout *ladderColumn_;
    QPushButton *addRank_;
    QLineEdit *bankName_;
    QLineEdit *holder_;
    QLineEdit *account_;
    QLineEdit *branch_;
    QLineEdit *prefix_;
    QPushButton *save_;

    bool loaded_ = false;
    platform::ui::ActionFlag saving_{[this](bool busy) { showSaving(busy); }};
    int dueDayValue_ = 7;
    int graceValue_ = 3;
    bool autoGenerate_ = false;
    QList<LadderRow> ladder_;
};

} // namespace zumbel
