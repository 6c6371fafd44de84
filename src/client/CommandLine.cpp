/*
 * Turns the process's arguments into a CommandLine::Result without needing an application object.
 * Parse registers the program's own options plus hidden entries for Qt's options, runs
 * QCommandLineParser, and answers help, version and usage mistakes with an exit code and text to
 * print. With --feed it also builds the update source and settles the current version and progress
 * format. Options that only make sense with --feed are refused without it. Callers act on exitCode
 * first; the other fields matter only when it is empty.
 */
#include "CommandLine.h"

#include "ClientVersion.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <array>

using namespace Qt::StringLiterals;

namespace Korvane::Client {

namespace {

// One entry of Qt's option table: its name without dashes, and whether it consumes the argument
// that follows it.
struct QtOption
{
    const char16_t *name;
    bool takesValue;
};

// The options QGuiApplication and its xcb platform plugin take out of the arguments (Qt 6.4),
// each also spelled with two dashes. They are Qt's to act on; the parser only has to know them
// so as not to call them unknown, and to know which of them swallow the next argument.
constexpr std::array QtOptions {
    QtOption { u"platform", true },
    QtOption { u"platformpluginpath", true },
    QtOption { u"platformtheme", true },
    QtOption { u"plugin", true },
    QtOption { u"qmljsdebugger", true },
    QtOption { u"qwindowgeometry", true },
    QtOption { u"qwindowicon", true },
    QtOption { u"qwindowtitle", true },
    QtOption { u"session", true },
    QtOption { u"style", true },
    QtOption { u"reverse", false },
    QtOption { u"testability", false },
    // xcb only
    QtOption { u"display", true },
    QtOption { u"geometry", true },
    QtOption { u"title", true },
    QtOption { u"icon", true },
    QtOption { u"name", true },
    QtOption { u"visual", true },
    QtOption { u"nograb", false },
    QtOption { u"dograb", false },
};

// The file name of the first argument, e.g. "/usr/bin/korvane-client" gives "korvane-client". An
// empty list, or a first argument whose file name is empty, falls back to "korvane-client"; every
// message Parse writes uses this name.
QString ProgramName(const QStringList &arguments)
{
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.constFirst()).fileName();
    return name.isEmpty() ? u"korvane-client"_s : name;
}

} // namespace

CommandLine::Result CommandLine::Parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's options are single-dash words (-platform, -reverse); ours read the same either way.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(u"Shows the progress of a software-update download.\n"
                                     "Qt's own options (-platform, -style, -reverse, -qwindowgeometry …) "
                                     "are accepted as well."_s);
    const QCommandLineOption help({ u"h"_s, u"help"_s }, u"Shows this help and exits."_s);
    const QCommandLineOption version({ u"v"_s, u"version"_s }, u"Shows the program's version and exits."_s);
    const QCommandLineOption feed(u"feed"_s,
        u"Downloads the update that the feed at <url> names (an http, https or file URL, or a local path) "
        "instead of the simulated one."_s,
        u"url"_s);
    const QCommandLineOption publicKey(u"public-key"_s,
        u"With --feed: the update must carry an Ed25519 signature by this public key (base64)."_s, u"key"_s);
    const QCommandLineOption output(u"output"_s,
        u"With --feed: where the finished file goes (default: the download directory)."_s, u"directory"_s);
    const QCommandLineOption currentVersion(u"current-version"_s,
        u"With --feed: the version installed now; an update is only worth having when its version is newer "
        "(numbers compared one by one, 11.2.10 after 11.2.9; 12.0-rc1 before 12.0)."_s,
        u"version"_s);
    const QCommandLineOption progress(u"progress"_s,
        u"With --feed: writes one JSON object a line on standard output at every tick and change of status "
        "(status, version, bytesReceived, totalBytes, bytesPerSecond, secondsLeft, percentage, message). "
        "<format> is json."_s,
        u"format"_s);
    const QCommandLineOption noWindow(u"no-window"_s,
        u"With --feed: checks, downloads and verifies the update without a window, then exits."_s);
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(feed);
    parser.addOption(publicKey);
    parser.addOption(output);
    parser.addOption(currentVersion);
    parser.addOption(progress);
    parser.addOption(noWindow);
    // Each Qt option is added hidden from the help, with a value name only when it takes a value,
    // so "-platform xcb" consumes "xcb" instead of leaving it as a positional argument, and
    // "-reverse" stays a plain flag.
    for (const QtOption &qtOption : QtOptions) {
        const QString name = QString::fromUtf16(qtOption.name);
        QCommandLineOption option(name, QString(), qtOption.takesValue ? u"value"_s : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // Shared by the positional argument's help entry and the hand-written usage line below, so the
    // two always agree.
    const QString synopsis = u"[directory]"_s;
    parser.addPositionalArgument(u"directory"_s,
        u"Windows: the directory to load the renderer's native libraries from, when it holds them."_s, synopsis);

    const QString program = ProgramName(arguments);
    Result result;
    // The parser skips the first argument as the program's path, whatever it is.
    if (!parser.parse(arguments.isEmpty() ? QStringList { program } : arguments)) {
        // Parsing fails on an unknown option or a value-taking option given no value; the parser's
        // own error text is framed with the program name and a pointer to --help, and the exit
        // code is 2.
        result.exitCode = UsageErrorExitCode;
        result.error = u"%1: %2 Try '%1 --help'.\n"_s.arg(program, parser.errorText());
        return result;
    }
    // Help is checked before version, so a command line asking for both prints the help.
    if (parser.isSet(help)) {
        result.exitCode = 0;
        // The parser's own usage line names the application object's program, or none before it exists.
        const QString text = parser.helpText();
        // The parser's first line is dropped (everything before the first newline) and replaced by
        // a usage line naming the program; the rest of the parser's text is kept and the exit
        // status table is appended.
        result.output = u"Usage: %1 [options] %2"_s.arg(program, synopsis) + text.mid(text.indexOf(u'\n'))
            + u"\nExit status with --feed:\n"
              "  0  the update is in place (downloaded now, or already there)\n"
              "  1  the feed, the download or a check of the file failed\n"
              "  2  the command line was not understood\n"
              "  3  up to date: the feed offers no newer version than --current-version\n"
              "  4  cancelled: the window was closed, or the download stopped, before it completed\n"
              "Without --feed the simulated download ends with 0.\n"_s;
        return result;
    }
    if (parser.isSet(version)) {
        result.exitCode = 0;
        result.output = u"%1 %2\n"_s.arg(program, QString::fromLatin1(ClientVersion));
        return result;
    }
    // Fills the shared result with exit code 2 and a message in the same form as a parse error,
    // then returns a copy of it, so each check below can end Parse in one statement.
    const auto usageError = [&](const QString &text) {
        result.exitCode = UsageErrorExitCode;
        result.error = u"%1: %2 Try '%1 --help'.\n"_s.arg(program, text);
        return result;
    };
    if (parser.isSet(feed)) {
        // The feed URL and the output directory (empty when --output is absent) go in now; the key
        // field stays empty unless --public-key passes the check below.
        Services::Update::UpdateSource source { parser.value(feed), {}, parser.value(output) };
        if (parser.isSet(publicKey)) {
            // With AbortOnBase64DecodingErrors, a character outside base64 makes the decode fail
            // instead of being skipped.
            const auto key = QByteArray::fromBase64Encoding(
                parser.value(publicKey).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            // Text that decodes but to the wrong length is refused too, e.g. 24 characters decode
            // to 18 bytes, not the 32 an Ed25519 key needs.
            if (!key || key.decoded.size() != 32) {
                return usageError(u"--public-key takes the base64 form of a 32-byte Ed25519 public key."_s);
            }
            source.publicKey = key.decoded;
        }
        // The built-in version is the default; it may be an empty optional, which the header
        // describes as the case where neither is given.
        result.currentVersion = Services::Update::BuiltInCurrentVersion();
        if (parser.isSet(currentVersion)) {
            result.currentVersion = Services::Update::Version::Parse(parser.value(currentVersion));
            // Version::Parse gives an empty optional for text it cannot read, which becomes a
            // usage error rather than a silent fallback to the built-in version.
            if (!result.currentVersion) {
                return usageError(
                    u"--current-version takes a version: numbers separated by dots, such as 11.2.6 or 12.0.0-rc1."_s);
            }
        }
        if (parser.isSet(progress)) {
            // The option always carries a value, and only "json" is accepted; "--progress=text",
            // for example, exits with 2.
            if (parser.value(progress) != u"json"_s) {
                return usageError(u"--progress takes json."_s);
            }
            result.jsonProgress = true;
        }
        // jsonProgress and noWindow are only ever set inside this branch, so both stay false
        // without --feed.
        result.noWindow = parser.isSet(noWindow);
        result.update = std::move(source);
    } else if (parser.isSet(publicKey) || parser.isSet(output) || parser.isSet(currentVersion)
        || parser.isSet(progress) || parser.isSet(noWindow)) {
        return usageError(u"--public-key, --output, --current-version, --progress and --no-window go with --feed."_s);
    }
    // Reached only when no early return happened; the positional arguments keep their command-line
    // order.
    result.positionalArguments = parser.positionalArguments();
    return result;
}

} // namespace Korvane::Client
