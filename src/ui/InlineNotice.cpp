/*
 * Shows a framed notice of an icon beside wrapping, selectable text, hidden until it has something
 * to say. showNotice fills and shows it, while an empty text or a missing notice clears and hides
 * it. restyle redraws the icon on every show and on every theme change.
 */
#include "ui/InlineNotice.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

const QString DefaultIconSymbol = QStringLiteral("info.circle.fill");

} // namespace

InlineNotice::InlineNotice(QWidget* parent)
    : QFrame(parent)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
    , m_iconSymbol(DefaultIconSymbol)
{
    // Starts styled as an info notice until showNotice says otherwise.
    setProperty("notice", QStringLiteral("info"));
    m_text->setObjectName(QStringLiteral("inlineNoticeText"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(10);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    connect(&Theme::instance(), &Theme::changed, this, &InlineNotice::restyle);
    // Hidden until the first non-empty notice arrives.
    hide();
}

void InlineNotice::showNotice(const QString& text, bool error)
{
    if (text.isEmpty()) {
        clearNotice();
        return;
    }
    // Kept for restyle, which also runs again on theme changes.
    m_error = error;
    m_text->setText(text);
    Theme::setStyleProperty(this, "notice", error ? QStringLiteral("error") : QStringLiteral("info"));
    restyle();
    show();
}

void InlineNotice::showNotice(const std::optional<ScreenNotice>& notice)
{
    if (!notice) {
        clearNotice();
        return;
    }
    // An empty symbol in the notice means the default info symbol.
    m_iconSymbol = notice->iconSymbol.isEmpty() ? DefaultIconSymbol : notice->iconSymbol;
    showNotice(notice->text, notice->error);
}

void InlineNotice::clearNotice()
{
    // Only the text and visibility are cleared; the error flag and the symbol stay until the next
    // notice replaces them.
    m_text->clear();
    hide();
}

void InlineNotice::setIconSymbol(const QString& symbol)
{
    m_iconSymbol = symbol.isEmpty() ? DefaultIconSymbol : symbol;
    restyle();
}

QString InlineNotice::text() const
{
    return m_text->text();
}

void InlineNotice::restyle()
{
    const bool dark = Theme::isDark();
    const QString symbol = m_error ? QStringLiteral("exclamationmark.triangle.fill") : m_iconSymbol;
    // An error shows the warning triangle in the danger colour, whatever symbol is set; otherwise
    // the chosen symbol appears in the warning colour. Both are 16 pixels, at the widget's current
    // pixel ratio.
    m_icon->setPixmap(Icons::pixmap(symbol, m_error ? ThemeColors::dangerText(dark) : ThemeColors::warningText(dark),
                                    16, devicePixelRatioF()));
}
