/*
 * Shared helpers for velm's commands: a caller calls prepare on a fresh parser, then parse, then
 * reads the option values, or calls help for the --help text. readLedger loads the ledger before a
 * command prints from it.
 */
#include "cli/CommandParser.h"

#include "store/NativeStorageService.h"

#include <QIODevice>

namespace CommandParser {

namespace {

// One option object serves every parser, so isSet(helpOption) in parse matches the option that
// prepare added.
const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Show this help."));

} // namespace

void prepare(QCommandLineParser& parser, const QList<QCommandLineOption>& options)
{
    // So -preset is read as --preset, not as the letters p, r, e, s, e, t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);
    parser.addOption(helpOption);
}

std::optional<QString> parse(QCommandLineParser& parser, const QString& command, const QStringList& arguments,
                             bool* helpAsked)
{
    *helpAsked = false;
    // The parser treats its list's first element as the program name, so "velm <command>" goes
    // there and the arguments follow it.
    if (!parser.parse(QStringList{QStringLiteral("velm ") + command} + arguments))
        return parser.errorText();
    if (parser.isSet(helpOption)) {
        *helpAsked = true;
        return std::nullopt;
    }
    // Only the first extra argument is named; e.g. `velm status foo bar` gives "Unexpected
    // argument: foo".
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("Unexpected argument: ") + parser.positionalArguments().first();
    return std::nullopt;
}

QString help(QCommandLineParser& parser, const QString& usage, const QString& description)
{
    parser.setApplicationDescription(description);
    QString text = parser.helpText();
    // Qt's first line names the program's path; the command's own usage reads better.
    text.replace(0, text.indexOf(QLatin1Char('\n')), usage);
    return text;
}

QCoro::Task<bool> readLedger(NativeStorageService& ledger, const QString& command, QIODevice& err)
{
    co_await ledger.load();
    if (!ledger.isUndecodable())
        co_return true;
    err.write(
        QStringLiteral("velm %1: the ledger %2 could not be read.\n").arg(command, ledger.storageFile()).toUtf8());
    co_return false;
}

} // namespace CommandParser
