#include "app/PlaceholderScreen.h"

#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("placeholderScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    auto restyle = [label] {
        label->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700; color: %1;")
                                 .arg(ThemeColors::textSecondary(Theme::isDark()).name()));
    };
    restyle();
    connect(&Theme::instance(), &Theme::changed, label, restyle);
    layout->addWidget(label);
}
