// Records what the stand-in receives and answers, for building fuzzing seeds
// from a real test run. Off unless ZUMBEL_BACKEND_RECORD_DIR names a folder;
// then each request and each realtime frame is one JSON line of
// <folder>/traffic-<pid>.jsonl. Test data only: tokens are written as sent.
#pragma once

#include "backend/server/http_types.h"

#include <QByteArray>

namespace zumbel::backend {

bool recordingTraffic();
// rawQuery: the query string as it came, still percent-encoded.
void recordHttp(const HttpRequest &request, const QByteArray &rawQuery, const HttpResponse &response);
// vsn: "1.0.0" or "2.0.0"; incoming: sent by the client.
void recordFrame(const char *vsn, bool incoming, const QByteArray &text);

} // namespace zumbel::backend
