#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStringList>

#include <functional>

// Console lines as a list model. Lines are only ever appended between resets, so an update that
// extends the current lines inserts rows instead of resetting the view.
class ConsoleModel : public QAbstractListModel
{
    Q_OBJECT

public:
    struct LineColors
    {
        QColor foreground;
        QColor background; // invalid: none
    };
    using Colorizer = std::function<LineColors(const QString& line)>;

    explicit ConsoleModel(QObject* parent = nullptr);

    void setLines(const QStringList& lines);
    const QStringList& lines() const { return m_lines; }
    void setColorizer(Colorizer colorizer);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QStringList m_lines;
    Colorizer m_colorizer;
};

// A monospaced, selectable list of console lines that follows the newest line while the user
// has not scrolled away from the bottom.
class ConsoleView : public QListView
{
    Q_OBJECT

public:
    explicit ConsoleView(QWidget* parent = nullptr);

    ConsoleModel* consoleModel() const { return m_model; }
    void setLines(const QStringList& lines);

private:
    ConsoleModel* m_model = nullptr;
};
