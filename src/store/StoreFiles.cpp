#include "store/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t privateDirectoryMode = 0700;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

mode_t posixMode(QFileDevice::Permissions permissions)
{
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
    };
    mode_t mode = 0;
    for (const auto& [permission, bit] : bits) {
        if (permissions.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

// Sets the mode through a descriptor opened without following a link, so a link planted in the
// store's place never passes a chmod on to its target.
bool setModeNoFollow(const QString& path, mode_t mode)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    const bool ok = ::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) &&
                    ((info.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0);
    ::close(fd);
    return ok;
}

StoreFiles::FileSignature signatureFrom(const struct stat& info)
{
#ifdef Q_OS_MACOS
    const timespec& modified = info.st_mtimespec;
#else
    const timespec& modified = info.st_mtim;
#endif
    StoreFiles::FileSignature signature;
    signature.size = static_cast<qint64>(info.st_size);
    signature.modifiedNs = static_cast<qint64>(modified.tv_sec) * 1000000000 + static_cast<qint64>(modified.tv_nsec);
    signature.inode = static_cast<quint64>(info.st_ino);
    signature.device = static_cast<quint64>(info.st_dev);
    return signature;
}

SaveOutcome writeFailure(const QFileDevice& file, const QString& path)
{
    const QString reason = file.errorString();
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        return {QStringLiteral("Could not write ") + path};
    if (reason.contains(path))
        return {reason};
    return {reason + QStringLiteral(" writing ") + path};
}

// Writes to a file descriptor with nothing buffered: a write returns only when the system took
// every byte, and a refusal keeps its reason (a short write is followed by the one that fails).
class DescriptorWriter : public QIODevice
{
public:
    explicit DescriptorWriter(int descriptor)
        : m_descriptor(descriptor)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    bool failed() const { return m_failure != 0; }
    int failure() const { return m_failure; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (m_failure != 0)
            return -1;
        qint64 written = 0;
        while (written < length) {
            const ssize_t result = ::write(m_descriptor, data + written, size_t(length - written));
            if (result < 0 && errno == EINTR)
                continue;
            if (result <= 0) {
                m_failure = result < 0 ? errno : EIO;
                setErrorString(qt_error_string(m_failure));
                return -1;
            }
            written += result;
        }
        return written;
    }

private:
    int m_descriptor;
    int m_failure = 0;
};

SaveOutcome systemFailure(int error, const QString& path)
{
    return {qt_error_string(error) + QStringLiteral(" writing ") + path};
}

// The name the file is kept under, or an empty string and the reason in `error`.
QString moveAside(const QString& path, const QDateTime& now, QString* error)
{
    const QString base =
        path + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    for (int attempt = 1; StoreFiles::exists(target); ++attempt) {
        if (attempt > 1000) {
            *error = QStringLiteral("no free name beside it");
            return {};
        }
        target = base + QLatin1Char('-') + QString::number(attempt);
    }
    // rename(2) moves a link itself, never its target.
    if (::rename(native(path).constData(), native(target).constData()) != 0) {
        *error = qt_error_string(errno);
        return {};
    }
    return target;
}

// The values QSettings reads from INI bytes. Each parse gets a scratch folder of its own:
// QSettings keeps parsed files in a process-wide cache keyed by name and would otherwise hand
// back an older version of a file it has seen.
std::optional<QVariantMap> parseIni(const QByteArray& bytes, QString* error)
{
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        *error = QStringLiteral("no scratch folder (") + scratch.errorString() + QLatin1Char(')');
        return std::nullopt;
    }
    const QString copy = scratch.filePath(QStringLiteral("read.ini"));
    if (const SaveOutcome written = StoreFiles::saveWhole(copy, bytes); !written.ok()) {
        *error = written.error;
        return std::nullopt;
    }
    QSettings settings(copy, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        *error = QStringLiteral("not in INI form");
        return std::nullopt;
    }
    QVariantMap values;
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys)
        values.insert(key, settings.value(key));
    return values;
}

// The INI bytes of `values`, formatted by QSettings in a scratch file and read back.
std::optional<QByteArray> formatIni(const QVariantMap& values, QString* error)
{
    // QSettings writes no file for no values.
    if (values.isEmpty())
        return QByteArray();
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        *error = QStringLiteral("no scratch folder (") + scratch.errorString() + QLatin1Char(')');
        return std::nullopt;
    }
    const QString copy = scratch.filePath(QStringLiteral("write.ini"));
    {
        QSettings settings(copy, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            *error = QStringLiteral("could not format the values");
            return std::nullopt;
        }
    }
    std::optional<QByteArray> bytes = StoreFiles::readAll(copy);
    if (!bytes)
        *error = QStringLiteral("could not read the formatted values back");
    return bytes;
}

bool sameValues(const QVariantMap& written, const QVariantMap& parsed)
{
    if (written.keys() != parsed.keys())
        return false;
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        const QVariant& other = parsed.value(it.key());
        if (it.value().toStringList() != other.toStringList() && it.value() != other)
            return false;
    }
    return true;
}

} // namespace

namespace StoreFiles {

std::optional<QVariantMap> readIni(const QString& path)
{
    if (!exists(path))
        return QVariantMap();
    const std::optional<QByteArray> bytes = readAll(path);
    if (!bytes)
        return std::nullopt;
    QString error;
    return parseIni(*bytes, &error);
}

SaveOutcome saveIni(const QString& path, const QVariantMap& values)
{
    QString error;
    const std::optional<QByteArray> bytes = formatIni(values, &error);
    // The scratch file went through QSettings' own unchecked write: the bytes count only when
    // they parse back to every value.
    std::optional<QVariantMap> parsed;
    if (bytes)
        parsed = parseIni(*bytes, &error);
    if (!parsed || !sameValues(values, *parsed)) {
        if (error.isEmpty())
            error = QStringLiteral("the formatted values did not read back whole");
        return {QStringLiteral("Could not write ") + path + QStringLiteral(": ") + error};
    }
    return saveWhole(path, *bytes);
}

SaveOutcome ensureDirectory(const QString& directory)
{
    const QByteArray name = native(directory);
    struct stat info;
    if (::lstat(name.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            // It holds the secrets' vault: nobody but the owner may look inside. Tightening that
            // fails (someone else's directory) leaves it as it is; the owner's own bits stay.
            const mode_t tightened = info.st_mode & 07700;
            if ((info.st_mode & 07777) != tightened)
                setModeNoFollow(directory, tightened);
            return {};
        }
        // A link to a directory is used as it is; its mode belongs to its target.
        if (S_ISLNK(info.st_mode) && QFileInfo(directory).isDir())
            return {};
        return {QStringLiteral("Cannot use ") + directory + QStringLiteral(": it is not a directory")};
    }
    const QString parent = QFileInfo(directory).absolutePath();
    if (!QDir().mkpath(parent))
        return {QStringLiteral("Could not create ") + parent};
    if (::mkdir(name.constData(), privateDirectoryMode) == 0)
        return {};
    const int error = errno;
    if (error == EEXIST && QFileInfo(directory).isDir())
        return {};
    return {qt_error_string(error) + QStringLiteral(" creating ") + directory};
}

SaveOutcome saveWhole(const QString& path, const QByteArray& data, std::optional<QFileDevice::Permissions> permissions)
{
    return saveWhole(
        path, [&data](QIODevice& device) { return device.write(data) == data.size(); }, permissions);
}

SaveOutcome saveWhole(const QString& path, const std::function<bool(QIODevice&)>& write,
                      std::optional<QFileDevice::Permissions> permissions)
{
    if (SaveOutcome directory = ensureDirectory(QFileInfo(path).absolutePath()); !directory.ok())
        return directory;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return writeFailure(file, path);
    // QSaveFile creates its temporary file 0666 minus umask (or copies the old file's mode).
    if (permissions && !file.setPermissions(*permissions)) {
        const SaveOutcome failed = writeFailure(file, path);
        file.cancelWriting();
        return failed;
    }
    // Every byte must reach the disk before the rename: QSaveFile's commit() reports success
    // when the bytes still in its buffer cannot be written (a full disk leaves an empty file in
    // the old one's place), and it ignores the result of its own sync. So the bytes go straight
    // to the temporary file's descriptor, each write checked, and the file is synced before the
    // commit renames it.
    DescriptorWriter device(file.handle());
    if (!write(device) || device.failed()) {
        const SaveOutcome failed = device.failed() ? systemFailure(device.failure(), path) : writeFailure(file, path);
        file.cancelWriting();
        return failed;
    }
    if (::fsync(file.handle()) != 0) {
        const SaveOutcome failed = systemFailure(errno, path);
        file.cancelWriting();
        return failed;
    }
    if (!file.commit() || file.error() != QFileDevice::NoError)
        return writeFailure(file, path);
    return {};
}

bool setPermissionsNoFollow(const QString& path, QFileDevice::Permissions permissions)
{
    return setModeNoFollow(path, posixMode(permissions));
}

SaveOutcome setAside(const QString& path, const QDateTime& now, QString* keptAs)
{
    keptAs->clear();
    if (!exists(path))
        return {};
    QString error;
    *keptAs = moveAside(path, now, &error);
    if (keptAs->isEmpty())
        return {path + QStringLiteral(" cannot be read and could not be moved aside (") + error + QStringLiteral(")")};
    return {};
}

bool exists(const QString& path)
{
    struct stat info;
    return ::lstat(native(path).constData(), &info) == 0;
}

FileSignature signatureOf(const QString& path)
{
    struct stat info;
    if (::lstat(native(path).constData(), &info) != 0)
        return {};
    return signatureFrom(info);
}

std::optional<QByteArray> readAll(const QString& path, FileSignature* signature)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    if (signature)
        *signature = signatureFrom(info);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace StoreFiles
