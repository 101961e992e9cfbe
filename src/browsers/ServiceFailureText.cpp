/*
 * Builds the line a browser shows when a request fails: the connector's error text, an em dash,
 * then advice worded with the service's name, credentials or address. The three factory functions
 * supply the Service values this advice draws on. An error kind of None yields an empty string, so
 * an empty result means there is no failure to show.
 */
#include "browsers/ServiceFailureText.h"

namespace ServiceFailureText {

QString describe(const ServiceError& error, const Service& service)
{
    const QString dash = QStringLiteral(" — ");
    switch (error.kind) {
    case ServiceError::Kind::None: return {};
    case ServiceError::Kind::NoCredentials:
        // This is the only case that drops error.text, and it names both what is missing and where
        // to add it.
        return service.name + QStringLiteral(" is not connected: add the ") + service.address + QStringLiteral(", ") +
               service.credentials + QStringLiteral(" under Settings & Status.");
    case ServiceError::Kind::HttpStatus:
        // Authorisation statuses point at the credentials, while 404 points at the address. For
        // example, Jenkins with status 403 gives "<text> — check the Jenkins user name and API
        // token in Settings".
        if (error.status == 401 || error.status == 403)
            return error.text + dash + QStringLiteral("check the ") + service.name + QLatin1Char(' ') +
                   service.credentials + QStringLiteral(" in Settings");
        if (error.status == 404)
            return error.text + dash + QStringLiteral("check the ") + service.name + QLatin1Char(' ') +
                   service.address + QStringLiteral(" in Settings");
        if (error.status == 429)
            return error.text + dash + service.name + QStringLiteral(" is limiting requests; try again in a moment");
        // Every status of 500 or above gets the same advice; statuses not matched here, such as
        // 400, return the bare text.
        if (error.status >= 500)
            return error.text + dash + service.name + QStringLiteral(" is having trouble; try again in a moment");
        return error.text;
    case ServiceError::Kind::Timeout:
        return error.text + dash + service.name +
               QStringLiteral(" did not answer in time; check the network connection");
    case ServiceError::Kind::Transport: return error.text + dash + QStringLiteral("check the network connection");
    case ServiceError::Kind::InvalidUrl:
        return error.text + dash + QStringLiteral("check the ") + service.name + QLatin1Char(' ') + service.address +
               QStringLiteral(" in Settings");
    // A redirect gets no advice, only the connector's text.
    case ServiceError::Kind::Redirect: return error.text;
    case ServiceError::Kind::Malformed:
        return error.text + dash + QStringLiteral("the answer is not what ") + service.name +
               QStringLiteral(" sends; check the ") + service.address + QStringLiteral(" in Settings");
    }
    // This return is reached only for a kind value outside the enumerators.
    return error.text;
}

Service bitbucket()
{
    // The values follow the struct's member order: name, then credentials, then address.
    return {QStringLiteral("Bitbucket"), QStringLiteral("user name and API token"), QStringLiteral("workspace name")};
}

Service jenkins()
{
    return {QStringLiteral("Jenkins"), QStringLiteral("user name and API token"), QStringLiteral("server address")};
}

Service jira()
{
    return {QStringLiteral("Jira"), QStringLiteral("e-mail and API token"), QStringLiteral("site address")};
}

} // namespace ServiceFailureText
