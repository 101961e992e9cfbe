/*
 * Builds a window-modal dialog with a DialogHeader at the top and a content column below it that
 * takes all the remaining height. addScrollingBody fills that column with a borderless scroll
 * area.
 */
#include "ui/StyledDialog.h"

#include <QScrollArea>
#include <QVBoxLayout>

StyledDialog::StyledDialog(const QString& iconSymbol, const QString& title, const QString& subtitle,
                           const QString& dismissText, QWidget* parent)
    : QDialog(parent)
{
    // Window modality blocks only the parent window, not the whole application.
    setWindowModality(Qt::WindowModal);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 20);
    outer->setSpacing(14);
    m_header = new DialogHeader(this, iconSymbol, dismissText);
    // The header has to exist before this call, because setHeading writes to m_header.
    setHeading(title, subtitle);
    outer->addWidget(m_header);

    m_content = new QVBoxLayout();
    m_content->setSpacing(10);
    outer->addLayout(m_content, 1);
}

void StyledDialog::setHeading(const QString& title, const QString& subtitle)
{
    m_header->setTexts(title, subtitle);
    setWindowTitle(title);
}

QVBoxLayout* StyledDialog::addScrollingBody(const QString& objectName)
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(objectName);
    scroll->setProperty("transparent", true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The body is resized to the scroll area's width, so content never scrolls sideways, only up
    // and down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setProperty("page", QStringLiteral("clear"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(10);
    scroll->setWidget(body);
    // A stretch of 1 gives the scroll area all the height left under the header.
    contentLayout()->addWidget(scroll, 1);
    return column;
}
