#include "FuzzSupport.h"

#include "SandboxSettings.h"
#include "ServiceSandbox.h"
#include "TestSupport.h"
#include "connectors/HttpClient.h"
#include "platform/Platform.h"
#include "platform/Waits.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace FuzzSupport {

void prepare()
{
    static const bool prepared = [] {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "velm-fuzz";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv); // lives as long as the process
        }
        prepareTestEnvironment(0.0001);
        Waits::setTimeoutScaleForTests(0.05);
        QDir().mkpath(Platform::dataDirectory());
        return true;
    }();
    (void)prepared;
}

QString dataDirectory()
{
    return Platform::dataDirectory();
}

void serveEverywhere(const uint8_t* data, size_t size)
{
    prepare();
    static ServiceSandbox* sandbox = [] {
        auto* started = new ServiceSandbox(); // lives as long as the process
        if (!started->start())
            fail("the sandbox did not start");
        SandboxSettings::configure(*started, SettingsStore::shared());
        return started;
    }();
    static const int statuses[] = {200, 201, 204, 302, 303, 400, 404, 429, 500};
    SandboxFault answer;
    answer.kind = SandboxFault::Kind::Body;
    answer.status = size > 0 ? statuses[data[0] % std::size(statuses)] : 200;
    answer.body = size > 0 ? bytes(data + 1, size - 1) : QByteArray();
    sandbox->clearFaults();
    sandbox->clearRequests();
    sandbox->setFault(QStringLiteral("."), answer);
}

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

} // namespace FuzzSupport
