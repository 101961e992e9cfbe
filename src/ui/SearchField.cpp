/*
 * A search line edit with a leading magnifying-glass action and a trailing clear action that is
 * visible only while there is text. Clicking clear empties the field and takes focus; Escape
 * empties non-empty text and otherwise goes to QLineEdit. Both icons are redrawn in the secondary
 * text colour whenever the theme changes.
 */
#include "ui/SearchField.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QAction>
#include <QKeyEvent>

SearchField::SearchField(const QString& placeholder, QWidget* parent)
    : QLineEdit(parent)
    , m_search(new QAction(this))
    , m_clear(new QAction(this))
{
    setPlaceholderText(placeholder);
    m_search->setObjectName(QStringLiteral("searchIconAction"));
    m_clear->setObjectName(QStringLiteral("searchClearAction"));
    m_search->setText(QStringLiteral("Search"));
    m_clear->setText(QStringLiteral("Clear search"));
    m_clear->setToolTip(QStringLiteral("Clear"));
    // The icon button Qt makes for the action is read by the action's text.
    m_clear->setText(QStringLiteral("Clear search"));
    // The field starts empty, so the clear action is hidden until textChanged shows it.
    m_clear->setVisible(false);
    addAction(m_search, QLineEdit::LeadingPosition);
    addAction(m_clear, QLineEdit::TrailingPosition);
    connect(m_clear, &QAction::triggered, this, [this] {
        clear();
        setFocus();
    });
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
    connect(&Theme::instance(), &Theme::changed, this, &SearchField::restyle);
    restyle();
}

void SearchField::setName(const QString& name)
{
    setAccessibleName(name);
    QString cleared = name;
    // Only the first character is lowered, so "Projects" gives "Clear projects".
    if (!cleared.isEmpty())
        cleared[0] = cleared.at(0).toLower();
    m_clear->setText(QStringLiteral("Clear ") + cleared);
}

void SearchField::keyPressEvent(QKeyEvent* event)
{
    // With empty text, Escape goes on to the base class and can reach the parent.
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
        clear();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SearchField::restyle()
{
    const QColor color = ThemeColors::textSecondary(Theme::isDark());
    m_search->setIcon(Icons::icon(QStringLiteral("magnifyingglass"), color));
    m_clear->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), color));
}
