/*
 * Shows a build's outcome as a framed banner that stays hidden until the first showOutcome. That
 * call stores the success flag, sets the bold message and the optional detail line, restyles and
 * shows the banner. restyle picks the icon and the label colours from JenkinsPalette by success
 * and theme, and it runs again on every Theme::changed. paintEvent draws the rounded fill and a
 * fainter outline in the same text colour.
 */
#include "browsers/jenkins/BuildOutcomeBanner.h"

#include "browsers/jenkins/JenkinsPalette.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

BuildOutcomeBanner::BuildOutcomeBanner(QWidget* parent)
    : QFrame(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("buildOutcomeLabel"));
    m_text->setWordWrap(true);
    // Plain text, so markup in a build message is shown as written rather than rendered.
    m_text->setTextFormat(Qt::PlainText);
    QFont bold = m_text->font();
    bold.setBold(true);
    m_text->setFont(bold);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("buildOutcomeDetailLabel"));
    m_detail->setWordWrap(true);
    m_detail->setTextFormat(Qt::PlainText);
    texts->addWidget(m_text);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    connect(&Theme::instance(), &Theme::changed, this, &BuildOutcomeBanner::restyle);
    // Hidden until showOutcome first runs.
    hide();
}

void BuildOutcomeBanner::showOutcome(bool success, const QString& message, const QString& detail)
{
    m_success = success;
    m_text->setText(message);
    m_detail->setText(detail);
    // An empty detail hides its label, so no blank second line takes space.
    m_detail->setVisible(!detail.isEmpty());
    restyle();
    show();
}

QString BuildOutcomeBanner::message() const
{
    return m_text->text();
}

void BuildOutcomeBanner::restyle()
{
    const QColor text = JenkinsPalette::bannerText(m_success, Theme::isDark());
    m_icon->setPixmap(
        Icons::pixmap(m_success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"), text,
                      18, devicePixelRatioF()));
    // Labels take their colour from the palette: the application style sheet has no rule for them.
    for (QLabel* label : {m_text, m_detail}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, text);
        label->setPalette(palette);
    }
    update();
}

void BuildOutcomeBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = JenkinsPalette::bannerText(m_success, Theme::isDark());
    // The outline is the text colour at 45% opacity.
    outline.setAlphaF(0.45f);
    painter.setPen(QPen(outline, 1.0));
    painter.setBrush(JenkinsPalette::bannerFill(m_success));
    // Inset by half a pixel so the 1 px pen falls inside the widget and is not clipped at its
    // edges; the corner radius is 8.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
