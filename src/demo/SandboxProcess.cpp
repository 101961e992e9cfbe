#include "demo/SandboxProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>

namespace {

const QString executableName = QStringLiteral("velm-sandbox");

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

SandboxProcess::SandboxProcess(QObject* parent)
    : QObject(parent)
    , m_process(new QProcess(this))
    , m_deadline(new QTimer(this))
{
    // Its complaints go where Velm's own go; its standard output is the announcement.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &SandboxProcess::onOutput);
    connect(m_process, &QProcess::finished, this, &SandboxProcess::onFinished);
    connect(m_process, &QProcess::errorOccurred, this, &SandboxProcess::onError);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("%1 did not announce its addresses within %2 ms")
                 .arg(m_program)
                 .arg(m_announceDeadline.count()));
    });
}

SandboxProcess::~SandboxProcess()
{
    stop();
}

QString SandboxProcess::locate(const QString& applicationDir)
{
    const QDir dir(applicationDir);
    // An installed Velm keeps it beside itself; a build tree has velm in src/app and the
    // emulator in tools/sandbox.
    for (const QString& candidate :
         {dir.filePath(executableName), dir.filePath(QStringLiteral("../../tools/sandbox/") + executableName)}) {
        if (isExecutableFile(candidate))
            return QDir::cleanPath(candidate);
    }
    return QStandardPaths::findExecutable(executableName);
}

void SandboxProcess::start(const QString& program, const QStringList& arguments)
{
    m_program = program;
    m_output.clear();
    m_ready = false;
    m_failed = false;
    m_deadline->start(m_announceDeadline);
    // Ctrl+C in a terminal reaches the whole process group, the emulator too; it ignores it, so a
    // run that is stopping can still set its commit status there. It leaves with its parent.
    m_process->setChildProcessModifier([] { ::signal(SIGINT, SIG_IGN); });
    m_process->start(program, QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--parent"),
                                          QString::number(QCoreApplication::applicationPid())} +
                                  arguments);
}

void SandboxProcess::startDemo(const QString& dataset)
{
    const QString program = locate(QCoreApplication::applicationDirPath());
    if (program.isEmpty()) {
        m_ready = false;
        m_failed = false;
        // Queued, so that `failed` never comes before the caller is listening.
        QTimer::singleShot(0, this, [this] {
            fail(QStringLiteral("%1 was not found beside velm, in its build tree or on PATH; build it with "
                                "`cmake --build <build directory> --target %1`")
                     .arg(executableName));
        });
        return;
    }
    QStringList arguments{QStringLiteral("--demo")};
    if (!dataset.isEmpty())
        arguments << QStringLiteral("--dataset") << dataset;
    start(program, arguments);
}

qint64 SandboxProcess::processId() const
{
    return m_process->processId();
}

void SandboxProcess::onOutput()
{
    const QByteArray chunk = m_process->readAllStandardOutput();
    if (m_ready || m_failed)
        return; // later output is only for a person reading a terminal
    m_output += chunk;
    if (const std::optional<ServiceEndpoints> endpoints = ServiceEndpoints::fromAnnouncement(m_output)) {
        m_ready = true;
        m_deadline->stop();
        m_output.clear();
        emit ready(*endpoints);
    } else if (m_output.size() > maximumAnnouncementBytes) {
        fail(QStringLiteral("%1 did not announce its addresses").arg(m_program));
    }
}

void SandboxProcess::onFinished(int exitCode)
{
    if (m_failed)
        return;
    fail(m_ready ? QStringLiteral("%1 stopped (exit code %2)").arg(m_program).arg(exitCode)
                 : QStringLiteral("%1 ended before it was ready (exit code %2)").arg(m_program).arg(exitCode));
}

void SandboxProcess::onError()
{
    if (m_process->error() == QProcess::FailedToStart)
        fail(QStringLiteral("%1 could not be started (%2)").arg(m_program, m_process->errorString()));
}

void SandboxProcess::fail(const QString& reason)
{
    if (m_failed)
        return;
    m_failed = true;
    m_deadline->stop();
    stop();
    emit failed(reason);
}

void SandboxProcess::stop()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    // Bounded: the emulator leaves on SIGTERM at once; a hung one is killed.
    m_process->blockSignals(true);
    m_process->terminate();
    if (!m_process->waitForFinished(2000)) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
    m_process->blockSignals(false);
}
