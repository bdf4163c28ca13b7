#include "platform/SecretStore.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {
// Jobs are deleted on the event loop's next turn, after the awaiting code has read them.
struct LaterDelete {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <typename JobType>
std::unique_ptr<JobType, LaterDelete> makeJob(const QString& service, const QString& account)
{
    std::unique_ptr<JobType, LaterDelete> job(new JobType(service));
    job->setAutoDelete(false);
    // Without a secret store a secret must never land in a file: the caller keeps it in memory instead.
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}
template <typename Job>
QCoro::Task<> run(Job& job)
{
    job.start();
    co_await qCoro(static_cast<QKeychain::Job*>(&job), &QKeychain::Job::finished);
}
} // namespace

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString service, QString account)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    co_await run(*job);
    if (job->error() != QKeychain::NoError)
        co_return std::nullopt;
    co_return job->textData();
}

QCoro::Task<bool> KeychainSecretStore::write(QString service, QString account, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
    job->setTextData(value);
    co_await run(*job);
    co_return job->error() == QKeychain::NoError;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString service, QString account)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    co_await run(*job);
    co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}
