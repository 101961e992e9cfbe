#pragma once

#include <QFrame>
#include <QString>

class QLabel;

// One card of "Live System Health": icon, title, host line, "ONLINE" in green or "OFFLINE" in
// red with the latency, and under an offline status the reason.
class HealthCard : public QFrame
{
    Q_OBJECT

public:
    HealthCard(const QString& iconSymbol, const QString& title, QWidget* parent = nullptr);

    void setHost(const QString& host);
    void setHealth(bool ok, qint64 latencyMs, const QString& detail);

private:
    // The card is read as its title; the description carries the host and the health.
    void describe();

    QLabel* m_host = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_latency = nullptr;
    QLabel* m_detail = nullptr;
};
