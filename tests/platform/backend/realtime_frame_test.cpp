// What the realtime client takes from the bytes a server sends: which frames
// it reads at all, and which listeners a change names.
#include "platform/backend/realtime_frame.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace zumbel::platform::backend;

TEST(RealtimeFrame, ReadsOnlyObjectsWithATopicAndAnEvent)
{
    struct Case {
        const char *text;
        bool read;
    };
    const std::vector<Case> cases = {
        {R"({"topic":"realtime:a","event":"phx_reply","payload":{"status":"ok"},"ref":"1","join_ref":"1"})", true},
        {R"({"topic":"realtime:a","event":"postgres_changes","payload":[1]})", true},
        {R"({"topic":"","event":"phx_reply"})", false},
        {R"({"topic":"realtime:a","event":7})", false},
        {R"(["1","2","realtime:a","phx_reply",{}])", false},
        {R"({"topic":"realtime:a","event":"x"} trailing)", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readRealtimeFrame(QByteArray(c.text)).has_value(), c.read);
    }
}

TEST(RealtimeFrame, AChangeNamesOnlyListenersByTheirWholeServerIds)
{
    const RealtimeChange change = readRealtimeChange(
        {{QStringLiteral("ids"), QJsonArray{100, -1, -10, 1.5, QStringLiteral("101"), 0, 101}},
         {QStringLiteral("data"),
          QJsonObject{{QStringLiteral("type"), QStringLiteral("UPDATE")},
                      {QStringLiteral("record"), QJsonObject{{QStringLiteral("id"), 1}}},
                      {QStringLiteral("old_record"), QJsonObject{{QStringLiteral("id"), 2}}}}}});
    // -1 is what a listener holds when its join answer carried no usable id.
    EXPECT_EQ(change.bindingIds, (QList<qint64>{100, 0, 101}));
    EXPECT_EQ(change.type, QStringLiteral("UPDATE"));
    EXPECT_EQ(change.newRow.value(QStringLiteral("id")).toInt(), 1);
    EXPECT_EQ(change.oldRow.value(QStringLiteral("id")).toInt(), 2);
}
