#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QStringList>

#include <functional>

// Console lines as a list model. Each line is cut to a readable length and classified once, when
// it arrives: appending a line costs that line only, whatever the console already holds. With the
// filter on, the model shows only the lines the classifier marked as matching.
class ConsoleModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Longest line kept, in characters; longer lines end in "…".
    static constexpr qsizetype MaxLineLength = 2000;

    struct LineClass
    {
        int tone = 0; // index into the tone colours
        bool matchesFilter = false;
    };
    using Classifier = std::function<LineClass(const QString& line)>;

    struct ToneColors
    {
        QColor foreground; // invalid: the view's text colour
        QColor background; // invalid: none
    };

    // A line as the model holds it: cut to MaxLineLength and classified.
    struct Line
    {
        QString text;
        LineClass kind;
    };

    explicit ConsoleModel(QObject* parent = nullptr);

    // Lines as the model holds them, made without touching any model: a large batch (the tail of
    // a long log) is made on a worker thread and handed to appendPrepared(). `classifier` must be
    // safe to call on that thread.
    static QList<Line> prepare(const QStringList& lines, const Classifier& classifier);
    const Classifier& classifier() const { return m_classifier; }

    // Replaces every line (a reset).
    void setLines(const QStringList& lines);
    void appendLine(const QString& line);
    // Appends several lines with one insertion (the new part of a log, say).
    void appendLines(const QStringList& lines);
    // Appends lines made by prepare() with this model's classifier: costs their insertion only.
    void appendPrepared(QList<Line> lines);
    // Drops the first `count` lines: the oldest ones of a log kept to a bounded size.
    void removeFirstLines(qsizetype count);
    // Drops the oldest lines until at most `characters` are held (see characterCount()); returns
    // how many went.
    qsizetype keepAtMost(qsizetype characters);
    // Characters of the lines held (as cut), one more per line for its break.
    qsizetype characterCount() const { return m_characters; }
    // Classifies every line again.
    void setClassifier(Classifier classifier);
    // Colours by tone (after a theme change, say); changes no row.
    void setToneColors(const QList<ToneColors>& colors);

    bool isFilterActive() const { return m_filterActive; }
    void setFilterActive(bool active);
    qsizetype lineCount() const { return m_lines.size(); }
    qsizetype matchingCount() const { return m_matching.size(); }
    // The longest line shown, which sets how far the view scrolls sideways.
    QString longestShownLine() const;

    // `line` cut to MaxLineLength characters.
    static QString readable(const QString& line);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void countsChanged();

private:
    static Line make(const QString& line, const Classifier& classifier);
    qsizetype lineIndex(int row) const;
    void rebuildMatching();
    void findLongest();

    QList<Line> m_lines;
    QList<qsizetype> m_matching; // indexes of the matching lines, in order
    qsizetype m_longest = -1;    // longest of all lines
    qsizetype m_longestMatching = -1;
    qsizetype m_characters = 0;
    bool m_filterActive = false;
    Classifier m_classifier;
    QList<ToneColors> m_toneColors;
};
