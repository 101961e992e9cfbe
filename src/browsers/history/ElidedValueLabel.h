#pragma once

#include <QLabel>

class QAction;

// A value of the deployment detail sheet on one line: elided with "…" where its cell ends (a
// 40-character commit hash does not fit a cell of the grid), the whole value in its tool tip,
// and copied whole by "Copy" in its context menu or Ctrl+C while it has the focus (Tab reaches
// it).
class ElidedValueLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedValueLabel(QWidget* parent = nullptr);

    void setValue(const QString& value);
    // What the value is ("Commit hash"): it names the value and its "Copy" for assistive
    // technology.
    void setLabel(const QString& label);
    const QString& value() const { return m_value; }
    // Whether the value is cut where it is shown.
    bool isElided() const;

    QAction* copyAction() const { return m_copy; }
    // Puts the whole value on the clipboard.
    void copyValue() const;

    // As wide as the whole value would be, and able to shrink to a few characters.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    int availableWidth() const;

    QString m_value;
    // The value as one line of bounded length, before it is elided to the width.
    QString m_line;
    QString m_label;
    QAction* m_copy = nullptr;
};
