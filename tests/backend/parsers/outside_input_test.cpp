// Requests no client sends but anyone can: each must be refused as a client
// error, never crash the stand-in nor reach the database.
#include "backend/server/api_error.h"
#include "backend/server/function_requests.h"
#include "backend/server/object_store.h"
#include "backend/server/rest_parse.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <functional>

using namespace zumbel::backend;

namespace {

// Builds a GET on children with a single query parameter and an empty last argument, so an error
// can only come from that key and value.
RestRequest parseGet(const QString &key, const QString &value)
{
    return parseRestRequest("GET", QStringLiteral("children"), {{key, value}}, {});
}

// Writes open depth times, then inner, then as many closing parentheses: nested("a(", "b", 2)
// gives "a(a(b))". The open text must hold exactly one parenthesis, or the result is unbalanced
// and would be refused for its syntax instead of its depth.
QString nested(const QString &open, const QString &inner, int depth)
{
    return open.repeated(depth) + inner + QStringLiteral(")").repeated(depth);
}

} // namespace

TEST(RestNesting, DeepEmbedsAndGroupsAreRefusedNotRecursedInto)
{
    struct Case {
        const char *name;
        QString key;
        QString value;
        bool accepted;
    };
    // The or values get an outer pair of parentheses of their own around the nested text. At
    // 200000 levels a parser that recursed before checking the depth would run out of stack and
    // take the whole test process down, not just fail one case.
    const std::vector<Case> cases = {
        {"embeds a few levels deep", QStringLiteral("select"), nested(QStringLiteral("a("), QStringLiteral("b"), 5),
         true},
        {"embeds past the bound", QStringLiteral("select"), nested(QStringLiteral("a("), QStringLiteral("b"), 40),
         false},
        {"embeds a worker's stack deep", QStringLiteral("select"),
         nested(QStringLiteral("a("), QStringLiteral("b"), 200000), false},
        {"or groups a few levels deep", QStringLiteral("or"),
         QStringLiteral("(") + nested(QStringLiteral("or("), QStringLiteral("a.eq.1"), 5) + QStringLiteral(")"), true},
        {"or groups a worker's stack deep", QStringLiteral("or"),
         QStringLiteral("(") + nested(QStringLiteral("and("), QStringLiteral("a.eq.1"), 200000) + QStringLiteral(")"),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            EXPECT_NO_THROW(parseGet(c.key, c.value));
            continue;
        }
        // Caught by hand rather than with EXPECT_THROW because the status and the code are both
        // examined. ADD_FAILURE does not end the test, so the remaining cases still run.
        try {
            parseGet(c.key, c.value);
            ADD_FAILURE() << "accepted";
        } catch (const ApiError &e) {
            EXPECT_EQ(e.status(), 400);
            EXPECT_EQ(e.code(), QStringLiteral("PGRST100"));
        }
    }
}

TEST(FunctionBodies, AnIdOrKeyWithATrailingNewlineIsRefused)
{
    const QString id = QStringLiteral("795613d6-c9b2-4c40-bf0c-412ad14862b6");
    const QString gif = QStringLiteral("R0lGODdh/Z"); // a GIF signature
    struct Case {
        const char *name;
        std::function<void()> read;
    };
    // In QRegularExpression a plain "$" also matches before a final newline, so a pattern anchored
    // that way would let these ids through. The lambdas capture id and gif by reference and are
    // called while both are still in scope.
    const std::vector<Case> cases = {
        {"photo school",
         [&] {
             readPhotoUpload(
                 {{QStringLiteral("file_base64"), gif}, {QStringLiteral("school_id"), id + QLatin1Char('\n')}});
         }},
        {"photo child tag",
         [&] {
             readPhotoUpload({{QStringLiteral("file_base64"), gif},
                              {QStringLiteral("school_id"), id},
                              {QStringLiteral("child_ids"), QJsonArray{id + QLatin1Char('\n')}}});
         }},
        {"avatar target",
         [&] {
             readAvatarUpload({{QStringLiteral("file_base64"), gif},
                               {QStringLiteral("type"), QStringLiteral("child")},
                               {QStringLiteral("target_id"), id + QLatin1Char('\n')}});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.read();
            ADD_FAILURE() << "accepted";
        } catch (const FunctionError &e) {
            EXPECT_EQ(e.status, 400);
        }
    }
    // Each pair differs only in the trailing newline, so the accepted key shows that the newline
    // is what the other one is refused for.
    EXPECT_TRUE(ObjectStore::isPhotoKey(QStringLiteral("photos/%1/%1.jpg").arg(id)));
    EXPECT_FALSE(ObjectStore::isPhotoKey(QStringLiteral("photos/%1/%1.jpg\n").arg(id)));
    EXPECT_TRUE(ObjectStore::isAvatarKey(QStringLiteral("avatars/user/%1.jpg").arg(id)));
    EXPECT_FALSE(ObjectStore::isAvatarKey(QStringLiteral("avatars/user/%1.jpg\n").arg(id)));
}
