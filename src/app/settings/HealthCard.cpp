/*
 * Builds one diagnostics card: an icon and title, the host line, an ONLINE or OFFLINE status with
 * its latency, and a detail line for the failure reason. setHost and setHealth update their own
 * labels and then call describe, which rebuilds the card's accessible description from what the
 * labels show. In this way a screen reader hears the status, latency, host and reason as one
 * sentence.
 */
#include "app/settings/HealthCard.h"

#include "ui/IconLabel.h"
#include "ui/Theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

HealthCard::HealthCard(const QString& iconSymbol, const QString& title, QWidget* parent)
    : QFrame(parent)
{
    setProperty("frame", QStringLiteral("card"));
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* iconBox = new QLabel(this);
    // The box has a fixed size and the icon is centred in it, so icons of different shapes line up
    // from card to card.
    iconBox->setFixedSize(28, 28);
    iconBox->setProperty("mark", QStringLiteral("iconBox"));
    auto* boxLayout = new QHBoxLayout(iconBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new IconLabel(iconSymbol, IconRole::SecondaryText, 16, iconBox);
    icon->setObjectName(QStringLiteral("healthIcon"));
    boxLayout->addWidget(icon, 0, Qt::AlignCenter);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    // A minimum width of 1 lets a long title shrink inside a narrow card instead of setting its
    // width.
    titleLabel->setMinimumWidth(1);
    titleRow->addWidget(iconBox);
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

    // The card starts as OFFLINE with 0 ms and no detail, which also gives it an accessible
    // description before any setter is called.
    setHealth(false, 0, QString());
}

void HealthCard::setHost(const QString& host)
{
    // The host is cut in the middle to 240 pixels, keeping its start and end. The tooltip is set
    // only when text was removed.
    const QString elided = m_host->fontMetrics().elidedText(host, Qt::ElideMiddle, 240);
    m_host->setText(elided);
    m_host->setToolTip(elided == host ? QString() : host);
    describe();
}

void HealthCard::setHealth(bool ok, qint64 latencyMs, const QString& detail)
{
    m_status->setText(ok ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
    Theme::setStyleProperty(m_status, "tone", ok ? QStringLiteral("success") : QStringLiteral("danger"));
    m_latency->setText(QString::number(latencyMs) + QStringLiteral("ms"));
    m_detail->setText(detail);
    // A reason shows only for an offline card; an online card hides any leftover text.
    m_detail->setVisible(!ok && !detail.isEmpty());
    describe();
}

void HealthCard::describe()
{
    QString description = m_status->text() + QStringLiteral(", ") + m_latency->text();
    // The full host from the tooltip is used when the label is elided, for example "host: OFFLINE,
    // 0ms".
    if (const QString host = m_host->toolTip().isEmpty() ? m_host->text() : m_host->toolTip(); !host.isEmpty())
        description = host + QStringLiteral(": ") + description;
    // isVisibleTo, unlike isVisible, also holds before the card is shown, so an offline reason
    // such as ". No answer" is included from the start.
    if (m_detail->isVisibleTo(this))
        description += QStringLiteral(". ") + m_detail->text();
    setAccessibleDescription(description);
}
