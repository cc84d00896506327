// The app's readers of every record the backend sends. The first byte picks
// the record, the rest is the row's JSON. A reader either builds the record
// or fails with a DecodeError naming the field.
#include "app/data/models/announcement.h"
#include "app/data/models/billing_settings.h"
#include "app/data/models/calendar_event.h"
#include "app/data/models/child.h"
#include "app/data/models/child_allergy.h"
#include "app/data/models/child_birthday.h"
#include "app/data/models/child_condition.h"
#include "app/data/models/class_log_config.h"
#include "app/data/models/daily_log.h"
#include "app/data/models/family.h"
#include "app/data/models/fee_assignment_with_details.h"
#include "app/data/models/fee_template.h"
#include "app/data/models/incident.h"
#include "app/data/models/message.h"
#include "app/data/models/message_thread.h"
#include "app/data/models/milk_entry.h"
#include "app/data/models/nappy_entry.h"
#include "app/data/models/parent_record.h"
#include "app/data/models/payment.h"
#include "app/data/models/potty_entry.h"
#include "app/data/models/school_class.h"
#include "app/data/models/sibling_discount_rule.h"
#include "app/data/models/sleep_entry.h"
#include "app/data/models/staff_birthday.h"
#include "app/data/models/supply_request.h"
#include "app/data/models/weekly_content.h"
#include "fuzz/targets/fuzz_input.h"
#include "platform/core/errors.h"

#include <QJsonDocument>
#include <functional>
#include <vector>

using namespace zumbel;
using zumbel::fuzz::require;

namespace {

using Reader = std::function<void(const QJsonObject &)>;

// The order is the first byte of the seeds (fuzz/record_corpus writes it).
const std::vector<Reader> &readers()
{
    // Lookup for the two message readers below: u1 has a name and every other id has none, so a
    // row can hold either kind.
    static const QHash<QString, QString> names{{QStringLiteral("u1"), QStringLiteral("Ann")}};
    // Position is the number: 0 to 25 for these 26 readers. Inserting, removing or moving one
    // makes stored inputs select other records. Appending changes less: bytes 0 to 25 keep their
    // reader, but byte 26, which now wraps to 0, would select the new one.
    static const std::vector<Reader> all{
        [](const QJsonObject &o) { Announcement::fromMap(o); },
        [](const QJsonObject &o) {
            // Goes on to run toMap on settings built from the input; a row that fails this first
            // read never gets that far.
            const BillingSettings settings = BillingSettings::fromMap(o);
            BillingSettings::fromMap(settings.toMap());
        },
        [](const QJsonObject &o) { CalendarEvent::fromMap(o); },
        [](const QJsonObject &o) { Child::fromMap(o); },
        [](const QJsonObject &o) { ChildAllergy::fromMap(o); },
        [](const QJsonObject &o) { ChildBirthday::fromMap(o); },
        [](const QJsonObject &o) { ChildCondition::fromMap(o); },
        [](const QJsonObject &o) {
            // The same round trip as for BillingSettings: what toMap writes goes back through
            // fromMap.
            const ClassLogConfig config = ClassLogConfig::fromMap(o);
            ClassLogConfig::fromMap(config.toMap());
        },
        [](const QJsonObject &o) { DailyLog::fromMap(o); },
        [](const QJsonObject &o) { Family::fromMap(o); },
        [](const QJsonObject &o) { FeeAssignmentWithDetails::fromMap(o); },
        [](const QJsonObject &o) { FeeTemplate::fromMap(o); },
        [](const QJsonObject &o) { Incident::fromMap(o); },
        [](const QJsonObject &o) { Message::fromRow(o, names); },
        [](const QJsonObject &o) { MessageThread::fromRow(o, QStringLiteral("u1"), names, std::nullopt); },
        [](const QJsonObject &o) { MilkEntry::fromMap(o); },
        [](const QJsonObject &o) { NappyEntry::fromMap(o); },
        [](const QJsonObject &o) { ParentRecord::fromMap(o); },
        [](const QJsonObject &o) { Payment::fromMap(o); },
        [](const QJsonObject &o) { PottyEntry::fromMap(o); },
        [](const QJsonObject &o) { SchoolClass::fromMap(o); },
        [](const QJsonObject &o) { SiblingDiscountRule::fromMap(o); },
        [](const QJsonObject &o) { SleepEntry::fromMap(o); },
        [](const QJsonObject &o) { StaffBirthday::fromMap(o); },
        [](const QJsonObject &o) { SupplyRequest::fromMap(o); },
        [](const QJsonObject &o) { WeeklyContent::fromMap(o); },
    };
    return all;
}

} // namespace

// Runs at most one reader per input. A built record is thrown away, and a DecodeError is an
// accepted outcome as long as it names its field. Anything else a reader throws leaves the
// function uncaught and ends the fuzzing run as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Guards data[0] and keeps size - 1 from wrapping round to the largest size_t.
    if (size < 1)
        return 0;
    const QJsonDocument doc = QJsonDocument::fromJson(zumbel::fuzz::bytesOf(data + 1, size - 1));
    // Text that does not parse gives a null document, so this drops broken JSON as well as arrays.
    if (!doc.isObject())
        return 0;
    try {
        // The remainder keeps the index in range for every byte: 27 % 26 = 1 picks
        // BillingSettings, and 255 % 26 = 21 picks SiblingDiscountRule.
        readers()[data[0] % readers().size()](doc.object());
    } catch (const platform::core::DecodeError &e) {
        require(!e.field().isEmpty(), "a decode error names its field");
    }
    return 0;
}
