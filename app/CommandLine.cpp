/*
 * Turns the argument list into a CommandLine without printing or exiting, which is left to the
 * caller. Mistakes are settled first, then help, then version; what remains is a normal run, with
 * or without speaking.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>

namespace {

// The usual exit code of a command-line mistake.
constexpr int kExitUsage = 2;

const QString kUsage = QStringLiteral("Usage: zepatone [--help] [--version] [--speak]\n");

const QString kHelp = QStringLiteral(
    "A desktop clock that tells the time aloud.\n"
    "\n"
    "Started with no options it opens its window and works in the current\n"
    "folder: it reads zepa01.ini there and finds the voice folders there.\n"
    "\n"
    "Options:\n"
    "  --speak        ask the running clock to say the time; with none running,\n"
    "                 say it once from this folder's settings and voices\n"
    "  -h, --help     print this help and end\n"
    "  --version      print the version and end\n"
    "\n"
    "See zepatone(1), zepatone-start(1) and zepatone-voice(1).\n");

// Gives the message and then the usage line, for example "zepatone: unexpected argument 'x'" for a
// stray x.
CommandLine usageError(const QString& message)
{
    CommandLine result;
    result.run = false;
    result.exitCode = kExitUsage;
    result.error = QStringLiteral("zepatone: %1\n").arg(message) + kUsage;
    return result;
}

// Leaves exitCode at its default of 0, so an answer counts as success.
CommandLine answer(const QString& text)
{
    CommandLine result;
    result.run = false;
    result.output = text;
    return result;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Makes -help mean --help; by default Qt would read it as the separate letters h, e, l and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption speak(QStringLiteral("speak"));
    parser.addOptions({help, version, speak});

    // parse() only reports failure, whereas process() would end the program itself and need an
    // application object.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst()));
    // Tested before the version, so --help --version prints the help; --help with a stray argument
    // has already failed above.
    if (parser.isSet(help))
        return answer(kUsage + kHelp);
    if (parser.isSet(version))
        return answer(QStringLiteral("zepatone " ZEPA_VERSION "\n"));
    CommandLine result;
    result.speak = parser.isSet(speak);
    return result;
}
