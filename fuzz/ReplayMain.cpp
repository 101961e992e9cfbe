// Runs committed corpus files through the fuzz entry points, built with the ordinary compiler:
// what the test suite checks without a fuzzing build. Usage: velm_fuzz_replay <target> <dir>...
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstring>

#define VELM_FUZZ_TARGETS(X)                                                                                           \
    X(config)                                                                                                          \
    X(ledger)                                                                                                          \
    X(vault)                                                                                                           \
    X(jenkins_replies)                                                                                                 \
    X(bitbucket_replies)                                                                                               \
    X(jira_replies)                                                                                                    \
    X(colour)                                                                                                          \
    X(job_path)                                                                                                        \
    X(reply_headers)

#define VELM_DECLARE(name) extern "C" int velmFuzz_##name(const uint8_t* data, size_t size);
VELM_FUZZ_TARGETS(VELM_DECLARE)

namespace {

using EntryPoint = int (*)(const uint8_t*, size_t);

struct Target
{
    const char* name;
    EntryPoint entry;
};

#define VELM_ENTRY(name) {#name, &velmFuzz_##name},
const Target targets[] = {VELM_FUZZ_TARGETS(VELM_ENTRY)};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <target> <corpus directory>...\n", argv[0]);
        return 2;
    }
    EntryPoint entry = nullptr;
    for (const Target& target : targets) {
        if (std::strcmp(target.name, argv[1]) == 0)
            entry = target.entry;
    }
    if (!entry) {
        std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }
    int replayed = 0;
    for (int i = 2; i < argc; ++i) {
        const QDir directory(QString::fromLocal8Bit(argv[i]));
        const QStringList names = directory.entryList(QDir::Files, QDir::Name);
        for (const QString& name : names) {
            QFile file(directory.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
                return 1;
            }
            const QByteArray input = file.readAll();
            entry(reinterpret_cast<const uint8_t*>(input.constData()), static_cast<size_t>(input.size()));
            ++replayed;
        }
    }
    // A corpus that vanished must not pass as a clean replay.
    if (replayed == 0) {
        std::fprintf(stderr, "no corpus files found for %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d inputs replayed\n", argv[1], replayed);
    return 0;
}
