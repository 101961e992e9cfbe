/*
 * Builds the export dialog around a shared ExportPresetsState. The dialog shows the sharing text
 * in a monospaced view that can be selected but not edited, and puts a copy button under it. The
 * text is read once, when the dialog is built. The button asks the state to copy, and the state
 * reads the store again at that moment.
 */
#include "app/settings/ExportPresetsDialog.h"

#include "app/settings/ExportPresetsState.h"
#include "ui/Icons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ExportPresetsDialog::ExportPresetsDialog(std::shared_ptr<ExportPresetsState> state, QWidget* parent)
    : StyledDialog(QStringLiteral("square.and.arrow.up.fill"), QStringLiteral("Export Team Presets"), QString(),
                   QStringLiteral("Done"), parent)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("exportPresetsDialog"));
    dismissButton()->setObjectName(QStringLiteral("exportDoneButton"));
    setMinimumSize(600, 480);

    auto* intro = new QLabel(QStringLiteral("Copy this JSON configuration to share your project presets with "
                                            "teammates. (Credentials are excluded for security)."),
                             this);
    intro->setProperty("secondary", true);
    intro->setWordWrap(true);
    contentLayout()->addWidget(intro);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("exportJsonView"));
    m_text->setAccessibleName(QStringLiteral("Presets JSON"));
    m_text->setProperty("textArea", true);
    m_text->setReadOnly(true);
    // Read-only would still allow selection, but setting the flags explicitly keeps mouse and
    // keyboard selection available for manual copying.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The view is filled only here, so it does not follow later changes to the presets while the
    // dialog stays open.
    m_text->setPlainText(m_state->exportText());
    contentLayout()->addWidget(m_text, 1);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* copy = new QPushButton(QStringLiteral("Copy JSON to Clipboard"), this);
    copy->setObjectName(QStringLiteral("exportCopyButton"));
    copy->setProperty("primary", true);
    // Without this, the button could become the default one when it gets focus, and Enter would
    // copy instead of closing.
    copy->setAutoDefault(false);
    copy->setIcon(Icons::icon(QStringLiteral("doc.on.doc"), IconRole::OnAccent));
    // When the store gives no text, the view shows "{}" but the clipboard is left untouched.
    connect(copy, &QPushButton::clicked, this, [this] { m_state->copyToClipboard(); });
    row->addWidget(copy);
    contentLayout()->addLayout(row);
}
