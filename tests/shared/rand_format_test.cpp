#include "shared/rand_format.h"

#include <gtest/gtest.h>

namespace zumbel {
namespace {

TEST(RandFormat, GroupsThousandsWithANoBreakSpaceAndUsesADecimalComma)
{
    const QString nbsp(QChar(0x00A0));
    const struct {
        double amount;
        QString text;
    } cases[] = {
        {0, "R0,00"},
        {5.5, "R5,50"},
        {1234.5, "R1" + nbsp + "234,50"},
        {1234567.899, "R1" + nbsp + "234" + nbsp + "567,90"},
        {-250, "-R250,00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatRand(c.amount), c.text) << c.amount;
}

} // namespace
} // namespace zumbel
