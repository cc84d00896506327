/*
 * Splits a session over two stores and joins it again on load: the public half goes to the
 * preferences, the two tokens as one JSON text to the secret store, both under the same key. A
 * load needs both halves and clears the preferences entry when either proves unusable. The first
 * exception from the secret store switches the object to memory-only for the rest of its life,
 * after which load finds nothing and save writes nothing.
 */
#include "platform/backend/session_store.h"

#include "platform/core/debug_log.h"
#include "platform/core/json_reader.h"

#include <QJsonDocument>

namespace zumbel::platform::backend {
namespace {

const QString kAccess = QStringLiteral("access_token");
const QString kRefresh = QStringLiteral("refresh_token");

} // namespace

SessionStore::SessionStore(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<SecretStore> secrets,
                           QString key)
    : preferences_(std::move(preferences)), secrets_(std::move(secrets)), key_(std::move(key))
{
}

// Later failures return early, so the reason is logged once.
void SessionStore::fallBackToMemory(const std::exception &error)
{
    if (memoryOnly_)
        return;
    memoryOnly_ = true;
    core::debugLog(QStringLiteral("[Auth] no credential store available, session kept in memory only: ") +
                   core::errorText(error));
}

QCoro::Task<std::optional<AuthSession>> SessionStore::load()
{
    const std::optional<QString> stored = preferences_->value(key_);
    if (!stored || memoryOnly_)
        co_return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isObject()) {
        preferences_->remove(key_);
        co_return std::nullopt;
    }

    std::optional<QString> secret;
    try {
        secret = co_await secrets_->read(key_);
    } catch (const std::exception &error) {
        // The preferences entry is left in place here: a store that failed to answer does not
        // prove that the tokens are gone.
        fallBackToMemory(error);
        co_return std::nullopt;
    }
    const QJsonDocument tokens = secret ? QJsonDocument::fromJson(secret->toUtf8()) : QJsonDocument();
    if (!tokens.isObject()) {
        // The tokens are gone (removed from the store by the user, or never
        // written): the remaining half is useless.
        preferences_->remove(key_);
        co_return std::nullopt;
    }
    try {
        co_return AuthSession::fromStored(doc.object(), tokens.object().value(kAccess).toString(),
                                          tokens.object().value(kRefresh).toString());
    } catch (const core::DecodeError &error) {
        core::debugLog(QStringLiteral("[Auth] stored session unreadable, dropped: ") + error.message());
        preferences_->remove(key_);
        co_return std::nullopt;
    }
}

QCoro::Task<void> SessionStore::save(AuthSession session)
{
    // Taken before the first suspension, so that the check after the write can tell whether
    // another call ran in between.
    const quint64 generation = ++generation_;
    if (memoryOnly_)
        co_return;
    const QJsonObject tokens{{kAccess, session.accessToken}, {kRefresh, session.refreshToken}};
    try {
        // The tokens go first; if this write throws, no new public half is left in the preferences
        // without them.
        co_await secrets_->write(key_, QString::fromUtf8(QJsonDocument(tokens).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &error) {
        fallBackToMemory(error);
        co_return;
    }
    // A later save or remove has taken over meanwhile.
    if (generation != generation_)
        co_return;
    preferences_->setValue(key_, QString::fromUtf8(QJsonDocument(session.publicJson()).toJson(QJsonDocument::Compact)));
}

QCoro::Task<void> SessionStore::remove()
{
    // Example: a save holds generation 1 and waits on its write; this makes it 2 and clears the
    // preferences; the resumed save sees 1 != 2 and does not put the public half back.
    ++generation_;
    preferences_->remove(key_);
    if (memoryOnly_)
        co_return;
    try {
        co_await secrets_->remove(key_);
    } catch (const std::exception &error) {
        fallBackToMemory(error);
    }
}

} // namespace zumbel::platform::backend
