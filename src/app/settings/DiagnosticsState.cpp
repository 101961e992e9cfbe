/*
 * Keeps the settings screen's health state for three remote services and the local ledger, plus
 * one "Test" result for each service. A check or test runs as a detached coroutine and holds a
 * shared_ptr to this object while it is suspended. It emits changed when it starts and again when
 * it ends. The ledger's health is read from the storage service each time it is asked for, and
 * that service's changed signal is passed on.
 */
#include "app/settings/DiagnosticsState.h"

#include "connectors/NativeBitbucketService.h"
#include "connectors/NativeJenkinsService.h"
#include "connectors/NativeJiraService.h"
#include "platform/Async.h"
#include "store/NativeStorageService.h"

#include <QFileInfo>

namespace {

// A service counts as healthy only when the call succeeded and the ping itself reported ok. A
// failure reads as 0 ms, with the error text or "No answer" when that text is empty.
template <typename Ping> DiagnosticsState::Health healthOf(const Result<Ping>& result)
{
    if (result.ok() && result.value.ok)
        return {true, result.value.latencyMs, QString()};
    return {false, 0, result.error.text.isEmpty() ? QStringLiteral("No answer") : result.error.text};
}

} // namespace

// The constructor is private, so instances exist only under a shared_ptr, which shared_from_this
// in the coroutines requires.
std::shared_ptr<DiagnosticsState> DiagnosticsState::create()
{
    return std::shared_ptr<DiagnosticsState>(new DiagnosticsState());
}

DiagnosticsState::DiagnosticsState()
{
    // Forwarding the store's signal makes views read localStorage() again whenever the ledger
    // changes.
    connect(&NativeStorageService::shared(), &NativeStorageService::changed, this, &DiagnosticsState::changed);
}

DiagnosticsState::Health DiagnosticsState::localStorage() const
{
    const NativeStorageService& ledger = NativeStorageService::shared();
    if (ledger.isUndecodable())
        return {false, 0, ledgerProblem(ledger.storageFile())};
    return {true, 1, QString()};
}

QString DiagnosticsState::ledgerProblem(const QString& path)
{
    const QFileInfo info(path);
    // The link check comes first because the checks after it look through a link to its target.
    if (info.isSymLink())
        return QStringLiteral("Is a link, not a file");
    if (!info.exists())
        return QStringLiteral("Cannot be read");
    if (!info.isFile())
        return QStringLiteral("Is not a regular file");
    if (!info.isReadable())
        return QStringLiteral("Cannot be read (permission denied)");
    return QStringLiteral("Not a valid ledger (the JSON does not decode)");
}

void DiagnosticsState::runDiagnostics()
{
    // performDiagnostics checks the flag again because it is public and can be called directly.
    if (m_isPinging)
        return;
    detach(performDiagnostics());
}

QCoro::Task<> DiagnosticsState::performDiagnostics()
{
    // Holding a strong reference keeps the object alive until the coroutine finishes, even if the
    // screen lets go of it.
    auto self = shared_from_this();
    if (m_isPinging)
        co_return;
    m_isPinging = true;
    emit changed();

    // All four start before the first is awaited, so the three pings run at the same time.
    QCoro::Task<TestResult> jira = ping(Service::Jira);
    QCoro::Task<TestResult> bitbucket = ping(Service::Bitbucket);
    QCoro::Task<TestResult> jenkins = ping(Service::Jenkins);
    QCoro::Task<> ledger = NativeStorageService::shared().load();
    const TestResult jiraResult = co_await std::move(jira);
    const TestResult bitbucketResult = co_await std::move(bitbucket);
    const TestResult jenkinsResult = co_await std::move(jenkins);
    co_await std::move(ledger);

    // All three cards are written together after the last await, so a view never shows one new
    // result beside two old ones.
    m_health[Service::Jira] = jiraResult.health;
    m_health[Service::Bitbucket] = bitbucketResult.health;
    m_health[Service::Jenkins] = jenkinsResult.health;
    m_isPinging = false;
    emit changed();
}

void DiagnosticsState::testService(Service service)
{
    if (m_testing.value(service))
        return;
    detach(performTest(service));
}

QCoro::Task<> DiagnosticsState::performTest(Service service)
{
    auto self = shared_from_this();
    if (m_testing.value(service))
        co_return;
    m_testing[service] = true;
    // The last result is cleared here, so testResult() reads empty while this test runs.
    m_testResults[service].reset();
    emit changed();
    const TestResult result = co_await ping(service);
    m_testing[service] = false;
    m_testResults[service] = result;
    emit changed();
}

// For Jira, the account name is kept only when the ping counts as healthy. The other two services
// give health alone.
QCoro::Task<DiagnosticsState::TestResult> DiagnosticsState::ping(Service service)
{
    TestResult result;
    switch (service) {
    case Service::Jira: {
        const Result<NativeJiraService::PingResult> answer = co_await NativeJiraService::shared().pingDetailed();
        result.health = healthOf(answer);
        if (result.health.ok)
            result.userName = answer.value.userName;
        break;
    }
    case Service::Bitbucket: result.health = healthOf(co_await NativeBitbucketService::shared().pingDetailed()); break;
    case Service::Jenkins: result.health = healthOf(co_await NativeJenkinsService::shared().pingDetailed()); break;
    }
    co_return result;
}
