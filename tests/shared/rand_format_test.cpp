// Amounts in rand.
#include "shared/rand_format.h"

#include <gtest/gtest.h>

using namespace zumbel;

namespace {

TEST(FormatRand, GroupsDecimalsSignAndRounding)
{
    const QString nbsp(QChar(0x00A0));
    struct Row {
        double amount;
        QString text;
    };
    const Row rows[] = {
        {1234.5, "R1" + nbsp + "234,50"},
        {0, "R0,00"},
        {1000000, "R1" + nbsp + "000" + nbsp + "000,00"},
        {-50, "-R50,00"},
        {-1234.5, "-R1" + nbsp + "234,50"},
        {0.005, "R0,01"}, // half a cent goes up
        {-0.005, "-R0,01"}, // and away from zero below it
        {0.004, "R0,00"},
        {-0.004, "R0,00"}, // no "-R0,00"
        {99.999, "R100,00"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(formatRand(row.amount), row.text) << row.amount;
}

TEST(WholeCents, RoundsHalvesAwayFromZeroAndAddsExactly)
{
    struct Row {
        double amount;
        long long cents;
    };
    const Row rows[] = {
        {60.60, 6060}, {0.005, 1}, {-0.005, -1}, {0.004, 0}, {10.005, 1001}, {99.99, 9999}, {1250, 125000},
    };
    for (const Row &row : rows)
        EXPECT_EQ(wholeCents(row.amount), row.cents) << row.amount;
    // The double sum falls a hair short; the cents do not.
    EXPECT_LT(10.10 + 20.20 + 30.30, 60.60);
    EXPECT_EQ(wholeCents(10.10) + wholeCents(20.20) + wholeCents(30.30), wholeCents(60.60));
}

} // namespace
