/*
 * Builds a centred status panel from a spinner, an icon, a title, a detail line and a retry
 * button, and switches it between loading, empty and failure. Each show method records the mode,
 * the icon symbol and the texts, then calls restyle. restyle works out every part's visibility and
 * colour from that recorded state alone. A theme change runs restyle again, so the icon pixmap and
 * the title's tone follow the current palette. The retry button's click is passed on as
 * retryRequested.
 */
#include "ui/ListStatusView.h"

#include "ui/BusyIndicator.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Every part is created on this widget first and moved into the centred column further down.
ListStatusView::ListStatusView(QWidget* parent)
    : QWidget(parent)
    , m_busy(new BusyIndicator(28, this))
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_detail(new QLabel(this))
    , m_retry(new QPushButton(this))
{
    m_busy->setObjectName(QStringLiteral("statusBusyIndicator"));
    m_icon->setObjectName(QStringLiteral("statusIcon"));
    m_title->setObjectName(QStringLiteral("statusTitle"));
    m_detail->setObjectName(QStringLiteral("statusDetail"));
    m_retry->setObjectName(QStringLiteral("statusRetryButton"));

    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    // The title is a tenth larger than the label's font: a 10 pt font becomes 11 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    m_title->setFont(titleFont);
    for (QLabel* label : {m_title, m_detail}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // The title and detail can be selected with the mouse, so a failure's reason can be
        // copied.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_detail->setProperty("secondary", true);
    m_icon->setAlignment(Qt::AlignCenter);
    m_retry->setProperty("secondary", true);
    m_retry->setCursor(Qt::PointingHandCursor);
    connect(m_retry, &QPushButton::clicked, this, &ListStatusView::retryRequested);

    // A centred column of readable width; wrapped labels take its whole width, so they are
    // laid out for it rather than for their first word.
    auto* column = new QWidget(this);
    column->setMaximumWidth(560);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The parts were made children of this widget; they move into the column whose layout places
    // them.
    for (QWidget* part : std::initializer_list<QWidget*>{m_busy, m_icon, m_title, m_detail, m_retry})
        part->setParent(column);
    layout->addWidget(m_busy, 0, Qt::AlignHCenter);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addWidget(m_title);
    layout->addWidget(m_detail);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    // Placing the column in the middle cell, with stretching rows and columns around it, centres
    // it both ways.
    outer->addWidget(column, 1, 1);
    outer->setRowStretch(0, 1);
    outer->setRowStretch(2, 1);
    outer->setColumnStretch(0, 1);
    // At a width of 600 the inner width is 552, below the 560 maximum, so the column takes nearly
    // all of it; on wider views the side columns share what is left, centring it.
    outer->setColumnStretch(1, 100); // the column grows to its maximum first
    outer->setColumnStretch(2, 1);

    connect(&Theme::instance(), &Theme::changed, this, &ListStatusView::restyle);
    // Starting as Empty with no texts runs restyle once, so every part is hidden until a screen
    // calls a show method.
    showEmpty(QString(), QString());
}

void ListStatusView::showLoading(const QString& text)
{
    m_mode = Mode::Loading;
    // Loading has no icon and no title, so only the spinner and the detail line show; a retry text
    // kept from an earlier failure stays on the hidden button.
    m_iconSymbol.clear();
    m_title->clear();
    m_detail->setText(text);
    restyle();
}

void ListStatusView::showEmpty(const QString& iconSymbol, const QString& title, const QString& detail)
{
    m_mode = Mode::Empty;
    m_iconSymbol = iconSymbol;
    m_title->setText(title);
    m_detail->setText(detail);
    restyle();
}

void ListStatusView::showFailure(const QString& title, const QString& detail, const QString& retryText)
{
    m_mode = Mode::Failure;
    // A failure always uses the warning sign, which restyle colours with the danger text colour.
    m_iconSymbol = QStringLiteral("exclamationmark.triangle.fill");
    m_title->setText(title);
    m_detail->setText(detail);
    m_retry->setText(retryText);
    restyle();
}

QString ListStatusView::title() const
{
    return m_title->text();
}

QString ListStatusView::detail() const
{
    return m_detail->text();
}

void ListStatusView::restyle()
{
    // The theme is read on every call, so a call from Theme::changed picks up the new palette.
    const bool dark = Theme::isDark();
    m_busy->setVisible(m_mode == Mode::Loading);
    m_retry->setVisible(m_mode == Mode::Failure);
    // Empty labels are hidden so the layout's 10 px spacing leaves no gap for them.
    m_title->setVisible(!m_title->text().isEmpty());
    m_detail->setVisible(!m_detail->text().isEmpty());
    m_icon->setVisible(!m_iconSymbol.isEmpty());
    // The pixmap is rebuilt only when there is a symbol; it is drawn at 40 px and the screen's
    // pixel ratio, so it stays sharp on dense screens.
    if (!m_iconSymbol.isEmpty()) {
        const QColor color = m_mode == Mode::Failure ? ThemeColors::dangerText(dark) : ThemeColors::textSecondary(dark);
        m_icon->setPixmap(Icons::pixmap(m_iconSymbol, color, 40, devicePixelRatioF()));
    }
    // The tone is set on every call, danger in Failure and empty otherwise, so a later showEmpty
    // or showLoading replaces the failure's tone.
    Theme::setStyleProperty(m_title, "tone", m_mode == Mode::Failure ? QStringLiteral("danger") : QString());
}
