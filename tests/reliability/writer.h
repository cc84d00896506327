// The writer: the real local database, outbox, sync worker and the daily-log
// and incident repositories, driven line by line over stdin by the harness.
// Every action it was told "done" (sent or queued) is appended to a journal
// and synced to disk before it answers on stdout.
#pragma once

namespace zumbel::reliability {

int runWriter(int argc, char **argv);

} // namespace zumbel::reliability
