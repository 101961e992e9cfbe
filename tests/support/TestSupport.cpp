#include "TestSupport.h"

#include "platform/Platform.h"
#include "platform/Waits.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// Set by the test runner, so the secret canary scan can read what every test left behind.
bool keepHomes()
{
    return !qEnvironmentVariableIsEmpty("VELM_KEEP_TEST_HOMES");
}

} // namespace

TemporaryHome::TemporaryHome()
    : m_previous(Platform::homeDirectory())
{
    m_dir.setAutoRemove(!keepHomes());
    Platform::setHomeDirectoryOverride(m_dir.path());
}

TemporaryHome::~TemporaryHome()
{
    Platform::setHomeDirectoryOverride(m_previous);
}

QString TemporaryHome::dataDirectory() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral(".korvane"));
}

bool awaitVoidTask(QCoro::Task<> task, int timeoutMs)
{
    auto wrap = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    return awaitTask<bool>(wrap(std::move(task)), timeoutMs).value_or(false);
}

void prepareTestEnvironment(double waitScale)
{
    QStandardPaths::setTestModeEnabled(true);
    Waits::setScaleForTests(waitScale);
    // A home that no test has redirected yet still never points at the real one.
    static QTemporaryDir fallbackHome;
    fallbackHome.setAutoRemove(!keepHomes());
    Platform::setHomeDirectoryOverride(fallbackHome.path());
    Platform::setLoginNameOverride(QStringLiteral("tester"));
    Platform::setMachineIdentifierOverride(QStringLiteral("0123456789abcdef0123456789abcdef"));
}
