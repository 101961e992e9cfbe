#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <QRandomGenerator>

#include <csignal>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

// Small file helpers shared by the store tests.
namespace StoreTest {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// The POSIX permission bits, as `ls -l` shows them (-1 when the file is missing).
inline int mode(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 0777);
}

inline constexpr int ownerReadWrite = 0600;
inline constexpr int ownerAll = 0700;

// Files in `directory` whose names start with `prefix`.
inline QStringList entries(const QString& directory, const QString& prefix)
{
    return QDir(directory).entryList({prefix + QLatin1Char('*')},
                                     QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Makes `path` (a file or a directory) unwritable while it lives: its write bits are cleared,
// and where that does not bind (a root process) it is marked immutable. `effective()` says
// whether a write into it really fails here; the destructor puts everything back.
class ReadOnlyPath
{
public:
    explicit ReadOnlyPath(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        struct stat info;
        if (::stat(m_path.constData(), &info) != 0)
            return;
        m_mode = info.st_mode & 07777;
        m_isDirectory = S_ISDIR(info.st_mode);
        ::chmod(m_path.constData(), *m_mode & ~mode_t(0222));
        if (!writable())
            return;
        m_immutable = setImmutable(true);
    }

    ~ReadOnlyPath()
    {
        if (m_immutable)
            setImmutable(false);
        if (m_mode)
            ::chmod(m_path.constData(), *m_mode);
    }

    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    bool effective() const { return m_mode && !writable(); }

private:
    bool writable() const
    {
        if (!m_isDirectory)
            return ::access(m_path.constData(), W_OK) == 0;
        const QByteArray probe = m_path + "/.write-probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        ::unlink(probe.constData());
        return true;
    }

    bool setImmutable([[maybe_unused]] bool on) const
    {
#ifndef Q_OS_LINUX
        return false;
#else
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
#endif
    }

    QByteArray m_path;
    std::optional<mode_t> m_mode;
    bool m_isDirectory = false;
    bool m_immutable = false;
};

// Where a symbolic link points, or an empty string when `path` is not one.
inline QString linkTarget(const QString& path)
{
    return QFileInfo(path).isSymLink() ? QFileInfo(path).symLinkTarget() : QString();
}

// Writes in a forked child, over and over, and kills it with SIGKILL after a random pause of up
// to `maxPauseUs`, `rounds` times; `intact()` checks what each killed writer left behind. The
// child only calls synchronous store code: no event loop, no thread of its own. Gives the number
// of kills that hit a live writer (every round, unless the test fails).
inline int killWritersRepeatedly(int rounds, int maxPauseUs, const std::function<bool(int)>& write,
                                 const std::function<bool(int round)>& intact)
{
    QRandomGenerator random(20261213);
    int kills = 0;
    for (int round = 0; round < rounds; ++round) {
        const pid_t child = ::fork();
        if (child < 0)
            return kills;
        if (child == 0) {
            ::alarm(30); // a child that hangs dies with SIGALRM, which the parent reports
            for (int i = 0;; ++i) {
                if (!write(i))
                    ::_exit(3);
            }
        }
        ::usleep(static_cast<useconds_t>(random.bounded(maxPauseUs)));
        ::kill(child, SIGKILL);
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
            qWarning("round %d: the writer ended with status %d instead of being killed", round, status);
            return kills;
        }
        ++kills;
        if (!intact(round)) {
            qWarning("round %d: the killed writer left a damaged store", round);
            return kills;
        }
    }
    return kills;
}

// Runs `write` in a forked child whose files may not grow past `maximumBytes`, as on a full
// disk (the write gets EFBIG). True when the child ran and `write` returned true.
inline bool inChildWithFileLimit(qint64 maximumBytes, const std::function<bool()>& write)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(maximumBytes), static_cast<rlim_t>(maximumBytes)};
        ::_exit(::setrlimit(RLIMIT_FSIZE, &limit) == 0 && write() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace StoreTest
