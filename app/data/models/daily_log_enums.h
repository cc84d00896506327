// The enumerations of the daily care log and of supply requests, with the
// wire strings the backend stores.
#pragma once

#include <QString>
#include <optional>

namespace zumbel {

enum class MealStatus { ateWell, ateSome, ateNone };
// Used for the arrival mood and for the mood through the day.
enum class ArrivalMood { happy, tired, upset, unwell };
enum class NappyType { wet, dirty, both, dry };
enum class MilkSource { breast, formula, unspecified };
enum class SupplyItem { nappies, spareClothes, sunscreen, wetWipes, bottles, food, other };

QString wireString(MealStatus value);
QString wireString(ArrivalMood value);
QString wireString(NappyType value);
QString wireString(MilkSource value);
QString wireString(SupplyItem value);

// Exact, case-sensitive matches; the fallbacks are fixed per enumeration.
std::optional<MealStatus> mealStatusFromString(const std::optional<QString> &text); // else none
std::optional<ArrivalMood> arrivalMoodFromString(const std::optional<QString> &text); // else none
NappyType nappyTypeFromString(const std::optional<QString> &text); // else wet
MilkSource milkSourceFromString(const std::optional<QString> &text); // else unspecified
SupplyItem supplyItemFromString(const QString &text); // else nappies

// "MealStatus.ateWell", "SupplyItem.wetWipes", ...
QString enumText(MealStatus value);
QString enumText(ArrivalMood value);
QString enumText(NappyType value);
QString enumText(MilkSource value);
QString enumText(SupplyItem value);

QString emoji(ArrivalMood mood);

} // namespace zumbel
