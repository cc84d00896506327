/*
 * Checks the form and uniqueness of generated ids over a thousand calls.
 */
#include "platform/core/uuid.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace zumbel::platform::core;

TEST(Uuid, IsLowerCaseVersion4AndUnique)
{
    // The fixed 4 is the version digit, and [89ab] admits the variant bits that go with it.
    static const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = newUuidV4();
        ASSERT_TRUE(v4.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A repeated id would leave the set smaller than the number of calls.
    EXPECT_EQ(seen.size(), 1000);
}
