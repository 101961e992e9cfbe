#include "ui/StyledDialog.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

StyledDialog::StyledDialog(const QString& iconSymbol, const QString& title, const QString& subtitle,
                           const QString& dismissText, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 20);
    outer->setSpacing(14);

    auto* header = new QHBoxLayout();
    m_header = header;
    header->setSpacing(12);
    if (!iconSymbol.isEmpty()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(Icons::pixmap(iconSymbol, ThemeColors::accent(), 28, devicePixelRatioF()));
        header->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* titles = new QVBoxLayout();
    m_titles = titles;
    titles->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("dialogTitleLabel"));
    QFont font = m_title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    m_title->setFont(font);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("dialogSubtitleLabel"));
    m_subtitle->setProperty("secondary", true);
    m_subtitle->setVisible(!subtitle.isEmpty());
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_dismiss = new QPushButton(dismissText, this);
    m_dismiss->setObjectName(QStringLiteral("dismissButton"));
    m_dismiss->setProperty("secondary", true);
    m_dismiss->setAutoDefault(false);
    connect(m_dismiss, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_dismiss, 0, Qt::AlignTop);
    outer->addLayout(header);

    m_content = new QVBoxLayout();
    m_content->setSpacing(10);
    outer->addLayout(m_content, 1);
}
