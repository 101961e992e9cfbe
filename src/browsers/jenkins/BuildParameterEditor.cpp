/*
 * Builds the card for one build parameter and keeps it in step with the shared JenkinsBuildState.
 * The constructor creates exactly one editor: a combo box when the definition has a non-empty
 * choice list, a check box when the state deems the type boolean, else a line edit. Each editor
 * writes into the state under the parameter's name. The editor never updates its own widgets after
 * an edit; the state's changed signal makes the dialog call refresh(), which reads the value back
 * into whichever editor exists. The Paste and Copy buttons and the field's context menu all hand
 * their work to the state.
 */
#include "browsers/jenkins/BuildParameterEditor.h"

#include "browsers/jenkins/JenkinsBuildState.h"
#include "ui/Icons.h"
#include "ui/RowPainter.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared look of the Paste and Copy buttons. setAutoDefault(false) stops either from becoming the
// dialog's default button when it takes focus.
QPushButton* smallButton(const QString& text, const QString& toolTip, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("secondary", true);
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setIconSize(QSize(13, 13));
    return button;
}

} // namespace

BuildParameterEditor::BuildParameterEditor(const JenkinsParameterDef& parameter,
                                           std::shared_ptr<JenkinsBuildState> state, QWidget* parent)
    : QFrame(parent)
    , m_parameter(parameter)
    , m_state(std::move(state))
{
    setObjectName(QStringLiteral("parameterEditor"));
    setProperty("frame", QStringLiteral("card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    auto* name = new QLabel(RowPainter::singleLine(parameter.name, 200), this);
    name->setObjectName(QStringLiteral("parameterNameLabel"));
    // Plain text, so a parameter name containing markup shows literally.
    name->setTextFormat(Qt::PlainText);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    name->setFont(nameFont);
    auto* type = new QLabel(QLatin1Char('(') + RowPainter::singleLine(parameter.type, 120) + QLatin1Char(')'), this);
    type->setObjectName(QStringLiteral("parameterTypeLabel"));
    type->setTextFormat(Qt::PlainText);
    type->setProperty("secondary", true);
    QFont typeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The type label uses the fixed-width font at 80% of the name's size; a 10 pt name gives an 8
    // pt type.
    typeFont.setPointSizeF(name->font().pointSizeF() * 0.8);
    type->setFont(typeFont);
    m_paste = smallButton(QStringLiteral("Paste"), QStringLiteral("Paste clipboard contents into this parameter"),
                          QStringLiteral("parameterPasteButton"), this);
    m_copy = smallButton(QStringLiteral("Copy"), QStringLiteral("Copy value to clipboard"),
                         QStringLiteral("parameterCopyButton"), this);
    // The buttons say which parameter they act on: every editor of the dialog has a pair.
    const QString spoken = RowPainter::singleLine(parameter.name, 200);
    m_paste->setAccessibleName(QStringLiteral("Paste into ") + spoken);
    m_copy->setAccessibleName(QStringLiteral("Copy ") + spoken);
    first->addWidget(name);
    first->addWidget(type);
    first->addStretch(1);
    first->addWidget(m_paste);
    first->addWidget(m_copy);
    column->addLayout(first);

    // The lambdas capture a raw pointer. They are connected with this editor as context, so they
    // go when it goes, and the editor's own m_state keeps the state alive until then.
    JenkinsBuildState* s = m_state.get();
    const QString key = parameter.name;
    // An empty choice list is treated like no list, so the parameter falls through to the check
    // box or text field.
    if (parameter.choices && !parameter.choices->isEmpty()) {
        m_choices = new QComboBox(this);
        m_choices->setObjectName(QStringLiteral("parameterChoice"));
        for (const QString& choice : *parameter.choices)
            m_choices->addItem(RowPainter::singleLine(choice, 300), choice);
        // activated fires only on user selection, not on refresh()'s setCurrentIndex, so redrawing
        // never writes back into the state.
        connect(m_choices, &QComboBox::activated, this, [this, s, key](int index) {
            if (index >= 0)
                s->setParamValue(key, m_choices->itemData(index).toString());
        });
        m_choices->setAccessibleName(spoken);
        name->setBuddy(m_choices);
        column->addWidget(m_choices);
    } else if (JenkinsBuildState::isBoolean(parameter)) {
        m_check = new QCheckBox(this);
        m_check->setObjectName(QStringLiteral("parameterCheck"));
        // clicked, unlike toggled, does not fire for refresh()'s setChecked, so the state is
        // written only by the user. The value is stored as the literal "true" or "false".
        connect(m_check, &QCheckBox::clicked, this, [s, key](bool checked) {
            s->setParamValue(key, checked ? QStringLiteral("true") : QStringLiteral("false"));
        });
        m_check->setAccessibleName(spoken);
        name->setBuddy(m_check);
        column->addWidget(m_check);
    } else {
        m_field = new QLineEdit(this);
        m_field->setObjectName(QStringLiteral("parameterValueField"));
        m_field->setPlaceholderText(QStringLiteral("Value..."));
        m_field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_field->setContextMenuPolicy(Qt::CustomContextMenu);
        // textEdited ignores refresh()'s setText, which avoids a write-back loop while the value
        // is being redrawn.
        connect(m_field, &QLineEdit::textEdited, this, [s, key](const QString& text) { s->setParamValue(key, text); });
        // Replaces the line edit's built-in menu. WA_DeleteOnClose frees the menu once it closes,
        // because createContextMenu leaves deletion to the caller.
        connect(m_field, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            QMenu* menu = createContextMenu();
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_field->mapToGlobal(at));
        });
        m_field->setAccessibleName(spoken);
        name->setBuddy(m_field);
        column->addWidget(m_field);
    }
    connect(m_paste, &QPushButton::clicked, this, [s, key] { s->pasteIntoParameter(key); });
    connect(m_copy, &QPushButton::clicked, this, [s, key] { s->copyParameter(key); });
    // Icons are tinted for the current theme and re-tinted whenever the theme changes.
    connect(&Theme::instance(), &Theme::changed, this, &BuildParameterEditor::restyle);
    restyle();
    // Shows whatever the state already holds at construction, such as the defaults seeded when the
    // details loaded.
    refresh();
}

QMenu* BuildParameterEditor::createContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("parameterMenu"));
    JenkinsBuildState* s = m_state.get();
    const QString key = m_parameter.name;
    // The state is each action's context, so the actions are dropped if the state is destroyed.
    // This Paste keeps an empty clipboard text, unlike the button's.
    menu->addAction(QStringLiteral("Paste"), s, [s, key] { s->pasteFromMenu(key); });
    menu->addAction(QStringLiteral("Copy"), s, [s, key] { s->copyFromMenu(key); });
    menu->addAction(QStringLiteral("Clear"), s, [s, key] { s->clearParameter(key); });
    return menu;
}

void BuildParameterEditor::refresh()
{
    const QMap<QString, QString>& values = m_state->paramValues();
    // value() returns an empty string for a missing name, so the field and the check box treat "no
    // entry" and "empty entry" alike.
    const QString value = values.value(m_parameter.name);
    // The Copy button is hidden whenever the value is empty or missing.
    m_copy->setVisible(m_state->canCopy(m_parameter.name));
    // Comparing first skips setText when nothing changed, so the caret is not moved while the user
    // is typing.
    if (m_field && m_field->text() != value)
        m_field->setText(value);
    if (m_check) {
        // Only the exact text "true" checks the box; "True" or an empty value shows unchecked.
        const bool checked = value == QLatin1String("true");
        m_check->setChecked(checked);
        m_check->setText(checked ? QStringLiteral("true") : QStringLiteral("false"));
    }
    if (m_choices) {
        // A stored value shows even when it is empty or no choice; without one, the first choice.
        const QString shown = JenkinsBuildState::shownChoice(m_parameter, values);
        // With choices A and B and a stored "C", findData returns -1 and the selection is cleared.
        // The placeholder then shows "C" instead.
        const int index = m_choices->findData(shown);
        m_choices->setCurrentIndex(index);
        if (index < 0)
            m_choices->setPlaceholderText(RowPainter::singleLine(shown, 300));
    }
}

void BuildParameterEditor::restyle()
{
    // Both icons take the primary text colour for the current light or dark theme.
    const QColor icon = ThemeColors::textPrimary(Theme::isDark());
    m_paste->setIcon(Icons::icon(QStringLiteral("doc.on.clipboard"), icon));
    m_copy->setIcon(Icons::icon(QStringLiteral("doc.on.doc"), icon));
}
