// Looks for the suite's fake secrets in everything the tests left behind: the throw-away homes
// and temporary files, and the test output CTest keeps. A secret must never appear there in
// clear text nor as the base64 of a Basic authorization.
// Usage: scan_canaries <directory>...   or   scan_canaries --self-test
#include "ServiceSandbox.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Canary
{
    QByteArray name; // what a hit is reported as: never the secret itself
    QByteArray bytes;
};

QList<Canary> canaries()
{
    struct Account
    {
        const char* name;
        QString user;
        QString secret;
    };
    const QList<Account> accounts{
        {"Jenkins API token", ServiceSandbox::jenkinsUser(), ServiceSandbox::jenkinsApiToken()},
        {"Jenkins password", ServiceSandbox::jenkinsUser(), ServiceSandbox::jenkinsPassword()},
        {"Bitbucket password", ServiceSandbox::bitbucketUsername(), ServiceSandbox::bitbucketPassword()},
        {"Jira API token", ServiceSandbox::jiraEmail(), ServiceSandbox::jiraApiToken()},
    };
    QList<Canary> list;
    for (const Account& account : accounts) {
        list.append({QByteArray(account.name) + " in clear text", account.secret.toUtf8()});
        list.append({QByteArray(account.name) + " as Basic authorization",
                     (account.user + QLatin1Char(':') + account.secret).toUtf8().toBase64()});
    }
    return list;
}

// Hits in every file below `directory`, each printed by the canary's name.
int scan(const QString& directory, const QList<Canary>& needles, int* files)
{
    int hits = 0;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isSymLink())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        ++*files;
        for (const Canary& canary : needles) {
            if (content.contains(canary.bytes)) {
                std::printf("CANARY HIT: %s in %s\n", canary.name.constData(), qPrintable(path));
                ++hits;
            }
        }
    }
    return hits;
}

// Plants each canary in a file of its own, inside other text, and expects every one found.
int selfTest(const QList<Canary>& needles)
{
    QTemporaryDir directory;
    for (qsizetype i = 0; i < needles.size(); ++i) {
        QFile file(directory.filePath(QStringLiteral("nested/.hidden-%1.log").arg(i)));
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!file.open(QIODevice::WriteOnly) || file.write("Authorization: Basic ..." + needles.at(i).bytes + "\n") < 0)
            return 2;
    }
    int files = 0;
    const int hits = scan(directory.path(), needles, &files);
    std::printf("self-test: %d of %lld planted canaries found\n", hits, qlonglong(needles.size()));
    return hits == needles.size() ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QList<Canary> needles = canaries();
    if (argc == 2 && qstrcmp(argv[1], "--self-test") == 0)
        return selfTest(needles);
    int files = 0;
    int hits = 0;
    for (int i = 1; i < argc; ++i)
        hits += scan(QString::fromLocal8Bit(argv[i]), needles, &files);
    std::printf("%d files scanned, %d canary hits\n", files, hits);
    return hits == 0 ? 0 : 1;
}
