// The field checks of the sign-in and sign-up forms. Each answers the text
// key of the message to show under the field, or none when the value passes.
#pragma once

#include <QString>
#include <optional>

namespace zumbel {

// Empty or only blanks.
std::optional<QString> requiredFieldError(const QString &text);
// Required, then an "@" somewhere.
std::optional<QString> emailFieldError(const QString &text);
// Required (nothing trimmed), then at least 6 characters, blanks counted.
std::optional<QString> signInPasswordError(const QString &text);
// Required (nothing trimmed), then at least 8 characters, blanks counted.
std::optional<QString> signUpPasswordError(const QString &text);
// Required, then 8 characters once the dashes are gone.
std::optional<QString> inviteCodeError(const QString &text);

} // namespace zumbel
