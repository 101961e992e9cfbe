/*
 * Builds the add-preset dialog from a table of six text fields, each bound through a
 * pointer-to-member to one string of the add-preset state's NewPresetForm. Typing writes through
 * setField, and Save Preset goes through the workflow state's savePreset. The error label follows
 * the add-preset state's changed signal and is shown only while the error text is non-empty. Field
 * texts are read from the form once, at construction, and are not refreshed afterwards.
 */
#include "workflow/AddPresetDialog.h"

#include "workflow/WorkflowState.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// One form row: its label, placeholder, widget object name and the NewPresetForm string the field
// edits.
struct FieldRow
{
    const char* label;
    const char* placeholder;
    const char* objectName;
    QString NewPresetForm::*member;
};

} // namespace

AddPresetDialog::AddPresetDialog(std::shared_ptr<WorkflowState> state, QWidget* parent)
    : StyledDialog(QStringLiteral("plus.circle.fill"), QStringLiteral("Add Custom Project Preset"), QString(),
                   QStringLiteral("Cancel"), parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("addPresetDialog"));
    dismissButton()->setObjectName(QStringLiteral("cancelPresetButton"));
    setMinimumWidth(480);

    // The table's order is the order of the rows on screen.
    static const FieldRow rows[] = {
        {"Preset Display Name", "e.g. Mobile Payment API", "presetNameField", &NewPresetForm::name},
        {"Bitbucket Repo Slug", "q7lab/payment-api", "presetRepoField", &NewPresetForm::repo},
        {"Jenkins Job Path", "payment/uat/payment-api", "presetJobField", &NewPresetForm::job},
        {"Default Git Ref", "master", "presetRefField", &NewPresetForm::ref},
        {"Default Jira Issue", "PAY-100", "presetJiraField", &NewPresetForm::jira},
        {"Health Check URL", "https://api.example.com/health", "presetHealthField", &NewPresetForm::health},
    };
    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignLeft);
    for (const FieldRow& row : rows) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(row.objectName));
        edit->setPlaceholderText(QString::fromUtf8(row.placeholder));
        // Starting from the stored form means a reopened dialog shows what was typed before.
        edit->setText(m_state->addPreset().form().*row.member);
        const auto member = row.member;
        // textEdited fires only on the user's edits, not on the setText above, so the initial fill
        // does not write back into the state.
        connect(edit, &QLineEdit::textEdited, this,
                [this, member](const QString& text) { m_state->addPreset().setField(member, text); });
        form->addRow(QString::fromUtf8(row.label), edit);
    }
    contentLayout()->addLayout(form);

    // Why "Save Preset" did not save.
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("presetErrorLabel"));
    m_error->setProperty("tone", QStringLiteral("danger"));
    m_error->setWordWrap(true);
    m_error->hide();
    contentLayout()->addWidget(m_error);
    // Every change of the add-preset state re-reads the error, so a later successful save, which
    // clears it, hides the label again.
    connect(&m_state->addPreset(), &AddPresetState::changed, this, [this] {
        const QString error = m_state->addPreset().error();
        m_error->setText(error);
        m_error->setVisible(!error.isEmpty());
    });

    auto* save = new QPushButton(QStringLiteral("Save Preset"), this);
    save->setObjectName(QStringLiteral("savePresetButton"));
    save->setProperty("primary", true);
    save->setDefault(true);
    // The click does not close the dialog itself; a refused save leaves it open and the label
    // shows the reason.
    connect(save, &QPushButton::clicked, this, [this] { m_state->savePreset(); });
    contentLayout()->addWidget(save, 0, Qt::AlignRight);
}
