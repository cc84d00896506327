/*
 * Reads and writes a school's billing data: families, parents, fee templates, settings, discount
 * rules, invoices and payments. Reads of families and invoice lines store their rows in the entity
 * cache and fall back to them when the request fails; templates, settings, rules and the overdue
 * list fall back to empty or default values instead. generateInvoices is the core: it reads the
 * month's state, stores fees and their lines, and reads the month again when another run got in
 * between. Ids are made before a row is sent, so a repeated request can be recognised as the same
 * write.
 */
#include "app/data/repositories/billing_repository.h"

#include "app/core/sync/duplicate_id.h"
#include "app/data/models/line_amounts.h"
#include "app/data/models/record_reading.h"
#include "app/data/repositories/billing_month_rules.h"
#include "app/data/repositories/cached_reads.h"
#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"
#include "platform/core/uuid.h"
#include "platform/core/write_refused.h"
#include "shared/rand_format.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace zumbel {

using platform::backend::BackendClient;
using platform::backend::OrderOptions;
using platform::backend::QueryBuilder;
using platform::core::debugLog;
using platform::core::errorText;
using platform::core::formatDate;
using platform::core::JsonReader;
using record_reading::textOrNull;
using namespace billing_month;

namespace {

const QString kFamilies = QStringLiteral("families");
const QString kChildren = QStringLiteral("children");
const QString kParents = QStringLiteral("parent_records");
const QString kAssignments = QStringLiteral("fee_assignments");
const QString kFees = QStringLiteral("fees");
const QString kPayments = QStringLiteral("payments");
// One fee per school, template, month and due date; one line per fee and
// child, and per template, month and child.
const QString kFeeMonthKey = QStringLiteral("fees_school_id_template_id_billing_period_start_due_date_key");
// This name and the two beside it are compared with the constraint named in a refused insert, so
// they must match the database's constraint names exactly. Otherwise a harmless duplicate would be
// thrown as a failure.
const QString kLineChildKey = QStringLiteral("fee_assignments_fee_id_child_id_key");
const QString kLineMonthKey = QStringLiteral("fee_assignments_template_month_child");
// The two count keys are not columns of the table. They are added to the cached copy of a family
// row and read back by familyFromCache, so the counts survive offline.
const QString kChildCount = QStringLiteral("__child_count");
const QString kParentCount = QStringLiteral("__parent_count");

// With the amounts paid on each line, which what is owed counts.
const QString kLineSelect = QStringLiteral(
    "*, children(first_name, last_name, family_id, families(display_name), classes(name)), "
    "fees(name, due_date, billing_period_start, billing_period_end), payments(amount)");

// The prefix keeps lists of one table apart in the cache: invoice lines are stored both under a
// school and under a family.
QString schoolScope(const QString &id)
{
    return QStringLiteral("school:") + id;
}
QString familyScope(const QString &id)
{
    return QStringLiteral("family:") + id;
}

// Takes the query by value, so it lives in the coroutine's frame for as long as the request runs.
// An answer that is not an object becomes an empty object.
QCoro::Task<QJsonObject> fetchOne(QueryBuilder query)
{
    auto task = query.execute();
    const QJsonValue value = co_await std::move(task);
    co_return value.toObject();
}

template<typename T>
QList<T> readAll(const QJsonArray &rows, T (*read)(const QJsonObject &))
{
    QList<T> out;
    out.reserve(rows.size());
    for (const QJsonValue &row : rows)
        out.append(read(row.toObject()));
    return out;
}

// The same for documents from the cache, which come as a list of objects rather than a JSON array,
// so online and offline rows go through one reader function.
template<typename T>
QList<T> readAll(const QList<QJsonObject> &documents, T (*read)(const QJsonObject &))
{
    QList<T> out;
    out.reserve(documents.size());
    for (const QJsonObject &document : documents)
        out.append(read(document));
    return out;
}

// Counts rows per non-null "family_id".
QHash<QString, int> countByFamily(const QJsonArray &rows, const QString &table)
{
    QHash<QString, int> counts;
    for (const QJsonValue &row : rows) {
        const auto familyId = JsonReader(row.toObject(), table).optString(QStringLiteral("family_id"));
        if (familyId)
            ++counts[*familyId];
    }
    return counts;
}

// A document without the count keys gives a family with zero children and zero parents.
Family familyFromCache(const QJsonObject &document)
{
    const JsonReader reader(document, kFamilies);
    return Family::fromMap(document).withCounts(reader.optInt32(kChildCount).value_or(0),
                                                reader.optInt32(kParentCount).value_or(0));
}

// The lines a filter by status lists (all lines for none): what their badge
// shows, overdue by the one rule, and part-paid lines under partial too.
QList<FeeAssignmentWithDetails> shownAs(QList<FeeAssignmentWithDetails> lines,
                                        std::optional<FeeAssignmentStatus> status)
{
    if (!status)
        return lines;
    // Taken once, so that the lines of one list are judged against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    QList<FeeAssignmentWithDetails> kept;
    for (FeeAssignmentWithDetails &line : lines)
        if (line.listedUnder(*status, now))
            kept.append(std::move(line));
    return kept;
}

} // namespace

// The client is kept as a bare pointer and must outlive the repository; the cache is shared.
BillingRepository::BillingRepository(BackendClient &client, std::shared_ptr<EntityCacheService> cache,
                                     DataWrites writes)
    : client_(&client), cache_(std::move(cache)), writes_(std::move(writes))
{
}

std::optional<QString> BillingRepository::signedInUserId() const
{
    if (const auto user = client_->auth().user())
        return user->id;
    return std::nullopt;
}

// Needs a valid date, because the month number indexes the array: 14 March 2025 gives "March
// 2025". The names are fixed English text and do not follow the device's language.
QString BillingRepository::periodLabel(const QDate &date)
{
    static const char *const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    return QStringLiteral("%1 %2").arg(QLatin1String(months[date.month() - 1])).arg(date.year());
}

// ---- Families and parents ----------------------------------------------------

QCoro::Task<QList<Family>> BillingRepository::getFamilies(QString schoolId)
{
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the fallback has to await the cache. The other reads and writes here that
    // store a failure do so for the same reason.
    std::exception_ptr failure;
    try {
        auto online = getFamiliesOnline(schoolId);
        QList<Family> families = co_await std::move(online);
        co_return families;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after a failure of whatever kind, a refused request as well as a lost connection.
    // The log line is then the trace that the list came from the cache.
    debugLog(QStringLiteral("[Billing] getFamilies offline → cache: ") + errorText(failure));
    auto listed = cache_->list(kFamilies, schoolScope(schoolId));
    const QList<QJsonObject> documents = co_await std::move(listed);
    QList<Family> families = readAll(documents, &familyFromCache);
    co_return families;
}

// Makes three reads, of the families, their children and their parents, and counts the last two
// per family here. If one of them throws, nothing is cached and getFamilies turns to the earlier
// copy.
QCoro::Task<QList<Family>> BillingRepository::getFamiliesOnline(QString schoolId)
{
    auto familiesRead = fetchRows(client_->from(kFamilies)
                                      .select()
                                      .eq(QStringLiteral("school_id"), schoolId)
                                      .order(QStringLiteral("display_name")));
    const QJsonArray rows = co_await std::move(familiesRead);
    ids_.seen(rows);
    // Inactive children are not counted, which matches the list getChildrenForFamily returns.
    auto childrenRead = fetchRows(client_->from(kChildren)
                                      .select(QStringLiteral("family_id"))
                                      .eq(QStringLiteral("school_id"), schoolId)
                                      .eq(QStringLiteral("is_active"), true));
    const QJsonArray childRows = co_await std::move(childrenRead);
    auto parentsRead = fetchRows(
        client_->from(kParents).select(QStringLiteral("family_id")).eq(QStringLiteral("school_id"), schoolId));
    const QJsonArray parentRows = co_await std::move(parentsRead);

    const QHash<QString, int> children = countByFamily(childRows, kChildren);
    const QHash<QString, int> parents = countByFamily(parentRows, kParents);
    // Two lists are built side by side: rows with the counts added for the cache, and the families
    // returned to the caller. Both take their counts from the same two tables, so an offline start
    // shows the same numbers.
    QJsonArray documents;
    QList<Family> families;
    for (const QJsonValue &value : rows) {
        QJsonObject row = value.toObject();
        const Family family = Family::fromMap(row);
        const int childCount = children.value(family.id(), 0);
        const int parentCount = parents.value(family.id(), 0);
        row.insert(kChildCount, childCount);
        row.insert(kParentCount, parentCount);
        documents.append(row);
        families.append(family.withCounts(childCount, parentCount));
    }
    // Awaited before returning, so the cached copy is written by the time the caller has the list.
    // An exception from this step would also send getFamilies to the cache.
    auto write = cache_->putMany(kFamilies, documents, &EntityCacheService::idField, schoolScope(schoolId));
    co_await std::move(write);
    co_return families;
}

QCoro::Task<Family> BillingRepository::createFamily(QString displayName, QString schoolId, std::optional<QString> notes,
                                                    QString createId)
{
    const auto reported = writes_.reporting(DataWrite::familyCreated);
    const QJsonObject row{{QStringLiteral("school_id"), schoolId},
                          {QStringLiteral("display_name"), displayName},
                          {QStringLiteral("notes"), textOrNull(notes)}};
    auto insert = ids_.createRow(*client_, kFamilies, createId, row);
    const QJsonObject stored = co_await std::move(insert);
    co_return Family::fromMap(stored);
}

// Stores the family and then links the child to it. These are two requests, so the steps record
// how far they got: family is set once the row is stored, failure holds what stopped the run, and
// keptEarlier holds what storeRow reported about a row that kept its earlier content.
// finishedSteps is told about both outcomes before an exception leaves the method.
QCoro::Task<Family> BillingRepository::createFamilyWithChild(QString childId, QString displayName, QString schoolId,
                                                             QString createId)
{
    const auto reported = writes_.reporting(DataWrite::familyCreated);
    const QJsonObject row{{QStringLiteral("school_id"), schoolId},
                          {QStringLiteral("display_name"), displayName},
                          {QStringLiteral("notes"), QJsonValue::Null}};
    // A form opened anew for another child is another family.
    const QString kind = QStringLiteral("family for child");
    // key and content differ on purpose. key adds the child and identifies the form's request,
    // while content adds the id and is what goes to the table; for_child is not sent as a column.
    QJsonObject key = row;
    key.insert(QStringLiteral("for_child"), childId);
    const QString id = ids_.idFor(createId, kind, key);
    QJsonObject content = row;
    content.insert(QStringLiteral("id"), id);
    std::optional<Family> family;
    std::exception_ptr failure, keptEarlier;
    try {
        auto insert = ids_.storeRow(*client_, kFamilies, content);
        const OwnRow stored = co_await std::move(insert);
        // Set before the link is tried, so that has_value() below tells a family stored without
        // its child from one that was not stored.
        family = Family::fromMap(stored.row);
        keptEarlier = stored.keptEarlier;
        // Kept with its earlier name, the family still gets its child.
        auto linking = assignChildToFamily(childId, family->id());
        co_await std::move(linking);
    } catch (...) {
        failure = std::current_exception();
    }
    // A family perhaps stored without its child is linked by a press of a form opened anew.
    ids_.finishedSteps(id, kind, key, failure, family.has_value());
    // A failure of the steps themselves comes before the notice that an earlier row was kept,
    // because the caller must first learn that the child may not be linked.
    if (failure)
        std::rethrow_exception(failure);
    if (keptEarlier)
        std::rethrow_exception(keptEarlier);
    // Holds a value here: without a failure the try block ran to its end and set it.
    co_return *family;
}

QCoro::Task<Family> BillingRepository::updateFamily(QString displayName, QString familyId, std::optional<QString> notes)
{
    const auto reported = writes_.reporting(DataWrite::familySaved);
    const QJsonObject changes{{QStringLiteral("display_name"), displayName},
                              {QStringLiteral("notes"), textOrNull(notes)}};
    auto update = changedRow(client_->from(kFamilies).update(changes).eq(QStringLiteral("id"), familyId));
    const QJsonObject stored = co_await std::move(update);
    co_return Family::fromMap(stored);
}

// Overwrites the child's family without looking at an earlier one, so the call also moves a child
// from one family to another. createFamilyWithChild uses it for its second step, which therefore
// reports familyLinked as well as familyCreated.
QCoro::Task<void> BillingRepository::assignChildToFamily(QString childId, QString familyId)
{
    const auto reported = writes_.reporting(DataWrite::familyLinked);
    const QJsonObject changes{{QStringLiteral("family_id"), familyId}};
    auto update = changedRows(client_->from(kChildren).update(changes).eq(QStringLiteral("id"), childId));
    co_await std::move(update);
}

QCoro::Task<QList<Child>> BillingRepository::getChildrenForFamily(QString familyId)
{
    QueryBuilder query = client_->from(kChildren)
                             .select(QStringLiteral("*, child_allergies(*), child_conditions(*), classes(name)"))
                             .eq(QStringLiteral("family_id"), familyId)
                             .eq(QStringLiteral("is_active"), true)
                             .order(QStringLiteral("date_of_birth"));
    // Goes under the family's scope, so this list stays apart from rows of the same table stored
    // under another scope.
    auto task = cached::listThrough<Child>(cache_, query, kChildren, familyScope(familyId),
                                           QStringLiteral("[Billing] getChildrenForFamily offline → cache: "));
    QList<Child> children = co_await std::move(task);
    co_return children;
}

QCoro::Task<QList<ParentRecord>> BillingRepository::getParentRecords(QString familyId)
{
    QueryBuilder query = client_->from(kParents)
                             .select()
                             .eq(QStringLiteral("family_id"), familyId)
                             .order(QStringLiteral("is_primary_contact"));
    auto task = cached::listThrough<ParentRecord>(cache_, query, kParents, familyScope(familyId),
                                                  QStringLiteral("[Billing] getParentRecords offline → cache: "));
    QList<ParentRecord> parents = co_await std::move(task);
    // The ids are passed on one by one because listThrough returns parsed records, not the rows
    // that the other reads hand to ids_.
    for (const ParentRecord &parent : std::as_const(parents))
        ids_.seen(parent.id());
    co_return parents;
}

// A new parent is stored as primary and billing contact whatever the caller passes; the emergency
// flag is the one contact role that is chosen here. Changing the others later goes through
// updateParentRecord.
QCoro::Task<ParentRecord> BillingRepository::createParentRecord(QString schoolId, QString familyId, QString fullName,
                                                                std::optional<QString> email,
                                                                std::optional<QString> phone, QString relationship,
                                                                bool isEmergencyContact, QString createId)
{
    const auto reported = writes_.reporting(DataWrite::parentSaved);
    const QJsonObject row{{QStringLiteral("school_id"), schoolId},
                          {QStringLiteral("family_id"), familyId},
                          {QStringLiteral("full_name"), fullName},
                          {QStringLiteral("email"), textOrNull(email)},
                          {QStringLiteral("phone"), textOrNull(phone)},
                          {QStringLiteral("relationship"), relationship},
                          {QStringLiteral("is_primary_contact"), true},
                          {QStringLiteral("is_billing_contact"), true},
                          {QStringLiteral("is_emergency_contact"), isEmergencyContact}};
    auto insert = ids_.createRow(*client_, kParents, createId, row);
    const QJsonObject stored = co_await std::move(insert);
    co_return ParentRecord::fromMap(stored);
}

// ---- Fee templates -------------------------------------------------------------

QCoro::Task<QList<FeeTemplate>> BillingRepository::getFeeTemplates(QString schoolId)
{
    // These rows are not cached, so a failed read ends in an empty list. A caller cannot tell that
    // from a school without templates except by the log.
    try {
        auto read = fetchRows(client_->from(QStringLiteral("fee_templates"))
                                  .select(QStringLiteral("*, classes(name)"))
                                  .eq(QStringLiteral("school_id"), schoolId)
                                  .order(QStringLiteral("is_active"))
                                  .order(QStringLiteral("name")));
        const QJsonArray rows = co_await std::move(read);
        ids_.seen(rows);
        QList<FeeTemplate> templates = readAll(rows, &FeeTemplate::fromMap);
        co_return templates;
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("[Billing] getFeeTemplates offline: ") + errorText(error));
    }
    co_return QList<FeeTemplate>();
}

QCoro::Task<FeeTemplate> BillingRepository::createFeeTemplate(QString schoolId, std::optional<QString> classId,
                                                              QString name, double baseAmount, FeeType type,
                                                              FeeCategory category, bool applySiblingDiscount,
                                                              QString createId)
{
    const auto reported = writes_.reporting(DataWrite::feeTemplateSaved);
    const QJsonObject row{{QStringLiteral("school_id"), schoolId},
                          {QStringLiteral("class_id"), textOrNull(classId)},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("base_amount"), baseAmount},
                          {QStringLiteral("type"), wireString(type)},
                          {QStringLiteral("category"), wireString(category)},
                          {QStringLiteral("apply_sibling_discount"), applySiblingDiscount},
                          {QStringLiteral("is_active"), true}};
    // The select text asks for the class name along with the stored row, so the returned template
    // reads like one from getFeeTemplates.
    auto insert = ids_.createRow(*client_, QStringLiteral("fee_templates"), createId, row,
                                 QStringLiteral("*, classes(name)"));
    const QJsonObject stored = co_await std::move(insert);
    co_return FeeTemplate::fromMap(stored);
}

// Sends the whole set of editable fields on each call, so a caller has to pass the present value
// of what it does not want to change. Leaving out the class id, for example, does not keep the old
// class.
QCoro::Task<FeeTemplate> BillingRepository::updateFeeTemplate(QString templateId, std::optional<QString> classId,
                                                              QString name, double baseAmount, FeeType type,
                                                              FeeCategory category, bool applySiblingDiscount,
                                                              bool isActive)
{
    const auto reported = writes_.reporting(DataWrite::feeTemplateSaved);
    const QJsonObject changes{{QStringLiteral("name"), name},
                              {QStringLiteral("base_amount"), baseAmount},
                              {QStringLiteral("type"), wireString(type)},
                              {QStringLiteral("apply_sibling_discount"), applySiblingDiscount},
                              {QStringLiteral("is_active"), isActive},
                              {QStringLiteral("class_id"), textOrNull(classId)},
                              {QStringLiteral("category"), wireString(category)}};
    auto update = changedRow(
        client_->from(QStringLiteral("fee_templates")).update(changes).eq(QStringLiteral("id"), templateId),
        QStringLiteral("*, classes(name)"));
    const QJsonObject stored = co_await std::move(update);
    co_return FeeTemplate::fromMap(stored);
}

QCoro::Task<void> BillingRepository::deleteFeeTemplate(QString templateId)
{
    const auto reported = writes_.reporting(DataWrite::feeTemplateSaved);
    auto remove =
        client_->from(QStringLiteral("fee_templates")).remove().eq(QStringLiteral("id"), templateId).execute();
    co_await std::move(remove);
}

// ---- Settings and sibling discounts -----------------------------------------

QCoro::Task<BillingSettings> BillingRepository::readBillingSettings(QString schoolId)
{
    // Throws when the request fails and gives defaults when the school simply has no row yet.
    // getBillingSettings wraps it and gives defaults in both cases.
    auto read = client_->from(QStringLiteral("billing_settings"))
                    .select()
                    .eq(QStringLiteral("school_id"), schoolId)
                    .maybeSingle()
                    .execute();
    const QJsonValue row = co_await std::move(read);
    if (row.isObject())
        co_return BillingSettings::fromMap(row.toObject());
    co_return BillingSettings::defaultFor(schoolId);
}

QCoro::Task<BillingSettings> BillingRepository::getBillingSettings(QString schoolId)
{
    try {
        auto read = readBillingSettings(schoolId);
        BillingSettings settings = co_await std::move(read);
        co_return settings;
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("[Billing] getBillingSettings offline: ") + errorText(error));
    }
    co_return BillingSettings::defaultFor(schoolId);
}

QCoro::Task<BillingSettings> BillingRepository::upsertBillingSettings(BillingSettings settings)
{
    const auto reported = writes_.reporting(DataWrite::billingSettingsSaved);
    // The returned settings are read from the stored row, so they show what the backend kept
    // rather than what was sent.
    auto upsert = fetchOne(
        client_->from(QStringLiteral("billing_settings")).upsert(settings.toMap()).select().single());
    const QJsonObject stored = co_await std::move(upsert);
    co_return BillingSettings::fromMap(stored);
}

// The throwing read, used by generateInvoices, which must not mistake a failed request for a
// school without discounts. getSiblingDiscountRules is the lenient one and returns an empty list
// on failure.
QCoro::Task<QList<SiblingDiscountRule>> BillingRepository::readSiblingDiscountRules(QString schoolId)
{
    auto read = fetchRows(client_->from(QStringLiteral("sibling_discount_rules"))
                              .select()
                              .eq(QStringLiteral("school_id"), schoolId)
                              .order(QStringLiteral("sibling_rank")));
    const QJsonArray rows = co_await std::move(read);
    QList<SiblingDiscountRule> rules = readAll(rows, &SiblingDiscountRule::fromMap);
    co_return rules;
}

QCoro::Task<QList<SiblingDiscountRule>> BillingRepository::getSiblingDiscountRules(QString schoolId)
{
    try {
        auto read = readSiblingDiscountRules(schoolId);
        QList<SiblingDiscountRule> rules = co_await std::move(read);
        co_return rules;
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("[Billing] getSiblingDiscountRules offline: ") + errorText(error));
    }
    co_return QList<SiblingDiscountRule>();
}

// Replaces the school's rules by inserting the new ones first and removing the rest afterwards. A
// failed insert therefore leaves the old rules as they were, and a failed removal is answered by
// taking the new ones out again.
QCoro::Task<void> BillingRepository::upsertSiblingDiscountRules(QList<RankDiscount> rules, QString schoolId)
{
    const auto reported = writes_.reporting(DataWrite::billingSettingsSaved);
    const QString table = QStringLiteral("sibling_discount_rules");
    // Collects the ids of the rows just inserted: the removal spares them, and the rollback
    // deletes exactly them.
    QJsonArray keep;
    if (!rules.isEmpty()) {
        QJsonArray rows;
        for (const RankDiscount &rule : rules)
            rows.append(QJsonObject{{QStringLiteral("school_id"), schoolId},
                                    {QStringLiteral("sibling_rank"), rule.rank},
                                    {QStringLiteral("discount_pct"), rule.discountPct}});
        auto insert = fetchRows(client_->from(table).insert(rows).select(QStringLiteral("id")));
        const QJsonArray stored = co_await std::move(insert);
        for (const QJsonValue &row : stored)
            keep.append(JsonReader(row.toObject(), table).string(QStringLiteral("id")));
    }
    // With no new rules nothing is excluded, so an empty list clears the school's rules. With new
    // rows 7 and 8 beside old rows 5 and 6, the filter leaves 7 and 8 and removes 5 and 6.
    QueryBuilder remove = client_->from(table).remove().eq(QStringLiteral("school_id"), schoolId);
    if (!keep.isEmpty())
        remove.not_(QStringLiteral("id"), QStringLiteral("in"), keep);
    std::exception_ptr failure;
    try {
        auto task = remove.execute();
        co_await std::move(task);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Old and new rules side by side would make the discount depend on list
    // order: take the new ones back so the old rules stand.
    if (!keep.isEmpty()) {
        try {
            auto undo = client_->from(table).remove().in(QStringLiteral("id"), keep).execute();
            co_await std::move(undo);
        } catch (const std::exception &e) {
            // A failing rollback is logged and not thrown, so the caller gets the failure that
            // started it.
            debugLog(QStringLiteral("[Billing] upsertSiblingDiscountRules rollback failed: ") + errorText(e));
        }
    }
    std::rethrow_exception(failure);
}

// ---- Invoices --------------------------------------------------------------------

QCoro::Task<QStringList> BillingRepository::getFeeIdsForSchool(QString schoolId)
{
    // Invoice lines are looked up through their fee, so the school-wide line reads begin with this
    // list. It covers the fees of every month, and an empty one lets callers return early.
    auto read = fetchRows(
        client_->from(QStringLiteral("fees")).select(QStringLiteral("id")).eq(QStringLiteral("school_id"), schoolId));
    const QJsonArray rows = co_await std::move(read);
    QStringList ids;
    for (const QJsonValue &row : rows)
        ids.append(JsonReader(row.toObject(), QStringLiteral("fees")).string(QStringLiteral("id")));
    co_return ids;
}

// Bills one month for the given templates. It first reads what holds for the whole run: active
// children, discount rules, classes with their own tuition, whether the month has lines and who
// has tuition. Then it takes the templates one after another, finding or storing a fee, choosing
// the children without a line, storing their lines and counting the outcome. Running it again for
// the same month adds lines for the children still missing one. Templates done before an exception
// keep their lines.
QCoro::Task<BillingRepository::GenerationResult> BillingRepository::generateInvoices(QDate billingMonth, QDate dueDate,
                                                                                     QString schoolId,
                                                                                     QList<FeeTemplate> templates,
                                                                                     QDate billedOn)
{
    const auto reported = writes_.reporting(DataWrite::invoicesGenerated);
    auto childrenRead = fetchRows(client_->from(kChildren)
                                      .select(QStringLiteral("id, class_id, family_id, date_of_birth, first_name, "
                                                             "last_name"))
                                      .eq(QStringLiteral("school_id"), schoolId)
                                      .eq(QStringLiteral("is_active"), true));
    const QJsonArray childRows = co_await std::move(childrenRead);
    // Without the rules every family would pay full price, and lines once
    // written are never billed again: stop before writing.
    auto rulesRead = readSiblingDiscountRules(schoolId);
    const QList<SiblingDiscountRule> rules = co_await std::move(rulesRead);
    // The ranking of active children, used for the counts and names in the result. Discounts use a
    // wider ranking, made anew for each round below.
    const QList<BilledChild> children = rankChildren(childRows);
    // Limits who can get a new line. Children who have left but were billed this month join the
    // ranking as siblings and are kept out of the newcomers by this set.
    QSet<QString> activeIds;
    for (const BilledChild &child : children)
        activeIds.insert(child.id);

    auto ownTuitionRead = classesWithOwnTuition(schoolId, templates);
    const QSet<QString> ownTuition = co_await std::move(ownTuitionRead);
    // The period runs over the whole calendar month whatever day was passed: 14 February 2024
    // gives 1 to 29 February, as one month is added before a day is taken off.
    const QDate periodStart(billingMonth.year(), billingMonth.month(), 1);
    const QDate periodEnd = periodStart.addMonths(1).addDays(-1);
    const QString label = periodLabel(billingMonth);
    // Read before this run writes: its own lines make no later run of it.
    auto linesRead = monthHasLines(schoolId, periodStart);
    const bool monthBilled = co_await std::move(linesRead);
    // Every line this run writes, whichever template bills it, is due then.
    const QDate linesDue = linesDueDate(periodStart, dueDate, billedOn.isValid() ? billedOn : QDate::currentDate(),
                                        monthBilled);
    // Saves the reads of childrenWithTuition when no tuition template is in the run; the set then
    // stays empty and is not consulted.
    const bool billsTuition = std::any_of(templates.cbegin(), templates.cend(),
                                          [](const FeeTemplate &t) { return t.category() == FeeCategory::tuition; });
    // A child has one tuition line a month: whoever has one (another
    // template's, an earlier run's) is not billed a second.
    QSet<QString> tuitionBilled;
    if (billsTuition) {
        auto billedRead = childrenWithTuition(schoolId, periodStart);
        tuitionBilled = co_await std::move(billedRead);
    }
    GenerationResult result;
    // A set, since one child can be passed over by several tuition templates of a run and should
    // count once in alreadyBilledTuition.
    QSet<QString> skipped;
    for (const FeeTemplate &feeTemplate : templates) {
        TemplateResult outcome;
        outcome.templateId = feeTemplate.id();
        outcome.name = feeTemplate.name();
        const bool tuition = feeTemplate.category() == FeeCategory::tuition;
        // Without sibling discounts the rule list is empty, and siblingDiscount then gives 0 for
        // whatever position a child takes.
        const QList<SiblingDiscountRule> discounts = feeTemplate.applySiblingDiscount() ? rules
                                                                                        : QList<SiblingDiscountRule>();
        // A fee of the month due on the date given, its id made here, so
        // that a request sent again meets its own row.
        const auto storeFee = [&](const QDate &due) {
            // insertFee takes the object by value, so the row stays alive in its frame although
            // the object built here is temporary.
            return insertFee(QJsonObject{{QStringLiteral("id"), platform::core::newUuidV4()},
                                         {QStringLiteral("school_id"), schoolId},
                                         {QStringLiteral("template_id"), feeTemplate.id()},
                                         {QStringLiteral("name"), feeTemplate.name() + QStringLiteral(" — ") + label},
                                         {QStringLiteral("due_date"), formatDate(due)},
                                         {QStringLiteral("billing_period_start"), formatDate(periodStart)},
                                         {QStringLiteral("billing_period_end"), formatDate(periodEnd)},
                                         {QStringLiteral("created_by"), textOrNull(signedInUserId())}});
        };
        // The fees this template already has in the month. An empty list means a first run for the
        // template; otherwise target stays unset until there is a child to bill.
        auto feesRead = monthFees(schoolId, feeTemplate.id(), periodStart);
        QList<MonthFee> fees = co_await std::move(feesRead);
        // The fee this run's lines go under.
        std::optional<MonthFee> target;
        if (fees.isEmpty()) {
            // The template's first fee of the month is stored even when it
            // bills nobody.
            auto insert = storeFee(linesDue);
            target = co_await std::move(insert);
            // No fee came back, so the template is passed over and gets no entry in the result's
            // templates.
            if (!target)
                continue;
            // The lookups of billed children go by fees, so the fee just stored, or met there, has
            // to be in it.
            fees = {*target};
        }
        // The month billed before (by an earlier run, or by another run
        // meanwhile) bills the children it has no line for: enrolled since,
        // or left out by a run that failed part way.
        BilledLines billed;
        // A fee stored by this run a moment ago has no lines yet, so the read is needed only for
        // fees that were there before or came from another run.
        if (!target || !target->ownRow) {
            auto billedRead = childrenBilledUnder(fees);
            billed = co_await std::move(billedRead);
        }
        // The positions siblings hold under the month's other templates.
        SiblingLines siblings;
        if (!discounts.isEmpty()) {
            auto siblingsRead = siblingLinesElsewhere(schoolId, feeTemplate.id(), periodStart);
            siblings = co_await std::move(siblingsRead);
        }
        // The children whose lines this run stored, gathered over the rounds. It gives the created
        // count and keeps them out of the other counts below.
        QSet<QString> ours;
        // Starts as true when the month had lines before this run, even under other templates, and
        // can turn true later when this template proves to have been billed already.
        bool late = monthBilled;
        // One round ranks the children, picks the newcomers and sends their lines in one request.
        // It ends the loop when nobody is left to bill, when no fee could be stored, or when the
        // whole request went in. A further round needs a newcomer who has turned up as billed
        // meanwhile, so a refusal without such a change cannot repeat for ever.
        for (;;) {
            // Made anew each round, because a second look at the month can bring in more billed
            // siblings and so shift the positions.
            const QList<BilledChild> ranked = rankChildren(
                withBilledChildren(childRows, activeIds, {billed.children, siblings.children}));
            // A cancelled line under this template also keeps a child out, so running the month
            // again does not bring back an invoice that was cancelled. For tuition, a live tuition
            // line from another template has the same effect.
            QSet<QString> newcomers;
            for (const BilledChild &child : ranked)
                if (activeIds.contains(child.id) && billsChild(TemplateReach::of(feeTemplate), child, ownTuition) &&
                    !billed.live.contains(child.id) && !billed.cancelled.contains(child.id) &&
                    !(tuition && tuitionBilled.contains(child.id)))
                    newcomers.insert(child.id);
            if (newcomers.isEmpty())
                break;
            // With linesDue on 26 March and fees due on 7 and 31 March, the lines go under the one
            // due on 31 March. With the 7 March fee alone, none fits and a new fee due on 26 March
            // is stored below. The period start must match too, since monthFees also returns fees
            // that begin on another day of the month.
            if (!target) {
                // Under the month's fee due soonest, but not before the
                // lines' date: a line billed late is never overdue at once.
                for (const MonthFee &fee : std::as_const(fees))
                    if (fee.periodStart == periodStart && fee.dueDate >= linesDue &&
                        (!target || fee.dueDate < target->dueDate))
                        target = fee;
            }
            if (!target) {
                auto insert = storeFee(linesDue);
                target = co_await std::move(insert);
                // The template still gets its entry in the result, with the lines stored so far.
                if (!target)
                    break;
            }
            // The template's children billed before: the late ones are named.
            const bool namesThem = !billed.isEmpty();
            // Stays true for later rounds once set, so lines added after another run came first
            // also report their due date.
            late = late || namesThem;
            // billed.live holds the discounts of this template's own lines and siblings.lines
            // those under other templates. A child billed in its own class can so keep its sibling
            // in another class from being priced as an only child.
            const QHash<QString, double> discountOf = newLineDiscounts(
                ranked, newcomers, heldDiscounts(ranked, newcomers, billed.live, siblings.lines, ownTuition),
                discounts);
            QJsonArray lines;
            for (const BilledChild &child : ranked) {
                if (!newcomers.contains(child.id))
                    continue;
                const double discountPct = discountOf.value(child.id);
                const double base = feeTemplate.baseAmount();
                // Made here, so that a request sent again meets its own rows.
                lines.append(QJsonObject{
                    {QStringLiteral("id"), platform::core::newUuidV4()},
                    {QStringLiteral("fee_id"), target->id},
                    {QStringLiteral("child_id"), child.id},
                    {QStringLiteral("base_amount"), base},
                    {QStringLiteral("discount_pct"), discountPct},
                    {QStringLiteral("final_amount"), LineAmounts::of(base, discountPct).total()},
                    {QStringLiteral("status"), wireString(FeeAssignmentStatus::pending)},
                });
            }
            // ownRow tells insertLines whether it may remove the fee again when the lines cannot
            // be stored; a fee that was there before stays.
            auto linesInsert = insertLines(target->id, lines, target->ownRow);
            const QSet<QString> stored = co_await std::move(linesInsert);
            ours.unite(stored);
            // Later tuition templates of this run look at the same set, so a child billed here is
            // not billed tuition again by the next one.
            if (tuition)
                tuitionBilled.unite(stored);
            if (late && !stored.isEmpty()) {
                if (namesThem)
                    for (const BilledChild &child : ranked)
                        if (stored.contains(child.id))
                            outcome.billedLate.append(child.name);
                outcome.lateDueDate = target->dueDate;
            }
            // There is one line per child, so equal sizes mean that the whole request was stored.
            if (stored.size() == lines.size())
                break;
            // Another run billed some of these children meanwhile, under
            // this fee or another of the month, and the request was refused
            // whole: read the month again and bill the rest.
            auto feesAgain = monthFees(schoolId, feeTemplate.id(), periodStart);
            fees = co_await std::move(feesAgain);
            auto billedRead = childrenBilledUnder(fees);
            BilledLines now = co_await std::move(billedRead);
            if (!discounts.isEmpty()) {
                auto siblingsRead = siblingLinesElsewhere(schoolId, feeTemplate.id(), periodStart);
                siblings = co_await std::move(siblingsRead);
            }
            // Asks whether a child that was refused now has a line, live or cancelled. If none
            // has, another round would send the same request again, so the loop stops.
            const bool moved = std::any_of(newcomers.cbegin(), newcomers.cend(), [&](const QString &id) {
                return !stored.contains(id) && (now.live.contains(id) || now.cancelled.contains(id));
            });
            // Taken over before the check, so that the counts after the loop see the month as last
            // read.
            billed = std::move(now);
            if (!moved)
                break;
        }
        // This run's fee, all of whose children another run billed meanwhile
        // under a fee of another date: the month keeps that one, not an empty
        // one beside it.
        if (target && target->ownRow && ours.isEmpty() && fees.size() > 1) {
            // Needs a second fee in the list: a template's single fee of the month stays even
            // without lines, as a first run that bills nobody also leaves one.
            auto takeBack = takeBackFee(target->id);
            co_await std::move(takeBack);
        }
        // Puts each active child the template would bill, and this run did not, into at most one
        // count: a live line comes first, then a cancelled one, then tuition under another
        // template. A child in none of these, such as one whose fee could not be stored, is not
        // counted.
        for (const BilledChild &child : children) {
            if (!billsChild(TemplateReach::of(feeTemplate), child, ownTuition) || ours.contains(child.id))
                continue;
            if (billed.live.contains(child.id)) {
                ++outcome.alreadyBilled;
            } else if (billed.cancelled.contains(child.id)) {
                ++outcome.cancelled;
            } else if (tuition && tuitionBilled.contains(child.id)) {
                ++outcome.tuitionElsewhere;
                skipped.insert(child.id);
            }
        }
        outcome.created = int(ours.size());
        result.created += outcome.created;
        outcome.billedLate.sort(Qt::CaseInsensitive);
        result.templates.append(outcome);
    }
    result.alreadyBilledTuition = int(skipped.size());

    // Left out of the all-classes tuition for their class's own, which was
    // not chosen: named, not billed from a template the run was not given.
    QSet<QString> chosenOwn;
    bool allClassesTuition = false;
    for (const FeeTemplate &feeTemplate : std::as_const(templates)) {
        allClassesTuition = allClassesTuition || feeTemplate.isAllClassesTuition();
        if (feeTemplate.category() == FeeCategory::tuition && feeTemplate.classId())
            chosenOwn.insert(*feeTemplate.classId());
    }
    if (allClassesTuition)
        for (const BilledChild &child : children) {
            // A child is named when its class has its own tuition template, that template was not
            // in this run, and no tuition line bills the child this month. If class A has its own
            // tuition and the all-classes one is run alone, the children of class A without
            // tuition appear here.
            if (!child.classId || !ownTuition.contains(*child.classId) || chosenOwn.contains(*child.classId) ||
                tuitionBilled.contains(child.id))
                continue;
            result.withoutTuition.append(child.name);
        }
    result.withoutTuition.sort(Qt::CaseInsensitive);
    co_return result;
}

// Finds the children in three steps: the month's fees, which of them belong to tuition templates,
// and the live lines under those. Cancelled lines are left out, so a child whose tuition was
// cancelled under one template can still be billed by another, whereas a cancelled line under the
// same template blocks it in generateInvoices.
QCoro::Task<QSet<QString>> BillingRepository::childrenWithTuition(QString schoolId, QDate periodStart)
{
    QSet<QString> children;
    // The range takes in the first of the month and leaves out the first of the next, so a fee
    // starting on any day between belongs to the month.
    auto feesRead = fetchRows(client_->from(kFees)
                                  .select(QStringLiteral("id, template_id"))
                                  .eq(QStringLiteral("school_id"), schoolId)
                                  .gte(QStringLiteral("billing_period_start"), formatDate(periodStart))
                                  .lt(QStringLiteral("billing_period_start"), formatDate(periodStart.addMonths(1))));
    const QJsonArray fees = co_await std::move(feesRead);
    if (fees.isEmpty())
        co_return children;
    // Every tuition template, the inactive ones too: their lines still bill the month.
    auto templatesRead = fetchRows(client_->from(QStringLiteral("fee_templates"))
                                       .select(QStringLiteral("id, category"))
                                       .eq(QStringLiteral("school_id"), schoolId));
    const QJsonArray templateRows = co_await std::move(templatesRead);
    QSet<QString> tuitionTemplates;
    for (const QJsonValue &row : templateRows) {
        const JsonReader reader(row.toObject(), QStringLiteral("fee_templates"));
        if (feeCategoryFromString(reader.optString(QStringLiteral("category"))) == FeeCategory::tuition)
            tuitionTemplates.insert(reader.string(QStringLiteral("id")));
    }
    QStringList tuitionFees;
    for (const QJsonValue &row : fees) {
        const JsonReader reader(row.toObject(), kFees);
        // A fee without a template cannot be told to be tuition and is passed over.
        if (const auto templateId = reader.optString(QStringLiteral("template_id"));
            templateId && tuitionTemplates.contains(*templateId))
            tuitionFees.append(reader.string(QStringLiteral("id")));
    }
    if (tuitionFees.isEmpty())
        co_return children;
    auto linesRead = fetchRows(client_->from(kAssignments)
                                   .select(QStringLiteral("child_id"))
                                   .in(QStringLiteral("fee_id"), tuitionFees)
                                   .neq(QStringLiteral("status"), wireString(FeeAssignmentStatus::cancelled)));
    const QJsonArray lines = co_await std::move(linesRead);
    for (const QJsonValue &row : lines)
        children.insert(JsonReader(row.toObject(), kAssignments).string(QStringLiteral("child_id")));
    co_return children;
}

// Returns the classes that an active tuition template names. Unlike childrenWithTuition it leaves
// inactive templates out: those no longer bill a class, while their old lines still count. An
// empty set also means that no template in the run needed the answer.
QCoro::Task<QSet<QString>> BillingRepository::classesWithOwnTuition(QString schoolId, QList<FeeTemplate> templates)
{
    QSet<QString> classes;
    // Sibling discounts need them too: whom the month's all-classes tuition
    // bills decides which positions its lines hold.
    const bool needed = std::any_of(templates.cbegin(), templates.cend(), [](const FeeTemplate &t) {
        return t.isAllClassesTuition() || t.applySiblingDiscount();
    });
    if (!needed)
        co_return classes;
    auto read = fetchRows(client_->from(QStringLiteral("fee_templates"))
                              .select(QStringLiteral("class_id"))
                              .eq(QStringLiteral("school_id"), schoolId)
                              .eq(QStringLiteral("is_active"), true)
                              .eq(QStringLiteral("category"), wireString(FeeCategory::tuition)));
    const QJsonArray rows = co_await std::move(read);
    // The all-classes tuition itself comes back from this query without a class id and adds
    // nothing.
    for (const QJsonValue &row : rows)
        if (const auto classId =
                JsonReader(row.toObject(), QStringLiteral("fee_templates")).optString(QStringLiteral("class_id")))
            classes.insert(*classId);
    co_return classes;
}

// Stores a fee and returns the one that now stands for that template, period and due date. ownRow
// says whether it is the row sent here, and an empty result means that the insert met a fee which
// was gone by the time it was looked up. Failures other than the two expected duplicates are
// thrown.
QCoro::Task<std::optional<BillingRepository::MonthFee>> BillingRepository::insertFee(QJsonObject fee)
{
    const auto text = [&fee](const char *key) { return fee.value(QLatin1String(key)).toString(); };
    // The dates are read back from the row's own text, so the result matches what was sent.
    MonthFee stored{text("id"), platform::core::parseDate(text("due_date")),
                    platform::core::parseDate(text("billing_period_start")), true};
    std::exception_ptr failure;
    try {
        auto insert = client_->from(kFees).insert(fee).execute();
        co_await std::move(insert);
        co_return stored;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isDuplicateId(failure, kFees) && !isDuplicateKey(failure, kFeeMonthKey))
        std::rethrow_exception(failure);
    // The month's fee of that due date is there: this request sent again
    // after the connection dropped (its own id), or another run that billed
    // the month meanwhile.
    auto storedRead = fetchRows(client_->from(kFees)
                                    .select(QStringLiteral("id"))
                                    .eq(QStringLiteral("school_id"), text("school_id"))
                                    .eq(QStringLiteral("template_id"), text("template_id"))
                                    .eq(QStringLiteral("billing_period_start"), text("billing_period_start"))
                                    .eq(QStringLiteral("due_date"), text("due_date")));
    const QJsonArray rows = co_await std::move(storedRead);
    if (rows.isEmpty()) {
        // Taken back by the run that stored it: the next run bills the month.
        debugLog(QStringLiteral("[Billing] generateInvoices: the month's fee went meanwhile: ") + text("name"));
        co_return std::nullopt;
    }
    const QString id = JsonReader(rows.first().toObject(), kFees).string(QStringLiteral("id"));
    // Equal ids mean that an earlier sending of this same request went through. A different id
    // belongs to another run, and its fee must not be taken back here.
    stored.ownRow = id == stored.id;
    stored.id = id;
    co_return stored;
}

// Asks for lines of whatever status, so a month whose invoices were cancelled still counts as
// billed. Fees without lines do not count, so a month in which nobody was billed keeps its own due
// date on the next run.
QCoro::Task<bool> BillingRepository::monthHasLines(QString schoolId, QDate periodStart)
{
    auto feesRead = fetchRows(client_->from(kFees)
                                  .select(QStringLiteral("id"))
                                  .eq(QStringLiteral("school_id"), schoolId)
                                  .gte(QStringLiteral("billing_period_start"), formatDate(periodStart))
                                  .lt(QStringLiteral("billing_period_start"), formatDate(periodStart.addMonths(1))));
    const QJsonArray fees = co_await std::move(feesRead);
    if (fees.isEmpty())
        co_return false;
    QStringList feeIds;
    for (const QJsonValue &row : fees)
        feeIds.append(JsonReader(row.toObject(), kFees).string(QStringLiteral("id")));
    auto linesRead = fetchRows(
        client_->from(kAssignments).select(QStringLiteral("id")).in(QStringLiteral("fee_id"), feeIds).limit(1));
    const QJsonArray lines = co_await std::move(linesRead);
    co_return !lines.isEmpty();
}

QCoro::Task<QList<BillingRepository::MonthFee>> BillingRepository::monthFees(QString schoolId, QString templateId,
                                                                             QDate periodStart)
{
    // Keyed by the month, whichever day a fee stored elsewhere starts on.
    auto read = fetchRows(client_->from(kFees)
                              .select(QStringLiteral("id, due_date, billing_period_start"))
                              .eq(QStringLiteral("school_id"), schoolId)
                              .eq(QStringLiteral("template_id"), templateId)
                              .gte(QStringLiteral("billing_period_start"), formatDate(periodStart))
                              .lt(QStringLiteral("billing_period_start"), formatDate(periodStart.addMonths(1)))
                              .order(QStringLiteral("billing_period_start"), OrderOptions{true, false}));
    const QJsonArray rows = co_await std::move(read);
    QList<MonthFee> fees;
    for (const QJsonValue &row : rows) {
        const JsonReader reader(row.toObject(), kFees);
        // ownRow is false for rows read here, even for a fee this run stored. generateInvoices
        // keeps its own fee in target, apart from this list.
        fees.append({reader.string(QStringLiteral("id")), reader.date(QStringLiteral("due_date")),
                     reader.date(QStringLiteral("billing_period_start")), false});
    }
    co_return fees;
}

// Collects the month's live lines under other templates with sibling discounts, and the children
// on them. heldDiscounts uses the lines to see which positions a family has already taken, and
// rankChildren needs the child rows to place siblings who are no longer active.
QCoro::Task<BillingRepository::SiblingLines>
BillingRepository::siblingLinesElsewhere(QString schoolId, QString templateId, QDate periodStart)
{
    auto feesRead = fetchRows(
        client_->from(kFees)
            .select(QStringLiteral("id, fee_templates(apply_sibling_discount, class_id, category)"))
            .eq(QStringLiteral("school_id"), schoolId)
            .neq(QStringLiteral("template_id"), templateId)
            .gte(QStringLiteral("billing_period_start"), formatDate(periodStart))
            .lt(QStringLiteral("billing_period_start"), formatDate(periodStart.addMonths(1))));
    const QJsonArray fees = co_await std::move(feesRead);
    // Maps a fee to whom its template bills, so a line can be given its reach through its fee id.
    // Fees of templates without sibling discounts stay out, as their lines hold no position.
    QHash<QString, TemplateReach> reachOfFee;
    for (const QJsonValue &row : fees) {
        const JsonReader reader(row.toObject(), kFees);
        const std::optional<QJsonObject> feeTemplate = reader.optObject(QStringLiteral("fee_templates"));
        if (!feeTemplate || !feeTemplate->value(QStringLiteral("apply_sibling_discount")).toBool())
            continue;
        const JsonReader templateReader(*feeTemplate, QStringLiteral("fee_templates"));
        const std::optional<QString> classId = templateReader.optString(QStringLiteral("class_id"));
        const bool tuition = feeCategoryFromString(templateReader.optString(QStringLiteral("category"))) ==
            FeeCategory::tuition;
        // A tuition template without a class is the one for all classes, the same test that
        // billsChild relies on.
        reachOfFee.insert(reader.string(QStringLiteral("id")), TemplateReach{classId, tuition && !classId});
    }
    SiblingLines siblings;
    if (reachOfFee.isEmpty())
        co_return siblings;
    // Names are not read. These rows join the ranking only for children who are not active, and
    // the names reported as billed late are those of newcomers, who are active.
    auto linesRead = fetchRows(client_->from(kAssignments)
                                   .select(QStringLiteral("child_id, fee_id, discount_pct, "
                                                          "children(class_id, family_id, date_of_birth)"))
                                   .in(QStringLiteral("fee_id"), QStringList(reachOfFee.keys()))
                                   .neq(QStringLiteral("status"), wireString(FeeAssignmentStatus::cancelled)));
    const QJsonArray lines = co_await std::move(linesRead);
    for (const QJsonValue &row : lines) {
        const JsonReader reader(row.toObject(), kAssignments);
        const QString childId = reader.string(QStringLiteral("child_id"));
        // Adds the child's row once, at its first line; the append below creates the entry that
        // this check finds at the next. The id is put in because the embedded row does not select
        // it and rankChildren needs it.
        if (!siblings.lines.contains(childId))
            if (auto child = reader.optObject(kChildren)) {
                child->insert(QStringLiteral("id"), childId);
                siblings.children.append(*child);
            }
        // Lines stay in the order they were read, and heldDiscounts takes the first one that fits.
        siblings.lines[childId].append(
            {reader.number(QStringLiteral("discount_pct")), reachOfFee.value(reader.string(QStringLiteral("fee_id")))});
    }
    co_return siblings;
}

// Sorts the children with lines under the given fees into live ones, with their discount, and
// cancelled ones. It also returns the rows of the live children, so that those who have left can
// still be ranked as siblings.
QCoro::Task<BillingRepository::BilledLines> BillingRepository::childrenBilledUnder(QList<MonthFee> fees)
{
    QStringList feeIds;
    for (const MonthFee &fee : fees)
        feeIds.append(fee.id);
    auto read = fetchRows(client_->from(kAssignments)
                              .select(QStringLiteral("child_id, status, discount_pct, "
                                                     "children(class_id, family_id, date_of_birth)"))
                              .in(QStringLiteral("fee_id"), feeIds));
    const QJsonArray rows = co_await std::move(read);
    BilledLines billed;
    for (const QJsonValue &row : rows) {
        const JsonReader reader(row.toObject(), kAssignments);
        const QString childId = reader.string(QStringLiteral("child_id"));
        if (feeAssignmentStatusFromString(reader.optString(QStringLiteral("status"))) ==
            FeeAssignmentStatus::cancelled) {
            billed.cancelled.insert(childId);
            continue;
        }
        // A child with live lines under two fees of the month keeps the discount of the line read
        // first and is listed once.
        if (billed.live.contains(childId))
            continue;
        billed.live.insert(childId, reader.number(QStringLiteral("discount_pct")));
        if (auto child = reader.optObject(kChildren)) {
            child->insert(QStringLiteral("id"), childId);
            billed.children.append(*child);
        }
    }
    // A live line under one fee of the month bills the child, whatever another says.
    for (auto it = billed.live.cbegin(); it != billed.live.cend(); ++it)
        billed.cancelled.remove(it.key());
    co_return billed;
}

// Sends the lines in one request and returns the ids of the children whose lines are stored under
// this run's ids. A result smaller than the request tells generateInvoices that another run was
// there first; other failures are thrown, after a fee made by this run has been taken back.
QCoro::Task<QSet<QString>> BillingRepository::insertLines(QString feeId, QJsonArray lines, bool ownFee)
{
    const auto childOf = [](const QJsonValue &row) {
        return row.toObject().value(QStringLiteral("child_id")).toString();
    };
    std::exception_ptr failure;
    try {
        auto insert = client_->from(kAssignments).insert(lines).execute();
        co_await std::move(insert);
        QSet<QString> billed;
        for (const QJsonValue &line : std::as_const(lines))
            billed.insert(childOf(line));
        co_return billed;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isDuplicateId(failure, kAssignments) || isDuplicateKey(failure, kLineChildKey) ||
        isDuplicateKey(failure, kLineMonthKey)) {
        // Stored by this request sent before, or refused for another run
        // billing the same children: the lines under this run's ids.
        QSet<QString> ours;
        for (const QJsonValue &line : std::as_const(lines))
            ours.insert(line.toObject().value(QStringLiteral("id")).toString());
        // Compared by line id and not by child, because another run's line for the same child has
        // a different id. A request that was sent twice finds its own lines here, and one refused
        // because of another run does not.
        auto stored = fetchRows(
            client_->from(kAssignments).select(QStringLiteral("id, child_id")).eq(QStringLiteral("fee_id"), feeId));
        const QJsonArray rows = co_await std::move(stored);
        QSet<QString> billed;
        for (const QJsonValue &row : rows)
            if (ours.contains(row.toObject().value(QStringLiteral("id")).toString()))
                billed.insert(childOf(row));
        co_return billed;
    }
    // A fee from before this run may carry other lines and stays where it is.
    if (!ownFee)
        std::rethrow_exception(failure);
    auto takeBack = takeBackFee(feeId);
    co_await std::move(takeBack);
    // Throws the failure of the insert, whatever became of the fee.
    std::rethrow_exception(failure);
}

// Logs a failure and does not throw it, so insertLines can still report why its lines were refused
// and generateInvoices can go on with the next template.
QCoro::Task<void> BillingRepository::takeBackFee(QString feeId)
{
    // The row rules remove a fee only while it has no lines.
    try {
        auto remove = client_->from(kFees).remove().eq(QStringLiteral("id"), feeId).execute();
        co_await std::move(remove);
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("[Billing] generateInvoices fee rollback failed: ") + errorText(error));
    }
}

QCoro::Task<QList<FeeAssignmentWithDetails>>
BillingRepository::getFeeAssignments(QString schoolId, std::optional<FeeAssignmentStatus> status)
{
    std::exception_ptr failure;
    try {
        auto online = getFeeAssignmentsOnline(schoolId, status);
        QList<FeeAssignmentWithDetails> lines = co_await std::move(online);
        co_return lines;
    } catch (...) {
        failure = std::current_exception();
    }
    debugLog(QStringLiteral("[Billing] getFeeAssignments offline → cache: ") + errorText(failure));
    auto listed = cache_->list(kAssignments, schoolScope(schoolId));
    const QList<QJsonObject> documents = co_await std::move(listed);
    // The cache is not divided by status, so the filter has to be applied here, by the same
    // shownAs that the online read uses.
    co_return shownAs(readAll(documents, &FeeAssignmentWithDetails::fromMap), status);
}

QCoro::Task<QList<FeeAssignmentWithDetails>>
BillingRepository::getFeeAssignmentsOnline(QString schoolId, std::optional<FeeAssignmentStatus> status)
{
    auto idsRead = getFeeIdsForSchool(schoolId);
    const QStringList feeIds = co_await std::move(idsRead);
    if (feeIds.isEmpty())
        co_return QList<FeeAssignmentWithDetails>();
    QueryBuilder query = client_->from(kAssignments).select(kLineSelect).in(QStringLiteral("fee_id"), feeIds);
    // Whether a line is overdue depends on its due date, and a stored status of pending or partial
    // may already be past it. So the three open statuses are fetched and shownAs picks the overdue
    // ones.
    if (status == FeeAssignmentStatus::overdue)
        query.in(QStringLiteral("status"),
                 QStringList{wireString(FeeAssignmentStatus::pending), wireString(FeeAssignmentStatus::partial),
                             wireString(FeeAssignmentStatus::overdue)});
    else if (status)
        query.eq(QStringLiteral("status"), wireString(*status));
    // The limit applies before shownAs, so a filtered list can be shorter than the number of rows
    // fetched.
    query.order(QStringLiteral("created_at")).limit(500);
    auto read = fetchRows(query);
    const QJsonArray rows = co_await std::move(read);
    // Stores the rows as fetched, before shownAs drops some, so the cached copy keeps lines that
    // this filter hides.
    auto write = cache_->putMany(kAssignments, rows, &EntityCacheService::idField, schoolScope(schoolId));
    co_await std::move(write);
    co_return shownAs(readAll(rows, &FeeAssignmentWithDetails::fromMap), status);
}

QCoro::Task<QList<FeeAssignmentWithDetails>> BillingRepository::getAssignmentsForFamily(QString familyId)
{
    std::exception_ptr failure;
    try {
        auto online = getAssignmentsForFamilyOnline(familyId);
        QList<FeeAssignmentWithDetails> lines = co_await std::move(online);
        co_return lines;
    } catch (...) {
        failure = std::current_exception();
    }
    debugLog(QStringLiteral("[Billing] getAssignmentsForFamily offline → cache: ") + errorText(failure));
    auto listed = cache_->list(kAssignments, familyScope(familyId));
    const QList<QJsonObject> documents = co_await std::move(listed);
    QList<FeeAssignmentWithDetails> lines = readAll(documents, &FeeAssignmentWithDetails::fromMap);
    co_return lines;
}

// Goes through the family's children because a line names its child and not its family. Children
// who have left are included, so their open invoices stay visible to the family.
QCoro::Task<QList<FeeAssignmentWithDetails>> BillingRepository::getAssignmentsForFamilyOnline(QString familyId)
{
    auto childrenRead = fetchRows(
        client_->from(kChildren).select(QStringLiteral("id")).eq(QStringLiteral("family_id"), familyId));
    const QJsonArray childRows = co_await std::move(childrenRead);
    QStringList childIds;
    for (const QJsonValue &row : childRows)
        childIds.append(JsonReader(row.toObject(), kChildren).string(QStringLiteral("id")));
    if (childIds.isEmpty())
        co_return QList<FeeAssignmentWithDetails>();
    // Cancelled lines are left out of a family's list, while the school's list returns them when
    // no status is asked for.
    auto read = fetchRows(client_->from(kAssignments)
                              .select(kLineSelect)
                              .in(QStringLiteral("child_id"), childIds)
                              .neq(QStringLiteral("status"), wireString(FeeAssignmentStatus::cancelled))
                              .order(QStringLiteral("created_at"))
                              .limit(200));
    const QJsonArray rows = co_await std::move(read);
    // The family's scope keeps this shorter list from being mixed with the school's lines in the
    // same table.
    auto write = cache_->putMany(kAssignments, rows, &EntityCacheService::idField, familyScope(familyId));
    co_await std::move(write);
    QList<FeeAssignmentWithDetails> lines = readAll(rows, &FeeAssignmentWithDetails::fromMap);
    co_return lines;
}

// Stores the payment, reads the line's payments back and sets the line's status from their sum. If
// the status update fails after the payment was stored, calling again with the same paymentId
// meets the stored row, adds no second payment and repeats the update. A caller that wants this
// must pass its own id.
QCoro::Task<Payment> BillingRepository::recordPayment(QString assignmentId, PaymentMethod method,
                                                      std::optional<QString> notes, std::optional<QString> reference,
                                                      double amount, double finalAmount, QString paymentId)
{
    const auto reported = writes_.reporting(DataWrite::paymentRecorded);
    // An id made here is new on each call, so such a call cannot be recognised when it is
    // repeated.
    if (paymentId.isEmpty())
        paymentId = platform::core::newUuidV4();
    const QJsonObject row{
        {QStringLiteral("id"), paymentId},
        {QStringLiteral("fee_assignment_id"), assignmentId},
        {QStringLiteral("amount"), amount},
        {QStringLiteral("method"), wireString(method)},
        {QStringLiteral("reference"), textOrNull(reference)},
        {QStringLiteral("notes"), textOrNull(notes)},
        {QStringLiteral("paid_at"), platform::core::formatInstant(QDateTime::currentDateTime())},
        {QStringLiteral("recorded_by"), textOrNull(signedInUserId())},
    };
    std::exception_ptr failure;
    try {
        auto insert = fetchOne(client_->from(kPayments).insert(row).select().single());
        co_await std::move(insert);
    } catch (...) {
        failure = std::current_exception();
    }
    // The id is made for this payment: a row under it is this payment, stored
    // by a request whose answer was lost.
    if (failure && !isDuplicateId(failure, kPayments))
        std::rethrow_exception(failure);

    auto paymentsRead = getPaymentsForAssignment(assignmentId);
    const QList<Payment> payments = co_await std::move(paymentsRead);
    // Looks for the payment among those of this line. A duplicate id that belongs to a payment on
    // another line is not found here and ends in WriteRefused below.
    const std::optional<Payment> stored = [&]() -> std::optional<Payment> {
        for (const Payment &payment : payments)
            if (payment.id() == paymentId)
                return payment;
        return std::nullopt;
    }();
    if (!stored)
        throw platform::core::WriteRefused(kPayments);
    // Uses the sum of the payments just read and not this amount alone. With 1000.00 paid before
    // and 500.00 now on a line of 1500.00, the line becomes paid.
    auto update = updateAssignmentStatus(assignmentId, settledStatus(finalAmount, payments));
    co_await std::move(update);
    co_return *stored;
}

// Compares in whole cents, so rounding in doubles cannot leave a settled line open. Payments of
// 1000.00 and 499.99 on 1500.00 give 149999 against 150000, so partial; paying too much counts as
// paid.
FeeAssignmentStatus BillingRepository::settledStatus(double finalAmount, const QList<Payment> &payments)
{
    return Payment::totalCents(payments) >= wholeCents(finalAmount) ? FeeAssignmentStatus::paid
                                                                    : FeeAssignmentStatus::partial;
}

// Lets a failure through, and recordPayment depends on that: an empty list in its place would look
// like a payment that was not stored.
QCoro::Task<QList<Payment>> BillingRepository::getPaymentsForAssignment(QString assignmentId)
{
    auto read = fetchRows(client_->from(QStringLiteral("payments"))
                              .select()
                              .eq(QStringLiteral("fee_assignment_id"), assignmentId)
                              .order(QStringLiteral("paid_at")));
    const QJsonArray rows = co_await std::move(read);
    QList<Payment> payments = readAll(rows, &Payment::fromMap);
    co_return payments;
}

QCoro::Task<void> BillingRepository::updateAssignmentStatus(QString assignmentId, FeeAssignmentStatus status)
{
    // The reported write depends on the new status, as this method serves both a cancellation and
    // the last step of recordPayment.
    const auto reported = writes_.reporting(status == FeeAssignmentStatus::cancelled ? DataWrite::invoiceCancelled
                                                                                     : DataWrite::paymentRecorded);
    const QJsonObject changes{{QStringLiteral("status"), wireString(status)}};
    auto update = changedRows(client_->from(kAssignments).update(changes).eq(QStringLiteral("id"), assignmentId));
    co_await std::move(update);
}

QCoro::Task<std::optional<FeeAssignmentWithDetails>> BillingRepository::getFeeAssignment(QString assignmentId)
{
    auto read = fetchRows(client_->from(kAssignments).select(kLineSelect).eq(QStringLiteral("id"), assignmentId));
    const QJsonArray rows = co_await std::move(read);
    // No row gives an empty result, while a failed request throws, so a caller can tell a line
    // that is gone from one that could not be read.
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return FeeAssignmentWithDetails::fromMap(rows.first().toObject());
}

// Adds up what is owed on the school's lines that are not cancelled. A line goes into the overdue
// figures or the pending ones, not both, and a paid line that is not overdue goes into neither.
// There is no fallback, so a failed read throws.
QCoro::Task<BillingSummary> BillingRepository::getBillingSummary(QString schoolId)
{
    auto idsRead = getFeeIdsForSchool(schoolId);
    const QStringList feeIds = co_await std::move(idsRead);
    if (feeIds.isEmpty())
        co_return BillingSummary::zero();
    auto read = fetchRows(client_->from(kAssignments)
                              .select(QStringLiteral("final_amount, status, fees(due_date), payments(amount)"))
                              .in(QStringLiteral("fee_id"), feeIds)
                              .neq(QStringLiteral("status"), wireString(FeeAssignmentStatus::cancelled)));
    const QJsonArray rows = co_await std::move(read);

    const QDateTime now = QDateTime::currentDateTime();
    // Summed as whole cents and divided once at the end, so that many small amounts do not gather
    // rounding errors.
    long long openCents = 0;
    long long overdueCents = 0;
    int overdueCount = 0;
    int pendingCount = 0;
    for (const QJsonValue &value : rows) {
        const JsonReader reader(value.toObject(), kAssignments);
        const QString status = reader.string(QStringLiteral("status"));
        // What is still owed: the line's total less what was paid on it.
        const long long owed = FeeAssignmentWithDetails::owedCents(
            feeAssignmentStatusFromString(status), reader.number(QStringLiteral("final_amount")),
            FeeAssignmentWithDetails::paidCentsOf(value.toObject(), kAssignments));
        // Stays empty when the fee or a readable due date is missing, and countsAsOverdue is then
        // asked without one.
        std::optional<QDateTime> due;
        if (const auto fee = reader.optObject(QStringLiteral("fees"))) {
            const QJsonValue text = fee->value(QStringLiteral("due_date"));
            if (text.isString()) {
                const QDateTime parsed = record_reading::parseDateTimeAsWritten(text.toString());
                if (parsed.isValid())
                    due = parsed;
            }
        }
        // The test goes by the due date and comes before the stored status, so a line still marked
        // pending moves to the overdue figures once its date has passed.
        const bool overdue = FeeAssignmentWithDetails::countsAsOverdue(feeAssignmentStatusFromString(status), due, now);
        if (overdue) {
            ++overdueCount;
            overdueCents += owed;
        } else if (status == QLatin1String("pending") || status == QLatin1String("partial")) {
            ++pendingCount;
            openCents += owed;
        }
    }
    // The first amount includes the overdue one. With 500.00 owed on a pending line and 200.00 on
    // an overdue one, the summary gets 700.00 and 200.00, with a count of one each.
    co_return BillingSummary(double(openCents + overdueCents) / 100.0, double(overdueCents) / 100.0, overdueCount,
                             pendingCount);
}

QCoro::Task<QList<FeeAssignmentWithDetails>> BillingRepository::getOverdueAssignments(QString schoolId)
{
    try {
        auto online = getOverdueAssignmentsOnline(schoolId);
        QList<FeeAssignmentWithDetails> lines = co_await std::move(online);
        co_return lines;
    } catch (const std::exception &error) {
        // Logged and answered with an empty list, without a look in the cache, so an empty result
        // does not prove that nothing is overdue.
        debugLog(QStringLiteral("[Billing] getOverdueAssignments offline: ") + errorText(error));
    }
    co_return QList<FeeAssignmentWithDetails>();
}

QCoro::Task<QList<FeeAssignmentWithDetails>> BillingRepository::getOverdueAssignmentsOnline(QString schoolId)
{
    auto idsRead = getFeeIdsForSchool(schoolId);
    const QStringList feeIds = co_await std::move(idsRead);
    if (feeIds.isEmpty())
        co_return QList<FeeAssignmentWithDetails>();
    // One moment for the whole list, so a line cannot change sides while the rows are being read.
    const QDateTime now = QDateTime::currentDateTime();
    // Every open line, as the summary reads them: the list holds each line
    // the summary counts, however many there are.
    auto read = fetchRows(
        client_->from(kAssignments)
            .select(kLineSelect)
            .in(QStringLiteral("fee_id"), feeIds)
            .in(QStringLiteral("status"),
                QStringList{QStringLiteral("pending"), QStringLiteral("partial"), QStringLiteral("overdue")})
            .order(QStringLiteral("created_at"), OrderOptions{true, false}));
    const QJsonArray rows = co_await std::move(read);
    QList<FeeAssignmentWithDetails> overdue;
    for (const QJsonValue &row : rows) {
        FeeAssignmentWithDetails line = FeeAssignmentWithDetails::fromMap(row.toObject());
        if (line.isOverdue(now))
            overdue.append(std::move(line));
    }
    // Earliest due date first; lines due on the same day keep the order of creation in which the
    // query returned them.
    std::stable_sort(
        overdue.begin(), overdue.end(),
        [](const FeeAssignmentWithDetails &a, const FeeAssignmentWithDetails &b) { return a.dueDate() < b.dueDate(); });
    co_return overdue;
}

// ---- Family links, codes and parents ------------------------------------------

QCoro::Task<void> BillingRepository::unlinkChild(QString childId)
{
    const auto reported = writes_.reporting(DataWrite::familyUnlinked);
    // The guardian links go first. If this request fails, the child is still in its family and the
    // call can be made again; if the second one fails, the links are already gone while the family
    // stays set.
    auto unlinking = client_->from(QStringLiteral("child_guardian_links"))
                         .remove()
                         .eq(QStringLiteral("child_id"), childId)
                         .execute();
    co_await std::move(unlinking);
    auto leaving = changedRows(client_->from(kChildren)
                                   .update(QJsonObject{{QStringLiteral("family_id"), QJsonValue(QJsonValue::Null)}})
                                   .eq(QStringLiteral("id"), childId));
    co_await std::move(leaving);
}

QCoro::Task<void> BillingRepository::regenerateFamilyCode(QString familyId)
{
    const auto reported = writes_.reporting(DataWrite::familySaved);
    // The new code is made in the backend and the call's result is dropped, so a caller has to
    // read the family again to show it.
    auto calling = client_->rpc(QStringLiteral("regenerate_family_code"),
                                QJsonObject{{QStringLiteral("p_family_id"), familyId}});
    co_await std::move(calling);
}

QCoro::Task<void> BillingRepository::updateDebtorCode(QString familyId, QString debtorCode)
{
    const auto reported = writes_.reporting(DataWrite::familySaved);
    auto writing = changedRows(client_->from(kFamilies)
                                   .update(QJsonObject{{QStringLiteral("debtor_code"), debtorCode}})
                                   .eq(QStringLiteral("id"), familyId));
    co_await std::move(writing);
}

QCoro::Task<void> BillingRepository::updateParentRecord(QString parentId, QJsonObject changes)
{
    const auto reported = writes_.reporting(DataWrite::parentSaved);
    // The object is passed on as it is, so its keys must be column names of the parent table.
    // Fields left out of it keep their value.
    auto writing = changedRows(client_->from(kParents).update(changes).eq(QStringLiteral("id"), parentId));
    co_await std::move(writing);
}

QCoro::Task<void> BillingRepository::deleteParentRecord(QString parentId)
{
    const auto reported = writes_.reporting(DataWrite::parentSaved);
    // Deleting and unlinking happen in a single backend function, so there is no second request
    // here that could fail in between, unlike in unlinkChild.
    auto calling = client_->rpc(QStringLiteral("delete_parent_and_unlink"),
                                QJsonObject{{QStringLiteral("p_parent_record_id"), parentId}});
    co_await std::move(calling);
}

} // namespace zumbel
