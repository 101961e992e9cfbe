#pragma once

#include <QAbstractItemView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QStyleOptionViewItem>

// Every text a delegate paints, in order: the painted row read back without pixels, so a test
// can say what a card shows ("—" for a missing priority) rather than how it looks.
namespace PaintedText {

class TextRecorder : public QPaintEngine
{
public:
    TextRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // Shapes are not read (the defaults of the two overloads call each other).
    using QPaintEngine::drawPolygon;
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    // The engine claims painter paths, so it must take them (the default only warns).
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts.append(item.text()); }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;
};

class TextCanvas : public QPaintDevice
{
public:
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return 2000;
        case PdmHeight: return 1000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 1;
        }
    }

private:
    mutable TextRecorder m_engine;
};

QStringList paintedTexts(QAbstractItemView* list, const QModelIndex& index)
{
    TextCanvas canvas;
    QPainter painter(&canvas);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = QRect(QPoint(0, 0), QSize(list->viewport()->width(), list->visualRect(index).height()));
    list->itemDelegateForIndex(index)->paint(&painter, option, index);
    painter.end();
    return canvas.texts();
}

} // namespace PaintedText
