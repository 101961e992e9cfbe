#pragma once

#include "model/JiraIssue.h"
#include "model/JiraSpace.h"
#include "model/JiraTransition.h"

#include <QList>

// The built-in data the Jira screen shows while Jira is not connected, labelled as samples.
namespace JiraSamples {

QList<JiraSpace> spaces();
QList<JiraIssue> issues();
// What the detail dialog offers for a sample issue.
QList<JiraTransition> transitions();

} // namespace JiraSamples
