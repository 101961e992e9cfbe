#pragma once

#include <QObject>

#include <chrono>
#include <optional>

class QSocketNotifier;
class QTimer;

// A relaunched instance waits here for the instance it replaces ("--after-pid N") to leave
// before it shows anything, at most `bound`. Nothing blocks: the wait is a notification on a
// process file descriptor where the system offers one, else a short poll.
class PreviousInstanceWait : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds bound{10000};
    static constexpr std::chrono::milliseconds pollInterval{50};

    // The process named by "--after-pid N", if the arguments name one.
    static std::optional<qint64> pidFromArguments(const QStringList& arguments);
    // Whether a process is alive (a process that has exited but not yet been reaped is not).
    static bool isRunning(qint64 pid);

    explicit PreviousInstanceWait(QObject* parent = nullptr);
    ~PreviousInstanceWait() override;

    // Starts waiting; `finished` follows once, always from the event loop.
    void start(qint64 pid);

signals:
    // The previous instance has left (true) or is still running when the bound has passed (false).
    void finished(bool previousExited);

private:
    void check();
    void finish(bool exited);

    qint64 m_pid = 0;
    int m_processFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_poll = nullptr;
    QTimer* m_deadline = nullptr;
    bool m_finished = false;
};
