#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (logout, shutdown) and SIGINT (Ctrl+C in a terminal), delivered as a Qt signal on the
// main thread. The handler itself only writes the signal's number to a socket pair, the one
// thing it may safely do; a socket notifier reads it in the event loop. One instance at a time;
// destroying it restores the previous handlers.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Whether the handlers are in place (false when the socket pair could not be made).
    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void onReadable();

    QSocketNotifier* m_notifier = nullptr;
};
