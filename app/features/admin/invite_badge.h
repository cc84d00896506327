// The expiry badge of a parent invite code: its text and tone.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class AppLocalizations;

struct InviteBadge {
    enum class Tone { Muted, Warning, Brand };
    QString text;
    Tone tone;
};

// None without a readable "expires_at". Expired or under a day: "Expires
// today"; expired is muted, under two days warning red, else brand green.
std::optional<InviteBadge> inviteBadge(const AppLocalizations &texts, const QJsonObject &row, const QDateTime &now);

} // namespace zumbel
