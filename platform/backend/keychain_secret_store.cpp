#include "platform/backend/keychain_secret_store.h"

#include <QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

namespace zumbel::platform::backend {
namespace {

// Starts the job and waits for it; an error other than "not found" means the
// store cannot be used. Answers none when the entry was not found, else the
// text a read job found (empty for other jobs).
QCoro::Task<std::optional<QString>> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QPointer<QKeychain::Job> guard(job);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    if (!finished) {
        // A late answer deletes the job itself.
        if (guard)
            guard->setAutoDelete(true);
        throw SecretStoreUnavailable(QStringLiteral("the credential store did not answer"));
    }
    const QKeychain::Error error = job->error();
    const QString text = job->errorString();
    QString found;
    if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
        found = read->textData();
    job->deleteLater();
    if (error == QKeychain::NoError)
        co_return found;
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    throw SecretStoreUnavailable(text.isEmpty() ? QStringLiteral("credential store error %1").arg(int(error)) : text);
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout)
{
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    co_return co_await runJob(job, timeout_);
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString secret)
{
    auto *job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(secret);
    co_await runJob(job, timeout_);
}

QCoro::Task<void> KeychainSecretStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    co_await runJob(job, timeout_);
}

} // namespace zumbel::platform::backend
