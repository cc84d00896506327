/*
 * Maps the care log enumerations to and from the backend's strings. One table per enumeration
 * serves both directions: wireString and enumText use the value as an index into it, and the
 * FromString functions search it and turn the index found back into a value. Unmatched text
 * becomes none or a fixed fallback, depending on the enumeration.
 */
#include "app/data/models/daily_log_enums.h"

#include "app/data/models/enum_names.h"

namespace zumbel {
namespace {

using enum_names::lookup;
using enum_names::Names;
using enum_names::text;
using enum_names::wire;

// Row order must equal the order of the enumerators, since the position is the value: "ate_some"
// is row 1 and MealStatus::ateSome is 1. A new enumerator needs its row at the same position and a
// larger array size.
constexpr std::array<Names, 3> mealNames{{{"ate_well", "ateWell"}, {"ate_some", "ateSome"}, {"ate_none", "ateNone"}}};
constexpr std::array<Names, 4> moodNames{
    {{"happy", "happy"}, {"tired", "tired"}, {"upset", "upset"}, {"unwell", "unwell"}}};
constexpr std::array<Names, 4> nappyNames{{{"wet", "wet"}, {"dirty", "dirty"}, {"both", "both"}, {"dry", "dry"}}};
constexpr std::array<Names, 3> milkNames{
    {{"breast", "breast"}, {"formula", "formula"}, {"unspecified", "unspecified"}}};
// Only the first string of a row is matched when reading, so "wet_wipes" is found at index 3,
// while "wetWipes" is not found.
constexpr std::array<Names, 7> supplyNames{{{"nappies", "nappies"},
                                            {"spare_clothes", "spareClothes"},
                                            {"sunscreen", "sunscreen"},
                                            {"wet_wipes", "wetWipes"},
                                            {"bottles", "bottles"},
                                            {"food", "food"},
                                            {"other", "other"}}};

} // namespace

// The table is indexed without a bounds check, so the value must be a declared enumerator.
QString wireString(MealStatus value)
{
    return wire(mealNames, value);
}
QString wireString(ArrivalMood value)
{
    return wire(moodNames, value);
}
QString wireString(NappyType value)
{
    return wire(nappyNames, value);
}
QString wireString(MilkSource value)
{
    return wire(milkNames, value);
}
QString wireString(SupplyItem value)
{
    return wire(supplyNames, value);
}

std::optional<MealStatus> mealStatusFromString(const std::optional<QString> &text)
{
    return lookup<MealStatus>(mealNames, text);
}

std::optional<ArrivalMood> arrivalMoodFromString(const std::optional<QString> &text)
{
    return lookup<ArrivalMood>(moodNames, text);
}

// None and unknown text give the same result, so a caller cannot tell them from a stored "wet".
NappyType nappyTypeFromString(const std::optional<QString> &text)
{
    return lookup<NappyType>(nappyNames, text).value_or(NappyType::wet);
}

MilkSource milkSourceFromString(const std::optional<QString> &text)
{
    return lookup<MilkSource>(milkNames, text).value_or(MilkSource::unspecified);
}

SupplyItem supplyItemFromString(const QString &text)
{
    return lookup<SupplyItem>(supplyNames, text).value_or(SupplyItem::nappies);
}

QString enumText(MealStatus value)
{
    return text("MealStatus", mealNames, value);
}
QString enumText(ArrivalMood value)
{
    return text("ArrivalMood", moodNames, value);
}
QString enumText(NappyType value)
{
    return text("NappyType", nappyNames, value);
}
QString enumText(MilkSource value)
{
    return text("MilkSource", milkNames, value);
}
QString enumText(SupplyItem value)
{
    return text("SupplyItem", supplyNames, value);
}

QString emoji(ArrivalMood mood)
{
    // Without a default label, compilers can warn when a new mood has no case.
    switch (mood) {
    case ArrivalMood::happy:
        return QStringLiteral("😊");
    case ArrivalMood::tired:
        return QStringLiteral("😴");
    case ArrivalMood::upset:
        return QStringLiteral("😢");
    case ArrivalMood::unwell:
        return QStringLiteral("🤒");
    }
    // Reached only by a value outside the enumeration; gives an empty string.
    return {};
}

} // namespace zumbel
