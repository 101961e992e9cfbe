/*
 * Builds the toast as a child frame of its host: an accent check mark and a text label, faded by
 * an opacity effect that one property animation drives. showMessage sets the text, sizes and
 * places the pill, then fades it in; dismiss fades it out. The animation's finished handler hides
 * the frame only when it ended at zero opacity. An event filter on the host re-places the pill
 * whenever the host is resized. Its look comes from the application style sheet through the frame
 * and mark properties.
 */
#include "ui/Toast.h"

#include "ui/Icons.h"
#include "ui/ThemeColors.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>

Toast::Toast(QWidget* host)
    : QFrame(host)
    , m_icon(new QLabel(this))
    , m_label(new QLabel(this))
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_fade(new QPropertyAnimation(m_opacity, "opacity", this))
{
    setObjectName(QStringLiteral("toast"));
    m_label->setObjectName(QStringLiteral("toastLabel"));
    m_label->setProperty("mark", QStringLiteral("toast"));
    // Clicks pass through the pill to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setProperty("frame", QStringLiteral("toast"));
    // Rendered once, at construction time: accent() is the same in both themes, so a theme change
    // does not need a new pixmap.
    m_icon->setPixmap(
        Icons::pixmap(QStringLiteral("checkmark.circle.fill"), ThemeColors::accent(), 16, devicePixelRatioF()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 16, 8);
    layout->setSpacing(8);
    layout->addWidget(m_icon);
    layout->addWidget(m_label);
    setGraphicsEffect(m_opacity);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    // The opacity test keeps a finished fade-in (ending at 1.0) from hiding the toast; only a
    // fade-out reaches 0.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_opacity->opacity() <= 0.0)
            hide();
    });
    // `host` is dereferenced here and must not be null.
    host->installEventFilter(this);
    hide();
}

QString Toast::message() const
{
    // Empty while hidden, including after a fade-out has hidden the frame.
    return isVisible() ? m_label->text() : QString();
}

void Toast::showMessage(const QString& message)
{
    m_label->setText(message);
    adjustSize();
    reposition();
    raise();
    show();
    m_fade->stop();
    m_fade->setDuration(300);
    // A partly faded toast fades in from its current opacity without a jump; an opaque one,
    // including a fresh effect at its default 1.0, restarts from 0.
    m_fade->setStartValue(m_opacity->opacity() < 1.0 ? m_opacity->opacity() : 0.0);
    m_fade->setEndValue(1.0);
    m_fade->start();
}

void Toast::dismiss()
{
    // Dismissing a hidden toast does nothing.
    if (!isVisible())
        return;
    m_fade->stop();
    m_fade->setDuration(250);
    // Starts from the current value, so a dismiss during a fade-in fades out from where it is.
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(0.0);
    m_fade->start();
}

bool Toast::eventFilter(QObject* watched, QEvent* event)
{
    // parent() is the host that the constructor filters.
    if (watched == parent() && event->type() == QEvent::Resize)
        reposition();
    return QFrame::eventFilter(watched, event);
}

void Toast::reposition()
{
    const QWidget* host = parentWidget();
    if (!host)
        return;
    // Width is capped at the host width minus 40 and height at 200: a host 300 wide with a
    // 320-wide hint gives 260, placed at x=(300-260)/2=20 and 24 pixels above the bottom edge.
    const QSize size = sizeHint().boundedTo(QSize(host->width() - 40, 200));
    resize(size);
    move((host->width() - size.width()) / 2, host->height() - size.height() - 24);
}
