// The stand-in's realtime frame parser in both serializer versions; the first
// byte picks the version. A frame it reads must survive being written back.
#include "backend/server/realtime_protocol.h"
#include "fuzz/targets/fuzz_input.h"

using namespace zumbel::backend;
using zumbel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const PhoenixVersion version = (data[0] & 1) ? PhoenixVersion::V2 : PhoenixVersion::V1;
    const auto message = decodePhoenix(zumbel::fuzz::bytesOf(data + 1, size - 1), version);
    if (!message)
        return 0;
    require(!message->topic.isEmpty() && !message->event.isEmpty(), "a frame has a topic and an event");
    const auto again = decodePhoenix(encodePhoenix(*message, version), version);
    require(again.has_value(), "a written frame reads back");
    require(again->topic == message->topic && again->event == message->event, "topic and event survive");
    require(again->ref == message->ref && again->joinRef == message->joinRef, "the refs survive");
    return 0;
}
