#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>

// A throw-away home directory for one test: the platform layer points at it, so nothing a
// test does reaches the real user's files.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString dataDirectory() const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Runs the event loop until `task` finishes or `timeoutMs` passes. A task that throws or times
// out yields nothing instead of hanging the test.
template <typename T> std::optional<T> awaitTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    auto result = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<bool>(false);
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> out,
                     std::shared_ptr<bool> finished) -> QCoro::Task<> {
        try {
            *out = co_await std::move(inner);
        } catch (const std::exception& error) {
            qWarning("Awaited task threw: %s", error.what());
        }
        *finished = true;
    };
    auto wrapper = runner(std::move(task), result, done);
    QElapsedTimer timer;
    timer.start();
    while (!*done && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return *done ? *result : std::nullopt;
}

// The same for a task without a result: true when it finished in time without throwing.
bool awaitVoidTask(QCoro::Task<> task, int timeoutMs = 20000);

// Call first in every test main: isolated standard paths and scaled-down product waits.
void prepareTestEnvironment(double waitScale = 0.01);
