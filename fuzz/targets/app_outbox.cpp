// The local database's stored payload reader (the outbox's JSON): any text
// reads as an object or fails with a DecodeError, and what reads survives
// being written again as it is stored.
#include "app/core/sync/outbox_payload.h"
#include "fuzz/targets/fuzz_input.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

using namespace zumbel;
using zumbel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<QString> stored = QString::fromUtf8(zumbel::fuzz::bytesOf(data, size));
    QJsonObject payload;
    try {
        payload = readOutboxPayload(stored);
    } catch (const platform::core::DecodeError &) {
        require(outboxPayloadOrEmpty(stored).isEmpty(), "an unreadable payload counts as empty");
        return 0;
    }
    require(outboxPayloadOrEmpty(stored) == payload, "both readers agree");
    const std::optional<QString> again = QString::fromUtf8(platform::core::toJsonText(payload));
    require(readOutboxPayload(again) == payload, "a payload survives being stored again");
    for (const QString &key : {QStringLiteral("teacher_note"), QStringLiteral("arrival_time")}) {
        const auto text = outboxPayloadText(payload, key);
        require(text.has_value() == payload.contains(key), "only a present key gives an answer");
    }
    return 0;
}
