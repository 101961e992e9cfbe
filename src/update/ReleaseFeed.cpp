/*
 * Turns a signed release feed into an offer. fetch checks the key and the address, downloads the
 * document and then its .sig, and verifies the signature over the exact bytes before calling
 * parse. parse checks version, build, the chosen artifact, its url, sha256 and optional size in
 * that order, and stops at the first bad one. The result therefore holds a release, an error, or
 * missingArtifact.
 */
#include "update/ReleaseFeed.h"

#include "update/FeedSignature.h"
#include "update/UpdateTransfer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace ReleaseFeed {

namespace {

constexpr std::chrono::seconds feedDeadline{20};

std::optional<QString> text(const QJsonObject& object, const QString& key, qsizetype maximum)
{
    const QJsonValue value = object.value(key);
    // A value of the wrong type and an overlong string both count as absent, so the callers'
    // value_or fallbacks cover both.
    if (!value.isString() || value.toString().size() > maximum)
        return std::nullopt;
    return value.toString();
}

// A whole number that a double holds exactly.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // This refuses NaN, infinities, fractions such as 110.5, and magnitudes past the bound where a
    // double no longer holds every integer. Because of that, the cast below is exact.
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return qint64(number);
}

} // namespace

Parsed parse(const QByteArray& document, const QString& artifactKey)
{
    Parsed parsed;
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        parsed.error = QStringLiteral("the feed is not a JSON object");
        return parsed;
    }
    const QJsonObject object = json.object();
    // These are static, so each pattern compiles once. "1.1.0" and "2.0-beta.1" pass; "v1.1" and
    // "1.2.3.4.5" fail, because at most four numbers are allowed.
    static const QRegularExpression versionPattern(QStringLiteral("^[0-9]+(\\.[0-9]+){0,3}([-+][0-9A-Za-z.]{1,20})?$"));
    static const QRegularExpression hexPattern(QStringLiteral("^[0-9a-fA-F]{64}$"));

    const std::optional<QString> version = text(object, QStringLiteral("version"), 40);
    if (!version || !versionPattern.match(*version).hasMatch()) {
        parsed.error = QStringLiteral("the feed has no usable \"version\"");
        return parsed;
    }
    const std::optional<qint64> build = wholeNumber(object.value(QStringLiteral("build")));
    // The build must fit an int because it is stored in buildNumber. Zero, negatives and fractions
    // are refused.
    if (!build || *build < 1 || *build > std::numeric_limits<int>::max()) {
        parsed.error = QStringLiteral("the feed has no usable \"build\"");
        return parsed;
    }
    // The artifact this installation installs: "artifacts" names one per kind; a feed without it
    // (one archive at the top) offers a bundle only.
    QJsonObject artifact;
    QString kind = artifactKey;
    if (object.contains(QStringLiteral("artifacts"))) {
        const QJsonObject artifacts = object.value(QStringLiteral("artifacts")).toObject();
        // A feed that has both artifacts gives "bundle". One without a bundle falls back to "deb",
        // which may still turn out to be missing.
        if (kind.isEmpty()) // a development build shows whichever release is published
            kind = artifacts.contains(QStringLiteral("bundle")) ? QStringLiteral("bundle") : QStringLiteral("deb");
        // A missing artifact is not an error: error stays empty, release stays unset, and only
        // missingArtifact reports it.
        if (!artifacts.value(kind).isObject()) {
            parsed.missingArtifact = true;
            return parsed;
        }
        artifact = artifacts.value(kind).toObject();
    } else {
        if (kind.isEmpty())
            kind = QStringLiteral("bundle");
        if (kind != QLatin1String("bundle")) {
            parsed.missingArtifact = true;
            return parsed;
        }
        artifact = object;
    }
    const QString named = kind == QLatin1String("deb") ? QStringLiteral("the package") : QStringLiteral("the archive");
    const std::optional<QString> url = text(artifact, QStringLiteral("url"), 2048);
    // The artifact address must pass the same rule that fetch applies to the feed address, parsed
    // in strict mode.
    if (!url || !UpdateTransfer::isAllowedUrl(QUrl(*url, QUrl::StrictMode))) {
        parsed.error = QStringLiteral("the feed's \"url\" of ") + named + QStringLiteral(" is not an https address");
        return parsed;
    }
    const std::optional<QString> sha256 = text(artifact, QStringLiteral("sha256"), 64);
    if (!sha256 || !hexPattern.match(*sha256).hasMatch()) {
        parsed.error = QStringLiteral("the feed has no SHA-256 of ") + named;
        return parsed;
    }
    if (artifact.contains(QStringLiteral("size"))) {
        const std::optional<qint64> size = wholeNumber(artifact.value(QStringLiteral("size")));
        // size is optional, but when present it must lie in 1 … maximumArchiveBytes. A bad size
        // refuses the whole feed rather than being ignored.
        if (!size || *size < 1 || *size > maximumArchiveBytes) {
            parsed.error = QStringLiteral("the feed's \"size\" is not a usable number of bytes");
            return parsed;
        }
        parsed.size = *size;
    }

    AppUpdateInfo release;
    release.version = *version;
    release.buildNumber = int(*build);
    // Optional texts fall back when they are absent, not strings, or too long. notes may be as
    // long as the whole feed.
    release.releaseTitle =
        text(object, QStringLiteral("title"), 200).value_or(QStringLiteral("Velm v") + release.version);
    release.releaseDate = text(object, QStringLiteral("date"), 40).value_or(QString());
    release.releaseNotes = text(object, QStringLiteral("notes"), maximumFeedBytes).value_or(QString());
    release.downloadUrl = *url;
    // parsed.size stays -1 when the feed gives no size, which leaves the size text empty;
    // 6,900,000 bytes shows as "6.9 MB".
    release.fileSizeString = parsed.size > 0 ? sizeText(parsed.size) : QString();
    release.isMandatory = object.value(QStringLiteral("mandatory")).toBool(false);
    release.sha256 = sha256->toLower();
    release.artifactKind = kind;
    parsed.release = release;
    return parsed;
}

QUrl signatureUrl(const QUrl& feed)
{
    QUrl url = feed;
    // Only the path changes; scheme, host and query carry over, so ".../feed.json?x=1" gives
    // ".../feed.json.sig?x=1".
    url.setPath(feed.path() + QStringLiteral(".sig"));
    return url;
}

QString sizeText(qint64 bytes)
{
    // This uses decimal megabytes with one decimal place: 536,870,912 bytes gives "536.9 MB".
    return QString::number(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

QCoro::Task<Fetched> fetch(QString feedUrl, QString publicKeyText, QString artifactKey)
{
    Fetched fetched;
    // This check runs before any network access, so without a usable key no request is made at
    // all.
    if (publicKeyText.trimmed().isEmpty()) {
        fetched.error = QStringLiteral("no update signing key is configured (\"updatePublicKey\" in config.json)");
        co_return fetched;
    }
    const std::optional<QByteArray> publicKey = FeedSignature::parsePublicKey(publicKeyText);
    if (!publicKey) {
        fetched.error = QStringLiteral("the configured update signing key (\"updatePublicKey\") is not an Ed25519 "
                                       "public key");
        co_return fetched;
    }
    const QUrl url(feedUrl.trimmed(), QUrl::StrictMode);
    if (!UpdateTransfer::isAllowedUrl(url)) {
        fetched.error = QStringLiteral("the release feed address must be https (plain http only on this machine)");
        co_return fetched;
    }
    const UpdateTransfer::Result document = co_await UpdateTransfer::get(url, maximumFeedBytes, feedDeadline);
    if (!document.ok()) {
        fetched.error = QStringLiteral("the release feed could not be read (") + document.error + QLatin1Char(')');
        co_return fetched;
    }
    const UpdateTransfer::Result signature =
        co_await UpdateTransfer::get(signatureUrl(url), maximumSignatureBytes, feedDeadline);
    if (!signature.ok()) {
        fetched.error = QStringLiteral("the release feed is not signed (") + signature.error + QLatin1Char(')');
        co_return fetched;
    }
    if (!FeedSignature::verify(document.body, signature.body, *publicKey)) {
        fetched.error = QStringLiteral("the release feed's signature does not verify");
        co_return fetched;
    }
    // Parse errors and missingArtifact pass through unchanged, so a verified feed can still yield
    // no release.
    const Parsed parsed = parse(document.body, artifactKey);
    fetched.release = parsed.release;
    fetched.size = parsed.size;
    fetched.error = parsed.error;
    fetched.missingArtifact = parsed.missingArtifact;
    co_return fetched;
}

} // namespace ReleaseFeed
