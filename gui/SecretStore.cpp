/*
 * Implements TSecretStore over QtKeychain and makes each job blocking by running a local event
 * loop until the job finishes or the timeout fires. Read reports a missing entry as NotFound.
 * Write deletes the entry when the value is empty and counts an entry that is already missing as
 * success.
 */
#include "gui/SecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace corvane {

namespace {

constexpr const char* ServiceName = "Corvane";

class TDesktopSecretStore final : public TSecretStore {
public:
    explicit TDesktopSecretStore(int timeoutMs) : TimeoutMs_(timeoutMs) {}

    EResult Read(const std::string& key, std::string& value, std::string& error) override
    {
        QKeychain::ReadPasswordJob job(QString::fromLatin1(ServiceName));
        // The job lives in this stack frame, so it must not delete itself when it finishes.
        job.setAutoDelete(false);
        job.setKey(QString::fromStdString(key));
        if (!Run(job, error))
            return EResult::Unavailable;
        if (job.error() == QKeychain::EntryNotFound)
            return EResult::NotFound;
        if (job.error() != QKeychain::NoError) {
            error = job.errorString().toStdString();
            return EResult::Unavailable;
        }
        value = job.textData().toStdString();
        return EResult::Ok;
    }

    EResult Write(const std::string& key, const std::string& value, std::string& error) override
    {
        // An empty value removes the entry instead of storing an empty secret.
        if (value.empty()) {
            QKeychain::DeletePasswordJob job(QString::fromLatin1(ServiceName));
            job.setAutoDelete(false);
            job.setKey(QString::fromStdString(key));
            if (!Run(job, error))
                return EResult::Unavailable;
            // Deleting an entry that does not exist still counts as Ok, so clearing a secret twice
            // does not fail.
            if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
                error = job.errorString().toStdString();
                return EResult::Unavailable;
            }
            return EResult::Ok;
        }
        QKeychain::WritePasswordJob job(QString::fromLatin1(ServiceName));
        job.setAutoDelete(false);
        job.setKey(QString::fromStdString(key));
        job.setTextData(QString::fromStdString(value));
        if (!Run(job, error))
            return EResult::Unavailable;
        if (job.error() != QKeychain::NoError) {
            error = job.errorString().toStdString();
            return EResult::Unavailable;
        }
        return EResult::Ok;
    }

private:
    // Runs the job to its end in a local event loop; false on time-out.
    bool Run(QKeychain::Job& job, std::string& error)
    {
        QEventLoop loop;
        bool finished = false;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        // With the default of 60000 ms, the wait gives up after one minute and Run reports a
        // timeout.
        QTimer::singleShot(TimeoutMs_, &loop, &QEventLoop::quit);
        job.start();
        // start may already have finished the job; calling quit before exec would not end the
        // loop, so the loop is skipped in that case.
        if (!finished)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!finished)
            error = "The secret store did not answer";
        return finished;
    }

    int TimeoutMs_;
};

} // namespace

std::unique_ptr<TSecretStore> NewDesktopSecretStore(int timeoutMs)
{
    return std::make_unique<TDesktopSecretStore>(timeoutMs);
}

}
