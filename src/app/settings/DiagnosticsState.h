#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The health check of the settings screen: one ping of each remote service, run together, and
// the state of the local ledger; and the "Test" of a single service. Owned through
// std::shared_ptr, so a ping still in flight when the screen is dropped lands here harmlessly.
class DiagnosticsState : public QObject, public std::enable_shared_from_this<DiagnosticsState>
{
    Q_OBJECT

public:
    enum class Service { Jira, Bitbucket, Jenkins };
    Q_ENUM(Service)

    // One card: reachable or not, the round trip in milliseconds, and why not when not.
    struct Health
    {
        bool ok = false;
        qint64 latencyMs = 0;
        QString detail;
        bool operator==(const Health&) const = default;
    };

    // The answer of a "Test": the card's fields and, for Jira, the account that answered.
    struct TestResult
    {
        Health health;
        std::optional<QString> userName;
    };

    static std::shared_ptr<DiagnosticsState> create();

    // Until the first check completes, each remote service reads offline with 0 ms.
    Health health(Service service) const { return m_health.value(service); }
    // The ledger ~/.korvane/data.json: online when it is readable or absent, offline with the
    // reason when it exists and cannot be read or decoded. Follows the ledger as it changes.
    Health localStorage() const;
    bool isPinging() const { return m_isPinging; }

    // Pings the three services at once and takes the ledger's state; the cards change only when
    // all three have answered. Does nothing while a check is running.
    void runDiagnostics();
    QCoro::Task<> performDiagnostics();

    // Pings one service with the settings as they are now (typed, perhaps not saved).
    bool isTesting(Service service) const { return m_testing.value(service); }
    std::optional<TestResult> testResult(Service service) const { return m_testResults.value(service); }
    void testService(Service service);
    QCoro::Task<> performTest(Service service);

    // The reason a ledger file that exists cannot be used, from what it is on disk.
    static QString ledgerProblem(const QString& path);

signals:
    void changed();

private:
    DiagnosticsState();
    static QCoro::Task<TestResult> ping(Service service);

    QMap<Service, Health> m_health;
    bool m_isPinging = false;
    QMap<Service, bool> m_testing;
    QMap<Service, std::optional<TestResult>> m_testResults;
};
