#pragma once

#include "model/DeploymentRecord.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <optional>

// The state of the deployment detail sheet: the record it shows (the sheet is open while it
// holds one), its meta grid and its log, made fit to show. A log may come from any tool that
// writes the ledger, so it is cut to a bounded number of lines before it reaches a widget.
class DeploymentDetailState : public QObject
{
    Q_OBJECT

public:
    // At most this many log lines are shown: the first and the last ones, with a line that says
    // how many were left out between them.
    static constexpr qsizetype MaxHeadLines = 1000;
    static constexpr qsizetype MaxTailLines = 4000;

    explicit DeploymentDetailState(QObject* parent = nullptr);

    bool isOpen() const { return m_record.has_value(); }
    const std::optional<DeploymentRecord>& record() const { return m_record; }
    void open(const DeploymentRecord& record);
    void close();

    // "Deployment #<id>"
    QString title() const;
    // "<project> • <ENV> Zone"
    QString subtitle() const;
    QString statusText() const;
    bool isSuccess() const;
    // The grid's label and value pairs, in order.
    QList<QPair<QString, QString>> metaItems() const;
    // The log's lines as shown, or none when the record has no log.
    const QStringList& logLines() const { return m_logLines; }
    bool hasLogs() const { return m_record && m_record->logs.has_value(); }
    static QString noLogsText() { return QStringLiteral("> No logs recorded for this deployment."); }

    // `logs` split into lines and bounded as described above.
    static QStringList boundedLines(const QString& logs);

signals:
    void changed();

private:
    std::optional<DeploymentRecord> m_record;
    QStringList m_logLines;
};
