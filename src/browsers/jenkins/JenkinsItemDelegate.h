#pragma once

#include "ui/CardRowDelegate.h"

// Paints the rows of the Jenkins list. A folder: the blue folder icon, its name with a "FOLDER"
// badge, its path, and "Open". A job: its weather, its name with a status badge, its path, the
// last success and its duration, and "Build", the console button and "Deploy". Actions: "open"
// (Return), "build" (Return), "console" (C), "deploy" (Ctrl+D).
class JenkinsItemDelegate : public CardRowDelegate
{
    Q_OBJECT

public:
    static const QString OpenAction;
    static const QString BuildAction;
    static const QString ConsoleAction;
    static const QString DeployAction;
    static const QKeySequence ConsoleKey;

    explicit JenkinsItemDelegate(QAbstractItemView* view);

    // "☀️" for "sunny", "⛈️" for anything else.
    static QString weatherGlyph(const QString& weather);

    QList<Action> actions(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Geometry
    {
        QRect card;
        QRect icon;
        QRect text;    // name line and path line
        QRect summary; // "Success #N" and "took Ns"
        QRect open;
        QRect build;
        QRect console;
        QRect deploy;
    };
    Geometry geometry(const QStyleOptionViewItem& option, bool isFolder) const;
};
