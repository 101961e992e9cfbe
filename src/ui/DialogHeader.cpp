/*
 * Builds a dialog header as one horizontal row: an optional accent icon, then a column of a bold
 * title over a subtitle hidden until it has text, then the dismiss button. The dismiss button
 * stays last because addButton inserts before it. The first addBesideTitle moves the title into
 * its own line at the top of the column, and later calls reuse that line.
 */
#include "ui/DialogHeader.h"

#include "ui/Icons.h"
#include "ui/ThemeColors.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DialogHeader::DialogHeader(QDialog* dialog, const QString& iconSymbol, const QString& dismissText, qreal titleScale)
    : QFrame(dialog)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    if (!iconSymbol.isEmpty()) {
        auto* icon = new QLabel(this);
        // The icon is rendered once, at 28 pixels in the accent colour and at the dialog's pixel
        // ratio at construction time.
        icon->setPixmap(Icons::pixmap(iconSymbol, ThemeColors::accent(), 28, dialog->devicePixelRatioF()));
        m_row->addWidget(icon, 0, Qt::AlignTop);
    }
    m_titles = new QVBoxLayout();
    m_titles->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("dialogTitleLabel"));
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    font.setBold(true);
    // Scales the label's default size, so 10 pt × 1.2 gives 12 pt.
    font.setPointSizeF(font.pointSizeF() * titleScale);
    m_title->setFont(font);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("dialogSubtitleLabel"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setProperty("secondary", true);
    m_subtitle->hide();
    m_titles->addWidget(m_title);
    m_titles->addWidget(m_subtitle);
    m_row->addLayout(m_titles, 1);
    m_dismiss = new QPushButton(dismissText, this);
    m_dismiss->setObjectName(QStringLiteral("dismissButton"));
    m_dismiss->setProperty("secondary", true);
    // Not auto-default, so pressing Enter in the dialog does not land on this button and reject
    // the dialog.
    m_dismiss->setAutoDefault(false);
    connect(m_dismiss, &QPushButton::clicked, dialog, &QDialog::reject);
    m_row->addWidget(m_dismiss, 0, Qt::AlignTop);
}

void DialogHeader::setTexts(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    // An empty subtitle hides its label, so no blank line sits under the title.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void DialogHeader::setSubtitleIsPath()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Takes 90% of the subtitle's current size (10 pt → 9 pt); each further call shrinks it again.
    font.setPointSizeF(m_subtitle->font().pointSizeF() * 0.9);
    m_subtitle->setFont(font);
}

void DialogHeader::addBesideTitle(QWidget* widget, Side side, int spacing)
{
    if (!m_titleLine) {
        m_titleLine = new QHBoxLayout();
        // The title leaves the column and goes into the new line, which takes its place at index
        // 0, above the subtitle.
        m_titles->removeWidget(m_title);
        m_titleLine->addWidget(m_title, 0, Qt::AlignVCenter);
        m_titleLine->addStretch(1);
        m_titles->insertLayout(0, m_titleLine);
    }
    m_titleLine->setSpacing(spacing);
    // The line holds the title and then a stretch. An after-title widget goes just before the
    // stretch, so [title, stretch] becomes [title, badge, stretch]; each before-title widget goes
    // first, ahead of earlier ones. The spacing of the latest call applies to the whole line.
    const int at = side == Side::BeforeTitle ? 0 : m_titleLine->count() - 1;
    m_titleLine->insertWidget(at, widget, 0, Qt::AlignVCenter);
}

void DialogHeader::addButton(QPushButton* button)
{
    // Inserting at count() - 1 keeps the dismiss button as the row's last item.
    m_row->insertWidget(m_row->count() - 1, button, 0, Qt::AlignTop);
}
