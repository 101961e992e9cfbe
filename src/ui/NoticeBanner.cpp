/*
 * Keeps a vertical stack of notice rows, each with an icon, a wrapped text and a Dismiss button,
 * and stays hidden while the stack is empty. showNotice adds a row unless its text is empty or
 * already shown. notices reads the texts back from the labels of rows that are still visible, so
 * that check and the public list rest on the same widgets. Dismissing a row takes it out of the
 * layout, hides it, deletes it later and hides the banner once no row is left.
 */
#include "ui/NoticeBanner.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NoticeBanner::NoticeBanner(QWidget* parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("noticeBanner"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The banner stays hidden until the first notice arrives.
    hide();
}

void NoticeBanner::showNotice(const QString& text, bool error)
{
    // Only rows still shown count as duplicates, so a text whose row was dismissed can be shown
    // again.
    if (text.isEmpty() || notices().contains(text))
        return;
    auto* row = new QFrame(this);
    row->setObjectName(QStringLiteral("noticeRow"));
    row->setProperty("notice", error ? QStringLiteral("error") : QStringLiteral("info"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(10);
    const bool dark = Theme::isDark();
    auto* icon = new QLabel(row);
    // Both kinds use the same triangle; only its colour differs: danger for errors, warning
    // otherwise.
    icon->setPixmap(Icons::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                  error ? ThemeColors::dangerText(dark) : ThemeColors::warningText(dark), 16,
                                  devicePixelRatioF()));
    auto* label = new QLabel(text, row);
    label->setObjectName(QStringLiteral("noticeLabel"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), row);
    dismiss->setObjectName(QStringLiteral("noticeDismissButton"));
    dismiss->setProperty("secondary", true);
    dismiss->setCursor(Qt::PointingHandCursor);
    // The member is called through this because the local button named dismiss hides it.
    connect(dismiss, &QPushButton::clicked, this, [this, row] { this->dismiss(row); });
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    layout->addWidget(dismiss, 0, Qt::AlignTop);
    m_rows->addWidget(row);
    show();
}

QStringList NoticeBanner::notices() const
{
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>(QStringLiteral("noticeLabel"))) {
        if (!label->parentWidget()->isHidden()) // a dismissed row waits for deletion
            texts.append(label->text());
    }
    return texts;
}

void NoticeBanner::dismiss(QWidget* row)
{
    m_rows->removeWidget(row);
    // The row is hidden at once because deleteLater waits for the event loop, and notices skips
    // hidden rows.
    row->hide();
    row->deleteLater();
    // The count is taken after removeWidget, so the last dismissal hides the whole banner.
    setVisible(m_rows->count() > 0);
}
