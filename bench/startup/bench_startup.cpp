// Start to first paint and peak RSS at first paint of velm (plain, --demo, and with a full
// ledger of 500 records with 20 KB of logs each) against the floor window, velm-floor. Every
// process is started the same way, with --quit-after-first-paint on the offscreen platform, and
// reports the moment of its first paint on the system's monotonic clock; the four kinds take
// turns, in a rotating order, round after round.
#include "BenchReport.h"
#include "LedgerFixture.h"
#include "platform/Platform.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>

namespace {

struct Paint
{
    double startToPaintMs = 0;
    double peakRssMb = 0;
    double cpuMs = 0;
};

struct Kind
{
    const char* name;
    QString program;
    QStringList arguments;
    QString home;
    std::vector<double> startToPaint;
    std::vector<double> rss;
    std::vector<double> cpu;
};

std::optional<Paint> launch(const Kind& kind, QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("HOME"), kind.home);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto started = std::chrono::steady_clock::now();
    process.start(kind.program, kind.arguments + QStringList{QStringLiteral("--quit-after-first-paint")});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 6 || fields.at(0) != "first-paint")
            continue;
        const std::chrono::nanoseconds painted(fields.at(1).toLongLong());
        Paint paint;
        paint.startToPaintMs = static_cast<double>((painted - started.time_since_epoch()).count()) / 1e6;
        paint.peakRssMb = fields.at(3).toDouble() / 1024.0;
        paint.cpuMs = fields.at(5).toDouble() / 1000.0;
        return paint;
    }
    return std::nullopt;
}

// A home as a user has it: the accounts' secrets in the vault (no server addresses, so nothing
// is contacted). An unconfigured Velm writes its empty secrets to the vault at every start.
bool configureAccounts(const QString& home)
{
    Platform::setHomeDirectoryOverride(home);
    SettingsStore settings;
    settings.setJiraApiToken(QStringLiteral("ATATT3xFfGF0-bench-token"));
    settings.setBitbucketPassword(QStringLiteral("ATBB-bench-app-password"));
    settings.setJenkinsApiToken(QStringLiteral("11bench0jenkins0token"));
    return settings.save().ok();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchReport report(argc, argv);
    if (!report.valid())
        return 2;
    const int rounds = report.rounds(20, 3);

    QTemporaryDir plainHome;
    QTemporaryDir ledgerHome;
    QTemporaryDir runtime;
    const qint64 ledgerBytes = LedgerFixture::writeFullLedger(ledgerHome.path());
    if (ledgerBytes < 0 || !configureAccounts(plainHome.path()) || !configureAccounts(ledgerHome.path())) {
        std::fprintf(stderr, "cannot prepare the homes\n");
        return report.finish(false);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));

    const QString velm = QStringLiteral(VELM_PATH);
    std::array<Kind, 4> kinds{{
        {"floor", QStringLiteral(VELM_FLOOR_PATH), {}, plainHome.path(), {}, {}, {}},
        {"plain", velm, {}, plainHome.path(), {}, {}, {}},
        {"demo", velm, {QStringLiteral("--demo")}, plainHome.path(), {}, {}, {}},
        {"ledger", velm, {}, ledgerHome.path(), {}, {}, {}},
    }};
    report.note(QStringLiteral("%1 rounds; full ledger %2 MB; offscreen platform")
                    .arg(rounds)
                    .arg(static_cast<double>(ledgerBytes) / (1024.0 * 1024.0), 0, 'f', 1));

    // The first start of each writes its settings and fills the file cache.
    for (const Kind& kind : kinds) {
        if (!launch(kind, environment)) {
            std::fprintf(stderr, "%s did not report its first paint\n", kind.name);
            return report.finish(false);
        }
    }
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < kinds.size(); ++i) {
            Kind& kind = kinds[(i + static_cast<size_t>(round)) % kinds.size()];
            const std::optional<Paint> paint = launch(kind, environment);
            if (!paint) {
                std::fprintf(stderr, "%s did not report its first paint\n", kind.name);
                return report.finish(false);
            }
            kind.startToPaint.push_back(paint->startToPaintMs);
            kind.rss.push_back(paint->peakRssMb);
            kind.cpu.push_back(paint->cpuMs);
        }
    }

    const Kind& floor = kinds[0];
    const QString floorName = QStringLiteral("velm-floor (6 tabs × 20 buttons, Fusion)");
    const auto row = [&](const QString& name, const QString& unit, const std::vector<double>& figure,
                         const std::vector<double>& reference, double target) {
        BenchRow r(name, unit, figure);
        r.referenceName = floorName;
        r.reference = reference;
        r.target = BenchRow::Target::Ratio;
        r.targetMax = target;
        report.add(r);
    };
    row(QStringLiteral("start to first paint"), QStringLiteral("ms"), kinds[1].startToPaint, floor.startToPaint, 1.3);
    row(QStringLiteral("start to first paint, --demo"), QStringLiteral("ms"), kinds[2].startToPaint, floor.startToPaint,
        1.3);
    row(QStringLiteral("start to first paint, full ledger"), QStringLiteral("ms"), kinds[3].startToPaint,
        floor.startToPaint, 1.3);
    // Processor time is steadier than wall time on a busy machine; it has no target of its own.
    const auto cpuRow = [&](const QString& name, const std::vector<double>& figure) {
        BenchRow r(name, QStringLiteral("ms"), figure);
        r.referenceName = floorName;
        r.reference = floor.cpu;
        report.add(r);
    };
    cpuRow(QStringLiteral("CPU time to first paint"), kinds[1].cpu);
    cpuRow(QStringLiteral("CPU time to first paint, --demo"), kinds[2].cpu);
    cpuRow(QStringLiteral("CPU time to first paint, full ledger"), kinds[3].cpu);
    row(QStringLiteral("peak RSS at first paint"), QStringLiteral("MB"), kinds[1].rss, floor.rss, 1.6);
    row(QStringLiteral("peak RSS at first paint, --demo"), QStringLiteral("MB"), kinds[2].rss, floor.rss, 1.6);
    row(QStringLiteral("peak RSS at first paint, full ledger"), QStringLiteral("MB"), kinds[3].rss, floor.rss, 1.6);
    return report.finish();
}
