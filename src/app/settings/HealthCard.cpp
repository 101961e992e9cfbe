#include "app/settings/HealthCard.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

HealthCard::HealthCard(const QString& iconSymbol, const QString& title, QWidget* parent)
    : QFrame(parent)
    , m_iconSymbol(iconSymbol)
{
    setProperty("frame", QStringLiteral("card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(28, 28);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setProperty("mark", QStringLiteral("iconBox"));
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setMinimumWidth(1);
    titleRow->addWidget(m_icon);
    titleRow->addWidget(titleLabel, 1);
    layout->addLayout(titleRow);

    m_host = new QLabel(this);
    m_host->setObjectName(QStringLiteral("hostLabel"));
    m_host->setProperty("secondary", true);
    // A long address may not widen the page; the tooltip keeps it whole.
    m_host->setMinimumWidth(1);
    layout->addWidget(m_host);

    auto* statusRow = new QHBoxLayout();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    QFont statusFont = bold;
    statusFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_status->setFont(statusFont);
    m_latency = new QLabel(this);
    m_latency->setObjectName(QStringLiteral("latencyLabel"));
    m_latency->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    statusRow->addWidget(m_status);
    statusRow->addStretch(1);
    statusRow->addWidget(m_latency);
    layout->addLayout(statusRow);

    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("detailLabel"));
    m_detail->setWordWrap(true);
    m_detail->setProperty("tone", QStringLiteral("danger"));
    m_detail->hide();
    layout->addWidget(m_detail);
    layout->addStretch(1);

    setHealth(false, 0, QString());
    restyle();
}

void HealthCard::setHost(const QString& host)
{
    const QString elided = m_host->fontMetrics().elidedText(host, Qt::ElideMiddle, 240);
    m_host->setText(elided);
    m_host->setToolTip(elided == host ? QString() : host);
}

void HealthCard::setHealth(bool ok, qint64 latencyMs, const QString& detail)
{
    m_status->setText(ok ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
    Theme::setStyleProperty(m_status, "tone", ok ? QStringLiteral("success") : QStringLiteral("danger"));
    m_latency->setText(QString::number(latencyMs) + QStringLiteral("ms"));
    m_detail->setText(detail);
    m_detail->setVisible(!ok && !detail.isEmpty());
}

void HealthCard::restyle()
{
    m_icon->setPixmap(
        Icons::pixmap(m_iconSymbol, ThemeColors::textSecondary(Theme::isDark()), 16, devicePixelRatioF()));
}
