#pragma once

#include "connectors/ServiceError.h"

#include <QString>

// What a browser says when its service could not be asked or refused the request: the
// connector's own detail first, with the service's own words when it sent some ("HTTP 400 Bad
// Request: Transition id '99' is not valid for this issue.", "Timed out after 25 s"), then what
// the operator can do about it, for example
// "HTTP 401 Unauthorized — check the Bitbucket user name and API token in Settings".
namespace ServiceFailureText {

struct Service
{
    QString name;        // "Bitbucket"
    QString credentials; // "user name and API token"
    QString address;     // "workspace name"
};

QString describe(const ServiceError& error, const Service& service);

// The services the browsers talk to.
Service bitbucket();
Service jenkins();
Service jira();

} // namespace ServiceFailureText
