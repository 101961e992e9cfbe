#pragma once

#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;

// A row of mutually exclusive chips; exactly one segment is selected at a time.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    // Adds a segment and returns its button (named `objectName`, the test handle).
    QPushButton* addSegment(const QString& text, const QString& objectName);
    QPushButton* segment(int index) const;
    int currentIndex() const;
    // Selects without emitting `segmentClicked`.
    void setCurrentIndex(int index);
    // No segment looks chosen until the user picks one.
    void clearSelection();

signals:
    // The user clicked a segment.
    void segmentClicked(int index);

private:
    QButtonGroup* m_group = nullptr;
    QHBoxLayout* m_layout = nullptr;
};
