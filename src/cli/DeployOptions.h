#pragma once

#include "pipeline/DeploymentRequest.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

struct ProjectPreset;

// The command line of `velm deploy`: what to deploy and how to report it.
struct DeployOptions
{
    QString preset; // a preset's name (or id); empty: the target options, else the first preset
    QString repo;
    QString job;
    QString ref;
    QString commit;
    QString jira;
    QString health;
    QString environment = QStringLiteral("dev");
    bool demo = false;
    QString dataset; // the demo's data set; empty: the seeded one
    bool json = false;
    bool quiet = false;

    // The help text, exit codes and environment variables included.
    static QString help();

    // `arguments` without the program and the command name. The options, or the usage error;
    // `--help` gives neither (`helpAsked` is set).
    static std::variant<DeployOptions, QString> parse(const QStringList& arguments, bool* helpAsked);

    // The run these options ask for, taken as the window's form takes it: a preset's values,
    // then what the command line sets over them. The usage error when the preset is unknown
    // (naming the known ones) or the target is incomplete.
    std::variant<DeploymentRequest, QString> request(const QList<ProjectPreset>& presets,
                                                     const QString& operatorName) const;
};
