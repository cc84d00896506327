// The realtime client's frame reader and the row change a frame carries.
#include "fuzz/targets/fuzz_input.h"
#include "platform/backend/realtime_frame.h"

using namespace zumbel::platform::backend;
using zumbel::fuzz::require;

// Feeds raw bytes through both readers in turn: only bytes accepted as a frame reach the row
// change reader, which then gets just that frame's payload.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto frame = readRealtimeFrame(zumbel::fuzz::bytesOf(data, size));
    if (!frame)
        return 0;
    require(!frame->topic.isEmpty() && !frame->event.isEmpty(), "a frame has a topic and an event");
    const RealtimeChange change = readRealtimeChange(frame->payload);
    // An empty list passes; id 0 is allowed, -1 is not.
    for (const qint64 id : change.bindingIds)
        require(id >= 0, "only a server's id can name a listener");
    return 0;
}
