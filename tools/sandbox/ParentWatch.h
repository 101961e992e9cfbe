#pragma once

#include <QObject>

class QSocketNotifier;
class QTimer;

// Ends the application when the process that started it is gone, so a sandbox started for a
// demo never outlives the window it serves, even when that window was killed. Three signs,
// whichever comes first: the kernel's parent-death signal (Linux), standard input reaching its
// end (the parent's end of the pipe closes when it exits), and the parent process id changing.
class ParentWatch : public QObject
{
    Q_OBJECT

public:
    explicit ParentWatch(QObject* parent = nullptr);
    ~ParentWatch() override;

    // False when `parentPid` is already not this process's parent: the caller leaves at once.
    bool watch(qint64 parentPid);

private:
    void onInput();
    void checkParent();

    qint64 m_parentPid = 0;
    QSocketNotifier* m_input = nullptr;
    QTimer* m_poll = nullptr;
};
