/*
 * Turns the expiry time of an invite row into a short text and a tone, measured against the now
 * passed in.
 */
#include "app/features/admin/invite_badge.h"

#include "app/features/admin/staff_labels.h"
#include "platform/core/date_time.h"

namespace zumbel {

std::optional<InviteBadge> inviteBadge(const AppLocalizations &texts, const QJsonObject &row, const QDateTime &now)
{
    const std::optional<QString> text = rowText(row, QStringLiteral("expires_at"));
    if (!text)
        return std::nullopt;
    const QDateTime expiry = platform::core::parseInstant(*text);
    if (!expiry.isValid())
        return std::nullopt;
    const std::optional<qint64> days = daysLeft(row, now);
    const bool expired = expiry < now;
    // A code that ran out an hour ago gets the text for 0 days and Muted. Unexpired, 1 day left
    // gives Warning and 2 give Brand.
    InviteBadge badge{expiryLine(texts, expired ? 0 : days.value_or(0)), InviteBadge::Tone::Brand};
    if (expired)
        badge.tone = InviteBadge::Tone::Muted;
    else if (days.value_or(0) < 2)
        badge.tone = InviteBadge::Tone::Warning;
    return badge;
}

} // namespace zumbel
