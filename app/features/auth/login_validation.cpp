/*
 * Checks form values and returns the key of the first rule broken, leaving translation to the
 * caller.
 */
#include "app/features/auth/login_validation.h"

namespace zumbel {

std::optional<QString> requiredFieldError(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("required");
    return std::nullopt;
}

std::optional<QString> emailFieldError(const QString &text)
{
    if (auto missing = requiredFieldError(text))
        return missing;
    // "teacher" fails here, while "a@" passes: nothing around the sign is examined.
    if (!text.contains(QLatin1Char('@')))
        return QStringLiteral("enterValidEmail");
    return std::nullopt;
}

std::optional<QString> signInPasswordError(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("required");
    // Six characters are enough here but not in signUpPasswordError, so a password of seven passes
    // only this check.
    if (text.size() < 6)
        return QStringLiteral("tooShort");
    return std::nullopt;
}

std::optional<QString> signUpPasswordError(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("required");
    if (text.size() < 8)
        return QStringLiteral("atLeast8Characters");
    return std::nullopt;
}

std::optional<QString> inviteCodeError(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("enterInviteCode");
    // Works on a copy, as remove changes its string. "ABCD-123" leaves 7 characters and fails;
    // "ABCD-1234" leaves 8 and passes.
    if (QString(text).remove(QLatin1Char('-')).size() < 8)
        return QStringLiteral("inviteCodeFormat");
    return std::nullopt;
}

} // namespace zumbel
