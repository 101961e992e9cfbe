/*
 * Builds a framed card for the theme's card style: an optional bold title in a header row, then a
 * body layout that callers fill through the card's accessors.
 */
#include "ui/Card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

Card::Card(const QString& title, QWidget* parent)
    : QFrame(parent)
{
    setProperty("frame", QStringLiteral("card"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 16);
    outer->setSpacing(10);
    m_header = new QHBoxLayout();
    m_header->setSpacing(6);
    // An empty title creates no label, so titleLabel() stays null and the header row holds only
    // the stretch.
    if (!title.isEmpty()) {
        m_title = new QLabel(title, this);
        QFont font = m_title->font();
        font.setBold(true);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        m_title->setFont(font);
        // The title never widens the page beyond the window; it takes the room the row leaves.
        m_title->setMinimumWidth(1);
        m_header->addWidget(m_title);
    }
    // The stretch pushes anything added to the header later to the right edge, after the title.
    m_header->addStretch(1);
    outer->addLayout(m_header);
    m_body = new QVBoxLayout();
    m_body->setSpacing(8);
    outer->addLayout(m_body);
}
