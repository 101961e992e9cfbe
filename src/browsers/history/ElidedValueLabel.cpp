#include "browsers/history/ElidedValueLabel.h"

#include "ui/RowPainter.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>

#include <algorithm>

namespace {

// Values come from the ledger, which any tool may write: what is laid out and shown in a tool
// tip stays bounded; a copy takes the whole value.
constexpr qsizetype ShownValueLength = 200;
constexpr qsizetype ToolTipLength = 2000;
// The narrowest a value gets: a few characters and the ellipsis.
constexpr int MinimumCharacters = 4;

} // namespace

ElidedValueLabel::ElidedValueLabel(QWidget* parent)
    : QLabel(parent)
    , m_copy(new QAction(QStringLiteral("Copy"), this))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setFocusPolicy(Qt::StrongFocus);
    m_copy->setObjectName(QStringLiteral("copyValueAction"));
    m_copy->setShortcut(QKeySequence::Copy);
    m_copy->setShortcutContext(Qt::WidgetShortcut);
    connect(m_copy, &QAction::triggered, this, &ElidedValueLabel::copyValue);
    addAction(m_copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void ElidedValueLabel::setValue(const QString& value)
{
    m_value = value;
    m_line = RowPainter::singleLine(value, ShownValueLength);
    setToolTip(value.left(ToolTipLength));
    setAccessibleName(m_label.isEmpty() ? m_line : m_label + QStringLiteral(": ") + m_line);
    updateGeometry();
    elide();
}

void ElidedValueLabel::setLabel(const QString& label)
{
    m_label = label;
    m_copy->setText(QStringLiteral("Copy ") + label.toLower());
    setValue(m_value);
}

bool ElidedValueLabel::isElided() const
{
    return text() != m_line;
}

void ElidedValueLabel::copyValue() const
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_value);
}

QSize ElidedValueLabel::sizeHint() const
{
    const QSize base = QLabel::sizeHint();
    const int frame = width() - availableWidth();
    return {fontMetrics().horizontalAdvance(m_line) + frame + 1, base.height()};
}

QSize ElidedValueLabel::minimumSizeHint() const
{
    const int frame = width() - availableWidth();
    return {fontMetrics().averageCharWidth() * MinimumCharacters + fontMetrics().horizontalAdvance(QChar(0x2026)) +
                frame,
            QLabel::minimumSizeHint().height()};
}

void ElidedValueLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedValueLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

int ElidedValueLabel::availableWidth() const
{
    return contentsRect().width() - 2 * margin() - std::max(indent(), 0);
}

void ElidedValueLabel::elide()
{
    // Only the text changes here, never the size hint, so this cannot feed a layout loop.
    const QString shown = fontMetrics().elidedText(m_line, Qt::ElideRight, std::max(availableWidth(), 0));
    if (shown != text())
        setText(shown);
}
