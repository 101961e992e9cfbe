#pragma once

#include <QListView>

#include <functional>

class MotionCurve;
class RowMoveAnimator;

// A vertical list of painted rows over whatever lies behind it: no frame, no selection, no
// editing, smooth scrolling and no sideways scroll bar. Its delegate paints every row (see
// CardRowDelegate); the browsers' lists all start from it.
//
// With row moves enabled, a change made through animateChange() moves the rows to their new
// places along a curve instead of letting them jump (see RowMoveAnimator).
class RowListView : public QListView
{
    Q_OBJECT

public:
    explicit RowListView(QWidget* parent = nullptr);
    ~RowListView() override;

    // Rows are told apart by the text of `identityRole`; they move along `curve`.
    void enableRowMoves(int identityRole, const MotionCurve& curve);
    RowMoveAnimator* rowMoves() const { return m_moves; }
    // Runs `change` (which rebuilds the model); the rows then move from their old places to the
    // new ones. Without row moves the change simply happens.
    void animateChange(const QString& changedIdentity, const std::function<void()>& change);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RowMoveAnimator* m_moves = nullptr;
};
