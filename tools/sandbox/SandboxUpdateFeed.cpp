/*
 * Publishes a test release channel: it builds a gzip tar bundle in memory, writes a JSON feed
 * describing it, signs that feed with Ed25519, and serves all of them by file name. The
 * constructor makes two key pairs: the one publicKey and publicKeyPem export, and another whose
 * signatures a client must reject. publish, or publishPackage which re-versions a Debian package
 * with dpkg-deb, fills the shared archive, package and feed bytes. answer reads those bytes at
 * request time, so replaceArchive, setFeedDocument and setSignature change what clients get from
 * then on. answer returns 404 for everything until one of them has set a feed.
 */
#include "SandboxUpdateFeed.h"

#include "SandboxServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <optional>

// Owns the two OpenSSL key handles for the feed's lifetime; the destructor frees both, and
// EVP_PKEY_free ignores a null handle left by a failed key generation.
struct SandboxUpdateFeed::Keys
{
    EVP_PKEY* signing = nullptr;
    EVP_PKEY* other = nullptr; // signs feeds the application must refuse

    ~Keys()
    {
        EVP_PKEY_free(signing);
        EVP_PKEY_free(other);
    }
};

namespace {

// Ed25519 signs the whole message in one pass, so the digest argument is null and the one-shot
// EVP_DigestSign is used. An Ed25519 signature is 64 bytes, which is what the stack buffer holds.
// Any failure gives an empty array.
QByteArray signWith(EVP_PKEY* key, const QByteArray& document)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t length = sizeof signature;
    const bool ok =
        context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(document.constData()),
                       size_t(document.size())) == 1;
    EVP_MD_CTX_free(context);
    return ok ? QByteArray(reinterpret_cast<const char*>(signature), int(length)) : QByteArray();
}

// libarchive's write callback: every compressed block is appended to the QByteArray passed as
// client data, and returning the full length tells libarchive it was all taken.
la_ssize_t appendTo(struct archive*, void* buffer, const void* data, size_t length)
{
    static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), qsizetype(length));
    return la_ssize_t(length);
}

} // namespace

SandboxUpdateFeed::SandboxUpdateFeed()
    : m_keys(std::make_unique<Keys>())
{
    m_keys->signing = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    m_keys->other = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
}

SandboxUpdateFeed::~SandboxUpdateFeed() = default;

QByteArray SandboxUpdateFeed::publicKey() const
{
    unsigned char key[32];
    size_t length = sizeof key;
    if (!m_keys->signing || EVP_PKEY_get_raw_public_key(m_keys->signing, key, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(key), int(length));
}

QString SandboxUpdateFeed::publicKeyPem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> output(BIO_new(BIO_s_mem()), &BIO_free);
    if (!m_keys->signing || !output || PEM_write_bio_PUBKEY(output.get(), m_keys->signing) != 1)
        return {};
    char* data = nullptr;
    const long length = BIO_get_mem_data(output.get(), &data);
    return QString::fromLatin1(data, int(length));
}

// The bundle is a folder tree with a property list carrying `version` and `build`, plus a shell
// script standing in for the executable. Parents come before their contents; folders and the
// script get 0755 so they stay traversable and runnable, and the plist gets 0644.
QList<SandboxUpdateFeed::Entry> SandboxUpdateFeed::bundleEntries(const QString& version, int build)
{
    const QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\">\n<dict>\n"
                             "\t<key>CFBundleName</key>\n\t<string>Velm</string>\n"
                             "\t<key>CFBundleExecutable</key>\n\t<string>velm</string>\n"
                             "\t<key>CFBundleShortVersionString</key>\n\t<string>" +
                             version.toUtf8() +
                             "</string>\n"
                             "\t<key>CFBundleVersion</key>\n\t<string>" +
                             QByteArray::number(build) + "</string>\n</dict>\n</plist>\n";
    using Type = Entry::Type;
    return {
        {QStringLiteral("Velm.app"), {}, 0755, Type::Folder, {}},
        {QStringLiteral("Velm.app/Contents"), {}, 0755, Type::Folder, {}},
        {QStringLiteral("Velm.app/Contents/Info.plist"), plist, 0644, Type::File, {}},
        {QStringLiteral("Velm.app/Contents/Linux"), {}, 0755, Type::Folder, {}},
        {QStringLiteral("Velm.app/Contents/Linux/velm"), "#!/bin/sh\necho \"velm $*\"\n", 0755, Type::File, {}},
    };
}

// Writes restricted pax entries through a gzip filter into `bytes` via appendTo. Only File entries
// get a size and data, and a File with empty data gets a header only. A HardLink is a regular
// entry that names its target and carries no data; a Link records only its symlink target.
QByteArray SandboxUpdateFeed::makeArchive(const QList<Entry>& entries)
{
    QByteArray bytes;
    struct archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    archive_write_open(writer, &bytes, nullptr, &appendTo, nullptr);
    for (const Entry& entry : entries) {
        struct archive_entry* item = archive_entry_new();
        const QByteArray name = entry.name.toUtf8();
        archive_entry_set_pathname(item, name.constData());
        archive_entry_set_perm(item, mode_t(entry.mode));
        const QByteArray target = entry.linkTarget.toUtf8();
        switch (entry.type) {
        case Entry::Type::File:
            archive_entry_set_filetype(item, AE_IFREG);
            archive_entry_set_size(item, entry.data.size());
            break;
        case Entry::Type::Folder: archive_entry_set_filetype(item, AE_IFDIR); break;
        case Entry::Type::Link:
            archive_entry_set_filetype(item, AE_IFLNK);
            archive_entry_set_symlink(item, target.constData());
            break;
        case Entry::Type::HardLink:
            archive_entry_set_filetype(item, AE_IFREG);
            archive_entry_set_hardlink(item, target.constData());
            break;
        }
        archive_write_header(writer, item);
        if (entry.type == Entry::Type::File && !entry.data.isEmpty())
            archive_write_data(writer, entry.data.constData(), size_t(entry.data.size()));
        archive_entry_free(item);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return bytes;
}

// Lowercase hex, the form the feed's sha256 fields carry.
QByteArray SandboxUpdateFeed::sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The archive name and the url both come from `version`; for example, version "2.1" gives an
// archive name of the form "<name>-2.1-linux.tar.gz". The url uses m_origin as it is at this call.
// The size is stored as a double because JSON numbers in QJsonObject are doubles.
void SandboxUpdateFeed::publish(const QString& version, int build, const QList<Entry>& entries, const QString& notes)
{
    m_archiveName = QStringLiteral("Velm-") + version + QStringLiteral("-linux.tar.gz");
    m_archive = makeArchive(entries);
    const QJsonObject feed{
        {QStringLiteral("version"), version},
        {QStringLiteral("build"), build},
        {QStringLiteral("title"), QString(QStringLiteral("Velm v") + version)},
        {QStringLiteral("date"), QStringLiteral("2026-11-20")},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("url"), QString(m_origin + QStringLiteral("/updates/") + m_archiveName)},
        {QStringLiteral("sha256"), QString::fromLatin1(sha256(m_archive))},
        {QStringLiteral("size"), double(m_archive.size())},
        {QStringLiteral("mandatory"), false},
    };
    m_feed = QJsonDocument(feed).toJson(QJsonDocument::Indented);
}

namespace {

// Runs dpkg-deb with `arguments`; its standard output, or nothing with the reason in `why`.
std::optional<QByteArray> runDpkgDeb(const QStringList& arguments, QString* why)
{
    QProcess tool;
    tool.start(QStringLiteral("dpkg-deb"), arguments);
    // Counts as failure a run past two minutes, a crash, or a non-zero exit. `why` then gets the
    // tool's stderr followed by QProcess's error string.
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (why)
            *why = QStringLiteral("dpkg-deb ") + arguments.join(u' ') + QStringLiteral(" failed: ") +
                   QString::fromUtf8(tool.readAllStandardError()).trimmed() + tool.errorString();
        return std::nullopt;
    }
    return tool.readAllStandardOutput();
}

QJsonObject artifactEntry(const QString& origin, const QString& name, const QByteArray& bytes)
{
    return {{QStringLiteral("url"), QString(origin + QStringLiteral("/updates/") + name)},
            {QStringLiteral("sha256"), QString::fromLatin1(SandboxUpdateFeed::sha256(bytes))},
            {QStringLiteral("size"), double(bytes.size())}};
}

} // namespace

QString SandboxUpdateFeed::packageVersion(const QString& packagePath)
{
    const std::optional<QByteArray> field =
        runDpkgDeb({QStringLiteral("--field"), packagePath, QStringLiteral("Version")}, nullptr);
    // Failure gives an empty string. The trim drops the newline dpkg-deb prints after the field.
    return field ? QString::fromUtf8(*field).trimmed() : QString();
}

// Increments the last run of digits and keeps what follows it: "1.2.9" gives "1.2.10", "1.0beta"
// gives "1.1beta", and "1.09" gives "1.10". A version with no digit, such as "dev", gives "dev.1".
QString SandboxUpdateFeed::nextVersion(const QString& version)
{
    static const QRegularExpression lastNumber(QStringLiteral("([0-9]+)([^0-9]*)$"));
    const QRegularExpressionMatch match = lastNumber.match(version);
    if (!match.hasMatch())
        return version + QStringLiteral(".1");
    return version.left(match.capturedStart(1)) + QString::number(match.captured(1).toLongLong() + 1) +
           match.captured(2);
}

// Every failure returns before publish runs, so a feed published earlier keeps being served
// unchanged. `why` must point at a string, because the checks in this function write to it
// directly.
bool SandboxUpdateFeed::publishPackage(const QString& packagePath, const QString& version, int build, QString* why)
{
    QTemporaryDir work;
    if (!work.isValid()) {
        *why = QStringLiteral("no temporary folder: ") + work.errorString();
        return false;
    }
    const QString tree = work.filePath(QStringLiteral("tree"));
    if (!runDpkgDeb({QStringLiteral("--raw-extract"), packagePath, tree}, why))
        return false;
    QFile control(tree + QStringLiteral("/DEBIAN/control"));
    if (!control.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("the package has no control file: ") + control.errorString();
        return false;
    }
    QString fields = QString::fromUtf8(control.readAll());
    control.close();
    // MultilineOption lets ^ and $ match at each line, so the field is found anywhere in the
    // control file, and the replace below rewrites every such line.
    static const QRegularExpression versionLine(QStringLiteral("^Version: .*$"), QRegularExpression::MultilineOption);
    if (!fields.contains(versionLine)) {
        *why = QStringLiteral("the package's control file names no Version");
        return false;
    }
    fields.replace(versionLine, QStringLiteral("Version: ") + version);
    const QByteArray rewritten = fields.toUtf8();
    if (!control.open(QIODevice::WriteOnly | QIODevice::Truncate) || control.write(rewritten) != rewritten.size() ||
        !control.flush()) {
        *why = QStringLiteral("the control file could not be rewritten: ") + control.errorString();
        return false;
    }
    control.close();
    const QString rebuilt = work.filePath(QStringLiteral("rebuilt.deb"));
    // Owning every file by root makes the rebuilt package independent of the user running the
    // sandbox.
    if (!runDpkgDeb({QStringLiteral("--root-owner-group"), QStringLiteral("--build"), tree, rebuilt}, why))
        return false;
    QFile package(rebuilt);
    if (!package.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("the rebuilt package cannot be read: ") + package.errorString();
        return false;
    }

    // publish must come first: it sets m_archive, m_archiveName and m_feed. The flat url, sha256
    // and size it writes are then moved under "artifacts", next to the package's own entry.
    publish(version, build, bundleEntries(version, build));
    m_package = package.readAll();
    m_packageName = QStringLiteral("velm_") + version + QStringLiteral("_amd64.deb");
    QJsonObject feed = QJsonDocument::fromJson(m_feed).object();
    for (const char* key : {"url", "sha256", "size"})
        feed.remove(QLatin1String(key));
    feed.insert(QStringLiteral("artifacts"),
                QJsonObject{{QStringLiteral("deb"), artifactEntry(m_origin, m_packageName, m_package)},
                            {QStringLiteral("bundle"), artifactEntry(m_origin, m_archiveName, m_archive)}});
    m_feed = QJsonDocument(feed).toJson(QJsonDocument::Indented);
    return true;
}

// Only the served bytes change. The feed keeps the sha256 and size of the published archive, so a
// client that checks them finds a mismatch.
void SandboxUpdateFeed::replaceArchive(const QByteArray& archive)
{
    m_archive = archive;
}

// Served and signed exactly as given, since sign reads m_feed at request time.
void SandboxUpdateFeed::setFeedDocument(const QByteArray& document)
{
    m_feed = document;
}

void SandboxUpdateFeed::setSignature(Signature mode)
{
    m_signature = mode;
}

QByteArray SandboxUpdateFeed::sign(const QByteArray& document) const
{
    switch (m_signature) {
    // The signature is sent base64-encoded, followed by a newline.
    case Signature::Valid: return signWith(m_keys->signing, document).toBase64() + '\n';
    case Signature::OtherKey: return signWith(m_keys->other, document).toBase64() + '\n';
    // Flipping the lowest bit of the first byte keeps the length and encoding valid, so
    // verification against the real key fails only on the signature itself.
    case Signature::Garbled: {
        QByteArray signature = signWith(m_keys->signing, document);
        signature[0] = char(signature.at(0) ^ 0x01);
        return signature.toBase64() + '\n';
    }
    case Signature::Missing: return {};
    }
    return {};
}

// `rest` is the file name after /updates/. The package is matched only once one exists, so an
// empty name never selects it.
SandboxReply SandboxUpdateFeed::answer(const QString& rest) const
{
    if (m_feed.isEmpty())
        return SandboxReply::text(404, "Not Found");
    if (rest == QLatin1String("feed.json"))
        return SandboxReply::text(200, m_feed, "application/json");
    if (rest == QLatin1String("feed.json.sig")) {
        // With no signature the file is absent rather than empty, so a client sees a 404.
        if (m_signature == Signature::Missing)
            return SandboxReply::text(404, "Not Found");
        return SandboxReply::text(200, sign(m_feed));
    }
    if (rest == m_archiveName)
        return SandboxReply::text(200, m_archive, "application/gzip");
    if (!m_packageName.isEmpty() && rest == m_packageName)
        return SandboxReply::text(200, m_package, "application/vnd.debian.binary-package");
    return SandboxReply::text(404, "Not Found");
}
