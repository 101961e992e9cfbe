#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct SandboxReply;

// The sandbox's release channel, served under /updates: a feed document naming the latest release
// (/updates/feed.json), its Ed25519 signature (/updates/feed.json.sig) and the archive of the
// application bundle it names (/updates/<archive>). The key pair is made fresh for every sandbox;
// tests put its public key in the settings (`updatePublicKey`).
class SandboxUpdateFeed
{
public:
    // One entry of the archive, named from its top ("Velm.app/Contents/Info.plist").
    struct Entry
    {
        enum class Type { File, Folder, Link, HardLink };
        QString name;
        QByteArray data;
        int mode = 0644;
        Type type = Type::File;
        QString linkTarget; // for links
    };
    enum class Signature { Valid, Missing, Garbled, OtherKey };

    SandboxUpdateFeed();
    ~SandboxUpdateFeed();
    SandboxUpdateFeed(const SandboxUpdateFeed&) = delete;
    SandboxUpdateFeed& operator=(const SandboxUpdateFeed&) = delete;

    // The raw 32-byte Ed25519 public key the feed is signed with.
    QByteArray publicKey() const;
    // The same key as the setting takes it: base64 of the raw key, or a PEM "PUBLIC KEY" block.
    QString publicKeyText() const { return QString::fromLatin1(publicKey().toBase64()); }
    QString publicKeyPem() const;

    // A small bundle that passes the application's checks: Contents/Info.plist with the version
    // keys and an executable Contents/Linux/velm (a shell script that prints its arguments).
    static QList<Entry> bundleEntries(const QString& version, int build);

    // Publishes a release: the archive (tar + gzip) is built from `entries`, the feed names it with
    // its true SHA-256 and size, and the feed is signed.
    void publish(const QString& version, int build, const QList<Entry>& entries,
                 const QString& notes = QStringLiteral("### What's New\n\n* **Faster** checks."));
    // Publishes the Debian package at `packagePath` re-stamped as `version` (unpacked with
    // dpkg-deb, the Version of its control file changed, packed again), beside a bundle of the
    // same version: the feed names both artifacts ("deb" and "bundle"). False with the reason
    // when the package cannot be read or rebuilt.
    bool publishPackage(const QString& packagePath, const QString& version, int build, QString* why);
    // The Version field of a Debian package file; empty when it cannot be read.
    static QString packageVersion(const QString& packagePath);
    // The version after `version`: its last number raised by one ("1.0.0" → "1.0.1").
    static QString nextVersion(const QString& version);

    // Replaces the archive served, the feed staying as it is (a download that does not match).
    void replaceArchive(const QByteArray& archive);
    // Replaces the feed document (signed again unless the signature mode says otherwise).
    void setFeedDocument(const QByteArray& document);
    void setSignature(Signature mode);

    QString archiveName() const { return m_archiveName; }
    QString packageName() const { return m_packageName; }
    QByteArray package() const { return m_package; }
    QByteArray feedDocument() const { return m_feed; }
    QByteArray archive() const { return m_archive; }
    static QByteArray makeArchive(const QList<Entry>& entries);
    static QByteArray sha256(const QByteArray& bytes);

    // Sets the origin the feed's archive address names (http://127.0.0.1:<port>).
    void setOrigin(const QString& origin) { m_origin = origin; }

    // The answer to GET /updates/<rest>; nothing published yet answers 404.
    SandboxReply answer(const QString& rest) const;

private:
    QByteArray sign(const QByteArray& document) const;

    struct Keys;
    std::unique_ptr<Keys> m_keys;
    QString m_origin;
    QString m_archiveName;
    QByteArray m_feed;
    QByteArray m_archive;
    QString m_packageName; // with publishPackage(): velm_<version>_amd64.deb
    QByteArray m_package;
    Signature m_signature = Signature::Valid;
};
