#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A plain-text table for a terminal: columns padded to their widest cell, two spaces apart,
// trailing blanks trimmed.
namespace TextTable {

QString format(const QStringList& header, const QList<QStringList>& rows);

} // namespace TextTable
