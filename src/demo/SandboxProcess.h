#pragma once

#include "model/ServiceEndpoints.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <chrono>

class QProcess;
class QTimer;

// The local service emulator, velm-sandbox, as a child process on free loopback ports. Starting
// it never waits: its announcement is read from its standard output as it comes, within a
// deadline, and `ready` or `failed` follows. The child is ended with this object, and leaves by
// itself when this process is gone (its standard input closes, its parent changes).
class SandboxProcess : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds announceDeadline{15000};
    static constexpr qsizetype maximumAnnouncementBytes = 64 * 1024;

    explicit SandboxProcess(QObject* parent = nullptr);
    ~SandboxProcess() override;

    // velm-sandbox beside the executable in `applicationDir`, then in the build tree it belongs
    // to (tools/sandbox), then on PATH; empty when there is none.
    static QString locate(const QString& applicationDir);

    // Starts `program` with `arguments` on 127.0.0.1:0, watching this process as its parent.
    void start(const QString& program, const QStringList& arguments = {});
    // Starts the emulator found by locate() for this executable, paced as a demo shows builds,
    // serving `dataset` (its --dataset; empty: the seeded data). Not finding it is reported
    // through `failed`, after this returns.
    void startDemo(const QString& dataset = {});
    bool isReady() const { return m_ready; }
    void setAnnounceDeadline(std::chrono::milliseconds deadline) { m_announceDeadline = deadline; }
    qint64 processId() const;

signals:
    void ready(const ServiceEndpoints& endpoints);
    // Could not start, did not announce itself in time, or ended while still needed.
    void failed(const QString& reason);

private:
    void onOutput();
    void onFinished(int exitCode);
    void onError();
    void fail(const QString& reason);
    void stop();

    QProcess* m_process = nullptr;
    QTimer* m_deadline = nullptr;
    QByteArray m_output;
    QString m_program;
    std::chrono::milliseconds m_announceDeadline = announceDeadline;
    bool m_ready = false;
    bool m_failed = false;
};
