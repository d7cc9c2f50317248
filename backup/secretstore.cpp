#include "backup/secretstore.h"

#include "common/logging.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

// Runs one job and waits for it in a local event loop bounded by the timeout.
// The job deletes itself once it has finished, also when that happens after
// the timeout: deleting a job the store has not answered yet is not safe.
template<typename Job, typename Setup>
Result runJob(Job *job, int timeoutMs, Setup setup, QKeychain::Error *error)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain copy beside the store
    setup(job);
    QEventLoop loop;
    bool done = false;
    Result result = Result::failure(QCoreApplication::translate(
        "SecretStore", "The credential store did not answer within %1 seconds.").arg(timeoutMs / 1000.0));
    *error = QKeychain::OtherError;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *finished) {
        done = true;
        *error = finished->error();
        result = finished->error() == QKeychain::NoError ? Result::success()
                                                         : Result::failure(finished->errorString());
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done)
        QObject::disconnect(job, nullptr, &loop, nullptr);
    return result;
}

} // namespace

QString SecretStore::serviceName()
{
    return QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName();
}

Expected<QString> SecretStore::read(const QString &key) const
{
    QString value;
    auto *job = new QKeychain::ReadPasswordJob(serviceName()); // deletes itself, see runJob
    QObject context; // drops the connection should the job answer after we gave up
    QObject::connect(job, &QKeychain::Job::finished, &context, [&value, job] { value = job->textData(); });
    QKeychain::Error error = QKeychain::NoError;
    const Result asked = runJob(job, timeoutMs, [&](QKeychain::ReadPasswordJob *j) { j->setKey(key); }, &error);
    if (asked.ok())
        return value;
    if (error == QKeychain::EntryNotFound) {
        return Result::failure(Result::NotFound,
                               QCoreApplication::translate("SecretStore", "The credential store has no entry for %1.")
                                   .arg(key));
    }
    qCWarning(lcSecrets) << "reading" << key << "failed:" << asked.error();
    return asked;
}

Result SecretStore::write(const QString &key, const QString &value, const QString &label) const
{
    auto *job = new QKeychain::WritePasswordJob(serviceName()); // deletes itself, see runJob
    QKeychain::Error error = QKeychain::NoError;
    const Result r = runJob(job, timeoutMs, [&](QKeychain::WritePasswordJob *j) {
        j->setKey(key);
        j->setTextData(value);
    }, &error);
    if (!r.ok())
        qCWarning(lcSecrets) << "keeping" << key << "failed:" << r.error();
    else if (!label.isEmpty())
        relabel(key, label);
    return r;
}

// The library labels every entry with the service name alone. Where the
// entry went to the Secret Service (found by the attributes the library
// gives it: our key as "user", the service name as "server"), its label is
// set to say what it holds. The value and the lookup stay the library's; a
// store without that interface keeps its own label.
void SecretStore::relabel(const QString &key, const QString &label) const
{
    using Attributes = QMap<QString, QString>;
    static const QMetaType registered = qDBusRegisterMetaType<Attributes>();
    Q_UNUSED(registered);
    const QString service = QStringLiteral("org.freedesktop.secrets");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage search = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("SearchItems"));
    search << QVariant::fromValue(Attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), serviceName()}});
    // Waits in an event loop of its own, as the jobs do, within the timeout.
    const QDBusMessage found = bus.call(search, QDBus::BlockWithGui, timeoutMs);
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty()) {
        qCDebug(lcSecrets) << "no label for" << key << found.errorMessage();
        return;
    }
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().constFirst());
    for (const QDBusObjectPath &item : unlocked) {
        QDBusMessage set = QDBusMessage::createMethodCall(service, item.path(),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Set"));
        set << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Label")
            << QVariant::fromValue(QDBusVariant(label));
        const QDBusMessage done = bus.call(set, QDBus::BlockWithGui, timeoutMs);
        if (done.type() != QDBusMessage::ReplyMessage)
            qCWarning(lcSecrets) << "the entry of" << key << "keeps its label:" << done.errorMessage();
    }
}

Result SecretStore::remove(const QString &key) const
{
    auto *job = new QKeychain::DeletePasswordJob(serviceName()); // deletes itself, see runJob
    QKeychain::Error error = QKeychain::NoError;
    const Result r = runJob(job, timeoutMs, [&](QKeychain::DeletePasswordJob *j) { j->setKey(key); }, &error);
    if (error == QKeychain::EntryNotFound)
        return Result::success();
    return r;
}
