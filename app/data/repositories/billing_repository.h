// The school's billing and the families it bills: families and parents, fee
// templates, billing settings and sibling discounts, monthly invoices,
// payments, the billing summary and the overdue list.
//
// Lists of families, a family's children, parents and invoice lines are
// written through to the entity cache and answered from it when the backend
// fails; templates, settings, rules and the overdue list answer empty or
// default values instead. Writes reach the backend directly and throw.
#pragma once

#include "app/core/sync/entity_cache_service.h"
#include "app/data/models/billing_enums.h"
#include "app/data/models/billing_settings.h"
#include "app/data/models/billing_summary.h"
#include "app/data/models/child.h"
#include "app/data/models/family.h"
#include "app/data/models/fee_assignment_with_details.h"
#include "app/data/models/fee_template.h"
#include "app/data/models/parent_record.h"
#include "app/data/models/payment.h"
#include "app/data/models/sibling_discount_rule.h"
#include "app/data/repositories/billing_month_rules.h"
#include "app/data/repositories/data_write.h"
#include "app/data/repositories/device_ids.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace zumbel {

class BillingRepository {
public:
    // One rung of the sibling discount ladder as the settings screen edits it.
    struct RankDiscount {
        RankDiscount(int r, double pct) : rank(r), discountPct(pct) { }
        int rank;
        double discountPct;
    };

    BillingRepository(platform::backend::BackendClient &client, std::shared_ptr<EntityCacheService> cache,
                      DataWrites writes = {});

    // ---- Families and parents ----------------------------------------------
    // With the numbers of active children and parent records of each family.
    QCoro::Task<QList<Family>> getFamilies(QString schoolId);
    // createId: made when the user started this create (see DeviceIds), the
    // same on every press; none makes a create nobody presses again.
    QCoro::Task<Family> createFamily(QString displayName, QString schoolId, std::optional<QString> notes = std::nullopt,
                                     QString createId = {});
    // Notes none clears them.
    QCoro::Task<Family> updateFamily(QString displayName, QString familyId, std::optional<QString> notes);
    QCoro::Task<void> assignChildToFamily(QString childId, QString familyId);
    // Removes the child's guardian links, then takes it out of its family.
    QCoro::Task<void> unlinkChild(QString childId);
    // The backend's own family code is replaced by a new one.
    QCoro::Task<void> regenerateFamilyCode(QString familyId);
    QCoro::Task<void> updateDebtorCode(QString familyId, QString debtorCode);
    // changes: column name to new value, sent as given; fails when no row changed.
    QCoro::Task<void> updateParentRecord(QString parentId, QJsonObject changes);
    // The parent record goes, with its links to the family's children.
    QCoro::Task<void> deleteParentRecord(QString parentId);
    // A new family with the child in it. Pressed again after either step
    // failed, the family stored by the first press is the one linked.
    QCoro::Task<Family> createFamilyWithChild(QString childId, QString displayName, QString schoolId,
                                              QString createId = {});
    // Active children, youngest first, with allergies, conditions and class name.
    QCoro::Task<QList<Child>> getChildrenForFamily(QString familyId);
    // Primary contacts first.
    QCoro::Task<QList<ParentRecord>> getParentRecords(QString familyId);
    // Always a primary and billing contact.
    QCoro::Task<ParentRecord> createParentRecord(QString schoolId, QString familyId, QString fullName,
                                                 std::optional<QString> email, std::optional<QString> phone,
                                                 QString relationship, bool isEmergencyContact, QString createId = {});

    // ---- Fee templates -----------------------------------------------------
    // Active first, then by name Z to A; empty when the backend fails.
    QCoro::Task<QList<FeeTemplate>> getFeeTemplates(QString schoolId);
    // classId none: every class. The new template is active.
    QCoro::Task<FeeTemplate> createFeeTemplate(QString schoolId, std::optional<QString> classId, QString name,
                                               double baseAmount, FeeType type, FeeCategory category,
                                               bool applySiblingDiscount, QString createId = {});
    QCoro::Task<FeeTemplate> updateFeeTemplate(QString templateId, std::optional<QString> classId, QString name,
                                               double baseAmount, FeeType type, FeeCategory category,
                                               bool applySiblingDiscount, bool isActive);
    QCoro::Task<void> deleteFeeTemplate(QString templateId);

    // ---- Settings and sibling discounts ----------------------------------
    // The defaults when the school has no row or the backend fails.
    QCoro::Task<BillingSettings> getBillingSettings(QString schoolId);
    QCoro::Task<BillingSettings> upsertBillingSettings(BillingSettings settings);
    // Highest rank first; empty when the backend fails.
    QCoro::Task<QList<SiblingDiscountRule>> getSiblingDiscountRules(QString schoolId);
    // The same two reads with the failure thrown: for a form that writes them
    // back and for invoice generation, where defaults in place of the stored
    // values would be stored over them or billed.
    QCoro::Task<BillingSettings> readBillingSettings(QString schoolId);
    QCoro::Task<QList<SiblingDiscountRule>> readSiblingDiscountRules(QString schoolId);
    // Replaces the school's rules: the new ones are stored before the old ones
    // go, so a failure never leaves the school without rules.
    QCoro::Task<void> upsertSiblingDiscountRules(QList<RankDiscount> rules, QString schoolId);

    // ---- Invoices and payments --------------------------------------------
    // What a run did with one template, of the active children it applies to.
    struct TemplateResult {
        QString templateId;
        QString name;
        int created = 0; // invoice lines created
        // Children with a line under the template's fee for the month already.
        int alreadyBilled = 0;
        // Tuition: children with the month's tuition from another template.
        int tuitionElsewhere = 0;
        // Children whose line under the template's fee for the month was
        // cancelled: that key is taken, so they are not billed again.
        int cancelled = 0;
        // Children billed under a month that had lines of the template
        // already, by name.
        QStringList billedLate;
        // The due date of the lines this run wrote once the month had lines
        // (under this template or another); none on the month's first run.
        QDate lateDueDate;
    };
    // What a run of invoice generation did for the month.
    struct GenerationResult {
        int created = 0; // invoice lines created
        // Children a tuition template did not bill: they already had a
        // tuition line for the month from another template.
        int alreadyBilledTuition = 0;
        // Names of the children left without tuition for the month: an
        // all-classes tuition template was billed, which leaves them out, and
        // their class's own tuition template was not chosen.
        QStringList withoutTuition;
        QList<TemplateResult> templates; // in the order given
    };
    // Bills every listed template for the month of billingMonth, the month's
    // first lines due on dueDate. A month billed before bills the active
    // children the template applies to that have no line under its fees yet,
    // at the sibling positions their family's billed lines leave free. Once
    // the month has lines, every line written, a template's first included,
    // is due no earlier than billing_month::lateDueDate of billedOn (today
    // when none): under a fee of the month's own, due then, when the month's
    // fee is due earlier. An all-classes tuition template leaves out the children
    // of classes with an active tuition template of their own, and a child
    // has at most one tuition line for a month, whichever template and
    // whichever run billed it.
    QCoro::Task<GenerationResult> generateInvoices(QDate billingMonth, QDate dueDate, QString schoolId,
                                                   QList<FeeTemplate> templates, QDate billedOn = {});
    // Newest first, at most 500; status none gives every status. A status
    // lists the lines that show it: overdue ones (by the one rule) under
    // overdue, and only there unless part-paid, which partial lists too.
    QCoro::Task<QList<FeeAssignmentWithDetails>>
    getFeeAssignments(QString schoolId, std::optional<FeeAssignmentStatus> status = std::nullopt);
    // Lines of the family's children that are not cancelled, newest first, at most 200.
    QCoro::Task<QList<FeeAssignmentWithDetails>> getAssignmentsForFamily(QString familyId);
    // Stores the payment, then sets the line paid once its payments reach
    // finalAmount, partial before that. paymentId (made here when empty) is
    // the payment's own: sending it again after an answer was lost finds the
    // payment stored instead of storing it twice.
    QCoro::Task<Payment> recordPayment(QString assignmentId, PaymentMethod method, std::optional<QString> notes,
                                       std::optional<QString> reference, double amount, double finalAmount,
                                       QString paymentId = {});
    // The line's status by its payments, in whole cents: paid once they reach
    // finalAmount, partial before that.
    static FeeAssignmentStatus settledStatus(double finalAmount, const QList<Payment> &payments);
    // The line as the lists read it; none when it is out of reach.
    QCoro::Task<std::optional<FeeAssignmentWithDetails>> getFeeAssignment(QString assignmentId);
    // Latest payment first.
    QCoro::Task<QList<Payment>> getPaymentsForAssignment(QString assignmentId);
    // Throws WriteRefused when the line's rules left it unchanged.
    QCoro::Task<void> updateAssignmentStatus(QString assignmentId, FeeAssignmentStatus status);
    QCoro::Task<BillingSummary> getBillingSummary(QString schoolId);
    // Every open line past its due date, earliest due date first; empty when the backend fails.
    QCoro::Task<QList<FeeAssignmentWithDetails>> getOverdueAssignments(QString schoolId);

    // "March 2026": the English month name and the year, whatever the language.
    static QString periodLabel(const QDate &date);

private:
    QCoro::Task<QStringList> getFeeIdsForSchool(QString schoolId);
    QCoro::Task<QList<Family>> getFamiliesOnline(QString schoolId);
    QCoro::Task<QList<FeeAssignmentWithDetails>> getFeeAssignmentsOnline(QString schoolId,
                                                                         std::optional<FeeAssignmentStatus> status);
    QCoro::Task<QList<FeeAssignmentWithDetails>> getAssignmentsForFamilyOnline(QString familyId);
    QCoro::Task<QList<FeeAssignmentWithDetails>> getOverdueAssignmentsOnline(QString schoolId);
    // Inserts the template's lines and answers the children they bill; a
    // failure removes the fee row made by this run (ownFee) before it is
    // passed on. Lines already stored under these lines' ids (this request
    // sent before) count as inserted.
    QCoro::Task<QSet<QString>> insertLines(QString feeId, QJsonArray lines, bool ownFee);
    // Removes a fee row this run stored; a failure is only logged.
    QCoro::Task<void> takeBackFee(QString feeId);
    // Whether the school's month has an invoice line under any template.
    QCoro::Task<bool> monthHasLines(QString schoolId, QDate periodStart);
    // The classes with an active tuition template of their own; read only
    // when an all-classes tuition template is to be billed.
    QCoro::Task<QSet<QString>> classesWithOwnTuition(QString schoolId, QList<FeeTemplate> templates);
    // The children with a tuition line for the month that is not cancelled.
    QCoro::Task<QSet<QString>> childrenWithTuition(QString schoolId, QDate periodStart);
    // One of a template's fees for a month.
    struct MonthFee {
        QString id;
        QDate dueDate;
        QDate periodStart;
        bool ownRow = false; // stored by this run: taken back when its lines fail
    };
    // Stores a fee row of the month; the fee of that month and due date,
    // this one or another run's, none when that went meanwhile.
    QCoro::Task<std::optional<MonthFee>> insertFee(QJsonObject fee);
    // The template's fees for the month that starts on periodStart, the
    // earliest start first: one a due date, and others stored elsewhere
    // with another start.
    QCoro::Task<QList<MonthFee>> monthFees(QString schoolId, QString templateId, QDate periodStart);
    // The children with a line under the fees: live (with the line's
    // discount), or cancelled only; and the children of the live lines as
    // rows of children, so that those who left still count as siblings.
    struct BilledLines {
        QHash<QString, double> live;
        QSet<QString> cancelled;
        QJsonArray children;
        bool isEmpty() const { return live.isEmpty() && cancelled.isEmpty(); }
    };
    QCoro::Task<BilledLines> childrenBilledUnder(QList<MonthFee> fees);
    // The live lines of the month under the school's other templates that
    // apply sibling discounts: by child, each one's discount and whom its
    // template bills; and the rows of their children.
    struct SiblingLines {
        QHash<QString, QList<billing_month::OtherLine>> lines;
        QJsonArray children;
    };
    QCoro::Task<SiblingLines> siblingLinesElsewhere(QString schoolId, QString templateId, QDate periodStart);
    std::optional<QString> signedInUserId() const;

    platform::backend::BackendClient *client_;
    std::shared_ptr<EntityCacheService> cache_;
    DataWrites writes_;
    // Families, parents and fee templates created here whose outcome is not known.
    DeviceIds ids_;
};

} // namespace zumbel
