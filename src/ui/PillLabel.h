#pragma once

#include "ui/RowPainter.h"

#include <QWidget>

// A painted badge among widgets (a dialog's header, say): the same rounded label, icon and
// colours RowPainter draws inside painted rows.
class PillLabel : public QWidget
{
    Q_OBJECT

public:
    explicit PillLabel(QWidget* parent = nullptr);

    // Outside text is made one bounded line.
    void setPill(const QString& text, const RowPainter::PillStyle& style, const QFont& font);
    QString text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    RowPainter::PillStyle m_style;
    QFont m_font;
};
