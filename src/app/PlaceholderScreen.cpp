/*
 * Builds a centred placeholder page: the given title as a bold heading over a wrapped secondary
 * message.
 */
#include "app/PlaceholderScreen.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("placeholderScreen"));
    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below keep the heading and message centred vertically at any
    // screen height.
    layout->addStretch(1);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setPixelSize(22);
    font.setBold(true);
    heading->setFont(font);
    auto* message = new QLabel(QStringLiteral("This screen is coming in a later version of Velm. Until then, "
                                              "deployments run from the Workflow tab."),
                               this);
    message->setObjectName(QStringLiteral("placeholderMessage"));
    message->setProperty("secondary", true);
    message->setAlignment(Qt::AlignCenter);
    // Word wrap lets the long message fold to the window's width instead of widening the screen.
    message->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(message);
    layout->addStretch(1);
}
