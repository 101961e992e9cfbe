/*
 * Shows the import sheet as a thin view over a shared ImportPresetsState. The editor pushes each
 * change of its text into the state, and the two buttons call the state's paste and import. Every
 * changed signal from the state runs refresh(), which copies the text back only when it differs,
 * then shows the message with its tone and enables Import only when the state allows it. The state
 * is handed in and shared, so the text and message it holds are not tied to this dialog's
 * lifetime.
 */
#include "app/settings/ImportPresetsDialog.h"

#include "app/settings/ImportPresetsState.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ImportPresetsDialog::ImportPresetsDialog(std::shared_ptr<ImportPresetsState> state, QWidget* parent)
    : StyledDialog(QStringLiteral("square.and.arrow.down.fill"), QStringLiteral("Import Team Presets"), QString(),
                   QStringLiteral("Cancel"), parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("importPresetsDialog"));
    dismissButton()->setObjectName(QStringLiteral("importCancelButton"));
    setMinimumSize(600, 480);

    auto* intro = new QLabel(QStringLiteral("Paste the presets JSON provided by your teammate below:"), this);
    intro->setProperty("secondary", true);
    intro->setWordWrap(true);
    contentLayout()->addWidget(intro);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("importJsonEditor"));
    m_text->setAccessibleName(QStringLiteral("Presets JSON to import"));
    m_text->setProperty("textArea", true);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlaceholderText(QStringLiteral("[ { \"id\": \"…\", \"name\": \"…\", \"repo\": \"…\" } ]"));
    // Each keystroke goes to the state, and its changed signal brings refresh() back here; refresh
    // finds the same text and leaves the editor alone, so the cursor and selection stay where they
    // were.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] { m_state->setImportJsonText(m_text->toPlainText()); });
    contentLayout()->addWidget(m_text, 1);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("importMessageLabel"));
    m_message->setWordWrap(true);
    contentLayout()->addWidget(m_message);

    auto* row = new QHBoxLayout();
    auto* paste = new QPushButton(QStringLiteral("Paste from Clipboard"), this);
    paste->setObjectName(QStringLiteral("importPasteButton"));
    paste->setProperty("secondary", true);
    // With autoDefault off, neither button becomes the dialog's default when it gets the focus, so
    // Return does not press Paste or Import by accident.
    paste->setAutoDefault(false);
    paste->setIcon(Icons::icon(QStringLiteral("doc.on.clipboard"), IconRole::SecondaryText));
    connect(paste, &QPushButton::clicked, this, [this] { m_state->pasteFromClipboard(); });
    m_import = new QPushButton(QStringLiteral("Import Presets"), this);
    m_import->setObjectName(QStringLiteral("importPresetsButton"));
    m_import->setProperty("primary", true);
    m_import->setAutoDefault(false);
    m_import->setIcon(Icons::icon(QStringLiteral("square.and.arrow.down"), IconRole::OnAccent));
    connect(m_import, &QPushButton::clicked, this, [this] { m_state->importPresets(); });
    row->addWidget(paste);
    row->addStretch(1);
    row->addWidget(m_import);
    contentLayout()->addLayout(row);

    // Any change in the state, whether from typing, a paste, an import or a reset, is redrawn
    // through this one method.
    connect(m_state.get(), &ImportPresetsState::changed, this, &ImportPresetsDialog::refresh);
    // The first refresh shows whatever the state already holds, since text and a message can be
    // there before this dialog is built.
    refresh();
}

void ImportPresetsDialog::refresh()
{
    const ImportPresetsState& s = *m_state;
    // The editor is the source of typed text; only a paste or a reset replaces it.
    if (m_text->toPlainText() != s.importJsonText()) {
        // Blocking textChanged keeps this programmatic write from going back to the state as if it
        // were an edit, and from starting a second refresh.
        const QSignalBlocker blocker(m_text);
        m_text->setPlainText(s.importJsonText());
    }
    const std::optional<QString> message = s.importMessage();
    // With no message the label is hidden; the tone below is still set, and it is "success" only
    // when the state calls the message a success.
    m_message->setVisible(message.has_value());
    m_message->setText(message.value_or(QString()));
    Theme::setStyleProperty(m_message, "tone",
                            s.isSuccessMessage() ? QStringLiteral("success") : QStringLiteral("danger"));
    // Import stays disabled while the text holds only spaces and tabs, as canImport() decides.
    m_import->setEnabled(s.canImport());
}
