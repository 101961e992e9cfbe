#pragma once

#include "model/ProjectPreset.h"

#include <QObject>

#include <optional>

class SettingsStore;

// Fields of the add-preset dialog; they keep their contents after saving or cancelling.
struct NewPresetForm
{
    QString name;
    QString repo = QStringLiteral("q7lab/");
    QString job;
    QString ref = QStringLiteral("master");
    QString jira;
    QString health;
};

// The state of the add-preset dialog: its fields, whether it is shown, and why the last save was
// refused.
class AddPresetState : public QObject
{
    Q_OBJECT

public:
    explicit AddPresetState(SettingsStore& settings, QObject* parent = nullptr);

    bool isShown() const { return m_shown; }
    void setShown(bool shown);

    const NewPresetForm& form() const { return m_form; }
    void setField(QString NewPresetForm::*field, const QString& value);

    // Why the form cannot be saved as it stands (the first problem, in field order), or nothing.
    static std::optional<QString> problem(const NewPresetForm& form);
    // The message under the fields after a refused save; empty otherwise.
    QString error() const { return m_error; }

    // Stores the preset and closes the dialog; nothing (the dialog stays open with the reason)
    // when a field is missing or malformed.
    std::optional<ProjectPreset> save();

signals:
    void changed();

private:
    SettingsStore& m_settings;
    bool m_shown = false;
    NewPresetForm m_form;
    QString m_error;
};
