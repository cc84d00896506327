/*
 * Checks typed reading of JSON objects and the conversion of single values to and from text. A
 * JsonReader is built over a parsed object, and each read either returns a value of the requested
 * type or throws a DecodeError. failingField turns that throw into the path of the offending
 * field, so that failures can be compared in a table. Optional reads forgive absence and null, but
 * not a wrong type.
 */
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zumbel::platform::core;

namespace {

QJsonObject parse(const char *text)
{
    // Malformed text or a top level that is not an object gives an empty object, so a typo in a
    // test's JSON appears as missing fields.
    return QJsonDocument::fromJson(text).object();
}

// Runs fn and returns the DecodeError's field, or "<no error>".
template<typename Fn>
QString failingField(Fn fn)
{
    // Only DecodeError is caught; another exception escapes and fails the test instead of passing
    // for a field name.
    try {
        fn();
    } catch (const DecodeError &e) {
        return e.field();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(JsonReader, ReadsEachTypeAndOptionalAbsenceOrNull)
{
    JsonReader r(parse(R"({"s":"x","i":20,"d":1049.325,"b":true,"o":{"k":1},"a":["p","q"],"n":null,
                          "date":"2024-02-29","t":"2024-03-01T10:00:00+00:00"})"));
    EXPECT_EQ(r.string("s"), "x");
    EXPECT_EQ(r.integer("i"), 20);
    EXPECT_DOUBLE_EQ(r.number("d"), 1049.325);
    EXPECT_DOUBLE_EQ(r.number("i"), 20.0); // integers read as doubles
    EXPECT_TRUE(r.boolean("b"));
    EXPECT_EQ(r.objectAt("o").value("k").toInt(), 1);
    EXPECT_EQ(r.stringList("a"), (QStringList{"p", "q"}));
    EXPECT_EQ(r.date("date"), QDate(2024, 2, 29));
    EXPECT_TRUE(r.instant("t").isValid());
    EXPECT_FALSE(r.optString("n").has_value());
    EXPECT_FALSE(r.optString("missing").has_value());
    EXPECT_FALSE(r.optInteger("n").has_value());
    EXPECT_EQ(r.optString("s").value(), "x");
}

TEST(JsonReader, FailsNamingTheFieldOnWrongTypeOrMissingValue)
{
    // The second argument is the prefix that appears in front of the field in errors, as in
    // "classes.capacity".
    JsonReader r(parse(R"({"capacity":20.5,"rank":2.0,"name":7,"n":null,"list":["a",3],"day":"2024-13-01",
                          "big":1e300,"flag":"true"})"),
                 QStringLiteral("classes"));
    struct Case {
        const char *what;
        std::function<void()> read;
        QString field;
    };
    // The lambdas refer to the one reader r, so a failed read must leave it usable for the next.
    // List elements are named by their index from zero: 3 is the second element, hence list[1].
    // The value 1e300 is whole, yet no integer type holds it, so it must be refused rather than
    // cast.
    const std::vector<Case> cases = {
        {"fractional integer", [&] { r.integer("capacity"); }, "classes.capacity"},
        {"number as string", [&] { r.string("name"); }, "classes.name"},
        {"null required", [&] { r.string("n"); }, "classes.n"},
        {"absent required", [&] { r.integer("nope"); }, "classes.nope"},
        {"non-text list element", [&] { r.stringList("list"); }, "classes.list[1]"},
        {"impossible date", [&] { r.date("day"); }, "classes.day"},
        {"integer out of range", [&] { r.integer("big"); }, "classes.big"},
        {"bool as text", [&] { r.boolean("flag"); }, "classes.flag"},
        {"optional present but wrong", [&] { r.optInteger("capacity"); }, "classes.capacity"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failingField(c.read), c.field) << c.what;

    // Qt parses 2.0 as the number 2, indistinguishable from the integer 2.
    EXPECT_EQ(r.integer("rank"), 2);
}

TEST(JsonReader, WritesDoublesAtFullPrecisionAndRoundTripsScalars)
{
    EXPECT_EQ(toJsonText(QJsonObject{{"amount", 1049.325}}), R"({"amount":1049.325})");
    // The sum is not exactly 0.3 in binary, and it takes 17 significant digits to read back the
    // same double.
    EXPECT_EQ(toJsonText(QJsonValue(0.1 + 0.2)), "0.30000000000000004");
    EXPECT_EQ(toJsonText(QJsonValue(QStringLiteral("a\"b"))), R"("a\"b")");
    EXPECT_EQ(parseJsonText("1049.325").toDouble(), 1049.325);
    EXPECT_EQ(parseJsonText("\"x\"").toString(), "x");
    EXPECT_TRUE(parseJsonText("null").isNull());
}

TEST(JsonReader, RefusesMalformedText)
{
    // "" and "1,2" would become valid arrays if merely wrapped in brackets, so the parser must
    // insist on exactly one value.
    for (const char *bad : {"", "{", "1,2", "1],[2", "nul"})
        EXPECT_THROW(parseJsonText(bad), DecodeError) << bad;
}
