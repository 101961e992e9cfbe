#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class NativeStorageService;
class QIODevice;

// What every velm command shares: long options (also written with one dash), -h/--help, no
// positional arguments, a help text that starts with the command's own usage line, and (for the
// commands that print the ledger) reading it first.
namespace CommandParser {

// Adds `options` and -h/--help to `parser`.
void prepare(QCommandLineParser& parser, const QList<QCommandLineOption>& options);

// Parses the arguments of `velm <command>` (without the program and command names): the usage
// error, or nothing. `helpAsked` tells whether -h/--help was given.
std::optional<QString> parse(QCommandLineParser& parser, const QString& command, const QStringList& arguments,
                             bool* helpAsked);

// The parser's option list under `usage` and `description`.
QString help(QCommandLineParser& parser, const QString& usage, const QString& description);

// Brings `ledger` up to date with its file; false, with the reason on `err`, when the file does
// not decode.
QCoro::Task<bool> readLedger(NativeStorageService& ledger, const QString& command, QIODevice& err);

} // namespace CommandParser
