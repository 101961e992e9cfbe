#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class TeamView;

// Wakes one coroutine when the team view's answer for a job arrives or a bound passes, whichever
// comes first. The wake is one emission of ended(), queued by the awaiter, so a late answer or
// timer after the wake resumes nothing. Lives in the waiting coroutine's frame.
class ArrivalWait : public QObject
{
    Q_OBJECT

public:
    ArrivalWait(TeamView& view, QString jobPath);

    // Returns when the job's answer arrived or `bound` passed.
    QCoro::Task<> wait(std::chrono::milliseconds bound);

signals:
    void ended();

private:
    void end();

    QString m_jobPath;
    QTimer m_timer;
    bool m_waiting = false;
};
