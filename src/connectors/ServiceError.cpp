#include "connectors/ServiceError.h"

#include "connectors/NetworkErrorText.h"

ServiceError ServiceError::noCredentials()
{
    return {Kind::NoCredentials, 0, QStringLiteral("No credentials configured")};
}

ServiceError ServiceError::invalidUrl(const QString& detail)
{
    return {Kind::InvalidUrl, 0,
            detail.isEmpty() ? QStringLiteral("Invalid URL") : QStringLiteral("Invalid URL: ") + detail};
}

ServiceError ServiceError::timeout(int seconds)
{
    return {Kind::Timeout, 0, NetworkErrorText::timedOut(std::chrono::seconds(seconds))};
}

ServiceError ServiceError::transport(const QString& sentence)
{
    return {Kind::Transport, 0, sentence};
}

ServiceError ServiceError::httpStatus(int status, const QString& reason)
{
    QString text = QStringLiteral("HTTP %1").arg(status);
    if (!reason.isEmpty())
        text += QLatin1Char(' ') + reason;
    return {Kind::HttpStatus, status, text};
}

ServiceError ServiceError::redirect(int status, const QString& target)
{
    return {Kind::Redirect, status,
            QStringLiteral("HTTP %1 redirect to %2 (not followed; check the base address)")
                .arg(status)
                .arg(target.isEmpty() ? QStringLiteral("an unnamed location") : target)};
}

ServiceError ServiceError::malformed(const QString& detail)
{
    return {Kind::Malformed, 0,
            detail.isEmpty() ? QStringLiteral("Malformed reply") : QStringLiteral("Malformed reply: ") + detail};
}
