/*
 * Installs SIGTERM and SIGINT handlers that write the signal number as one byte into one end of a
 * Unix socket pair, where a QSocketNotifier on the other end wakes the event loop and onReadable
 * emits received for each byte. The sockets and the saved previous handlers are file-scope, so the
 * constructor and destructor of a single instance share them.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int sockets[2] = {-1, -1}; // [0] written by the handler, [1] read by the notifier
struct sigaction previousTerm;
struct sigaction previousInt;

extern "C" void onTerminationSignal(int signalNumber)
{
    const char byte = static_cast<char>(signalNumber);
    // Nothing to do if the pipe is full: a stop is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(sockets[0], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    // On failure nothing is installed and m_notifier stays null, which the destructor checks
    // before touching handlers or sockets.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets) != 0)
        return;
    m_notifier = new QSocketNotifier(sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onReadable);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(sockets[0]);
    ::close(sockets[1]);
    sockets[0] = sockets[1] = -1;
}

void TerminationSignals::onReadable()
{
    char byte = 0;
    // The socket is nonblocking, so once drained read returns -1 instead of waiting, and two
    // signals arriving before one wake-up each emit.
    while (::read(sockets[1], &byte, 1) == 1)
        emit received(static_cast<unsigned char>(byte));
}
