#include "ParentWatch.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>

#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

ParentWatch::ParentWatch(QObject* parent)
    : QObject(parent)
{}

ParentWatch::~ParentWatch() = default;

bool ParentWatch::watch(qint64 parentPid)
{
    m_parentPid = parentPid;
#ifdef Q_OS_LINUX
    // SIGTERM's default action ends the process; the sandbox keeps nothing worth saving.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    // The parent may have gone before the line above took effect.
    if (getppid() != m_parentPid)
        return false;

    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &ParentWatch::onInput);
    m_poll = new QTimer(this);
    m_poll->setInterval(500);
    connect(m_poll, &QTimer::timeout, this, &ParentWatch::checkParent);
    m_poll->start();
    return true;
}

void ParentWatch::onInput()
{
    char buffer[512];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN)))
        return; // whatever the parent writes is not read for meaning
    m_input->setEnabled(false);
    QCoreApplication::quit();
}

void ParentWatch::checkParent()
{
    if (getppid() != m_parentPid) {
        m_poll->stop();
        QCoreApplication::quit();
    }
}
