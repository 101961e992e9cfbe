/*
 * Unpacks an archive into a staging folder entry by entry, streaming each one from a libarchive
 * reader to a disk writer once its name, type, link target and size pass the limits in the header.
 * While regular files are written, ExpectedFiles hashes the same data blocks as they were read,
 * filling sparse holes with zeros. After the writer is closed, every unpacked file is read back
 * from disk and its size and SHA-256 are compared. isSafeEntryName and isSafeLinkTarget judge
 * paths as text alone, so BundleInstaller reuses the link rule when it copies a bundle. Any
 * refusal returns a message at once and leaves what was written behind.
 */
#include "update/ArchiveExtractor.h"

#include "update/FileDigest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <memory>

namespace ArchiveExtractor {

namespace {

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Builds the message for the last failure on `a`. It is libarchive's text cut to 200 characters,
// or a fixed phrase when there is none, followed by the system's reason for a positive errno when
// the text does not already contain it.
QString archiveError(archive* a)
{
    const char* text = archive_error_string(a);
    QString error = text ? QString::fromUtf8(text).left(200) : QStringLiteral("unknown archive error");
    // libarchive's own words may leave out the system's reason ("Write failed").
    if (const int code = archive_errno(a); code > 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(code));
        if (!error.contains(reason))
            error += QStringLiteral(": ") + reason;
    }
    return error;
}

// "./Velm.app/x" and "Velm.app/x/" name "Velm.app/x".
QString normalized(QString name)
{
    // Only leading "./" pairs and trailing slashes are removed. An inner "./" or "//" stays, so
    // that isSafeEntryName can refuse it.
    while (name.startsWith(QLatin1String("./")))
        name.remove(0, 2);
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return name;
}

// What the archive held for each regular file, as it was read (the digest of its data).
class ExpectedFiles
{
public:
    // Calls go begin, then add for each block, then end; a begin that has no end is discarded when
    // the next file begins.
    void begin(const QString& name)
    {
        m_name = name;
        m_hash.reset();
        m_size = 0;
    }
    // A data block at `offset`; the gap before it (a hole in a sparse entry) reads as zeros.
    void add(const void* block, size_t size, qint64 offset)
    {
        // Holes are hashed 64 KiB of zeros at a time. For example, a block at offset 150000 after
        // 10000 hashed bytes first hashes 65536, 65536 and then 8928 zero bytes.
        static const QByteArray zeros(64 * 1024, '\0');
        while (m_size < offset) {
            const qint64 gap = std::min<qint64>(offset - m_size, zeros.size());
            m_hash.addData(QByteArrayView(zeros.constData(), gap));
            m_size += gap;
        }
        m_hash.addData(QByteArrayView(static_cast<const char*>(block), qsizetype(size)));
        m_size += qint64(size);
    }
    // A name entered twice keeps the size and hash of its later entry.
    void end() { m_files.insert(m_name, FileDigest{m_size, m_hash.result()}); }

    // Every file as it now is on disk under `root`, synced, against what the archive held.
    QString check(const QString& root) const
    {
        // Walks the files in name order and stops at the first one that cannot be read or that
        // differs in size or SHA-256. An archive with no regular files passes with an empty text.
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            QString error;
            const std::optional<FileDigest> onDisk =
                FileDigest::ofFile(root + QLatin1Char('/') + it.key(), true, &error);
            if (!onDisk)
                return QStringLiteral("could not check the unpacked ") + it.key().left(120) + QStringLiteral(" (") +
                       error + QLatin1Char(')');
            if (onDisk->size != it.value().size)
                return QStringLiteral("the unpacked ") + it.key().left(120) +
                       QStringLiteral(" holds %1 of its %2 bytes").arg(onDisk->size).arg(it.value().size);
            if (onDisk->sha256 != it.value().sha256)
                return QStringLiteral("the unpacked ") + it.key().left(120) +
                       QStringLiteral(" does not match the archive's SHA-256");
        }
        return {};
    }

private:
    // Finished files, keyed by their normalized name relative to the unpack root.
    QMap<QString, FileDigest> m_files;
    // State of the current file between begin and end: its name, its running hash and the bytes
    // hashed so far, holes included.
    QString m_name;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_size = 0;
};

} // namespace

// Absolute names, backslashes and NUL are rejected before normalizing; after that, every component
// is checked. With the top folder "App.app", "./App.app/bin/" passes and so does "App.app" itself,
// while "App.app//bin", "App.app/./bin" and "Other/bin" fail.
bool isSafeEntryName(const QString& raw, const QString& topFolder)
{
    if (raw.startsWith(QLatin1Char('/')) || raw.contains(QLatin1Char('\\')) || raw.contains(QChar(0)))
        return false;
    const QString name = normalized(raw);
    if (name.isEmpty())
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    // The first component must equal topFolder exactly, compared case-sensitively.
    return parts.first() == topFolder;
}

bool isSafeLinkTarget(const QString& name, const QString& target, const QString& topFolder)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')) || target.contains(QLatin1Char('\\')) ||
        target.contains(QChar(0)))
        return false;
    const QStringList linkParts = normalized(name).split(QLatin1Char('/'));
    // A link must sit below topFolder: a link named "App.app" itself, or any name outside it, is
    // refused.
    if (linkParts.size() < 2 || linkParts.first() != topFolder)
        return false;
    // ".." only at the start of the target: each leading one climbs out of a real folder (nothing
    // is ever written through a link), so counting them against the folders the link sits in
    // keeps it inside. A ".." after a name could climb out of wherever a link of that name leads.
    qsizetype depth = linkParts.size() - 1;
    bool climbing = true;
    // Take a link at App.app/Contents/MacOS/run, which starts at depth 3. The target
    // "../../Resources/x" climbs to depth 1 and passes. "../../../x" would reach depth 0, outside
    // App.app, and fails. "x/../.." fails at its first ".." because a name came before it. Empty
    // parts from "//" are skipped.
    for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part != QLatin1String("..")) {
            climbing = false;
            continue;
        }
        if (!climbing || --depth < 1)
            return false;
    }
    return true;
}

QString extract(const QString& archivePath, const QString& destination, const QString& topFolder)
{
    // libarchive refuses to write through a link on disk; the folder named here has none.
    const QString root = QFileInfo(destination).canonicalFilePath();
    // canonicalFilePath is empty when the folder is missing. Otherwise every path written below is
    // built from this resolved root.
    if (root.isEmpty())
        return QStringLiteral("the unpack folder does not exist");

    // The reader accepts tar and zip, plain or with gzip, xz or bzip2 filtering, and reads in 64
    // KiB blocks. Both handles are freed by their unique_ptr on every return.
    ReadArchive reader(archive_read_new(), &archive_read_free);
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_zip(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    archive_read_support_filter_bzip2(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        return QStringLiteral("the archive cannot be opened (") + archiveError(reader.get()) + QLatin1Char(')');

    // The writer applies the permissions and times the entries carry, which the loop below narrows
    // first. It also adds libarchive's own refusal of ".." and of writing through links.
    WriteArchive writer(archive_write_disk_new(), &archive_write_free);
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME);

    // Both counts run across the whole archive. unpacked counts only the data bytes delivered, not
    // the zero holes of sparse files.
    int entries = 0;
    qint64 unpacked = 0;
    ExpectedFiles expected;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // ARCHIVE_WARN is let through; any other non-OK status ends the unpacking.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return QStringLiteral("the archive is damaged (") + archiveError(reader.get()) + QLatin1Char(')');
        // The count is raised before the check, so the entry numbered maximumEntries + 1 is the
        // first one refused.
        if (++entries > maximumEntries)
            return QStringLiteral("the archive holds more than %1 entries").arg(maximumEntries);

        // The UTF-8 name is preferred. Without it, the raw name is still decoded as UTF-8, and a
        // missing name becomes empty and fails the name check.
        const char* rawName = archive_entry_pathname_utf8(entry);
        if (!rawName)
            rawName = archive_entry_pathname(entry);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        if (!isSafeEntryName(name, topFolder))
            return QStringLiteral("the archive holds an entry outside ") + topFolder + QStringLiteral(": ") +
                   name.left(120);
        // A hard link is refused before its type is even looked at.
        if (archive_entry_hardlink(entry))
            return QStringLiteral("the archive holds a hard link: ") + name.left(120);
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* rawTarget = archive_entry_symlink_utf8(entry);
            if (!rawTarget)
                rawTarget = archive_entry_symlink(entry);
            // A link without target text becomes empty and is refused by isSafeLinkTarget.
            const QString target = rawTarget ? QString::fromUtf8(rawTarget) : QString();
            if (!isSafeLinkTarget(name, target, topFolder))
                return QStringLiteral("the archive holds a link out of ") + topFolder + QStringLiteral(": ") +
                       name.left(120);
        } else if (type == AE_IFREG) {
            // Masking with 0755 drops group and other write and the setuid, setgid and sticky
            // bits: 0777 becomes 0755, 04755 becomes 0755, and 0644 stays.
            archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        } else if (type == AE_IFDIR) {
            // Folders always get 0755 whatever the archive says, so their owner can still add and
            // remove entries in them.
            archive_entry_set_perm(entry, 0755);
        } else {
            // Devices, FIFOs, sockets and any other type end the unpacking.
            return QStringLiteral("the archive holds a special file: ") + name.left(120);
        }
        // A size header can lie; it only refuses early. The bytes counted below decide.
        if (archive_entry_size_is_set(entry) && unpacked + archive_entry_size(entry) > maximumBytes)
            return QStringLiteral("the archive unpacks to more than %1 bytes").arg(maximumBytes);

        // The entry's path is replaced by the absolute path under the canonical root, so the
        // writer never resolves a relative name against the working folder.
        const QByteArray target = QFile::encodeName(root + QLatin1Char('/') + normalized(name));
        archive_entry_copy_pathname(entry, target.constData());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return QStringLiteral("could not unpack ") + name.left(120) + QStringLiteral(" (") +
                   archiveError(writer.get()) + QLatin1Char(')');
        if (type == AE_IFREG) {
            expected.begin(normalized(name));
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                // Each block comes with its offset in the file. A sparse entry jumps ahead, and
                // ExpectedFiles hashes the gap as zeros.
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK && read != ARCHIVE_WARN)
                    return QStringLiteral("the archive is damaged (") + archiveError(reader.get()) + QLatin1Char(')');
                // The byte limit is checked after each block is read and before it is written. A
                // file that crosses maximumBytes therefore has only its earlier blocks on disk.
                unpacked += qint64(size);
                if (unpacked > maximumBytes)
                    return QStringLiteral("the archive unpacks to more than %1 bytes").arg(maximumBytes);
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    return QStringLiteral("could not unpack ") + name.left(120) + QStringLiteral(" (") +
                           archiveError(writer.get()) + QLatin1Char(')');
                // The block is hashed only after its write succeeds; the digest describes the
                // bytes as read from the archive.
                expected.add(block, size, qint64(offset));
            }
            // A header may promise more than the data held (a trailing hole).
            if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
                expected.add(nullptr, 0, qint64(archive_entry_size(entry)));
            // Only regular files are recorded; folders and links are not checked against the disk
            // afterwards.
            expected.end();
        }
        // Every entry, links and folders included, is finished before the next header is read.
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return QStringLiteral("could not unpack ") + name.left(120) + QStringLiteral(" (") +
                   archiveError(writer.get()) + QLatin1Char(')');
    }
    // A failure when closing counts as a failed unpacking, even if every entry went through.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return QStringLiteral("could not finish unpacking (") + archiveError(writer.get()) + QLatin1Char(')');
    // libarchive's writes are not trusted on their own: what is on the disk decides.
    return expected.check(root);
}

} // namespace ArchiveExtractor
