// korvane-feed: makes and checks the update feeds Korvane Client downloads from.
//
//   korvane-feed keygen [--key FILE]
//   korvane-feed public-key [--key FILE]
//   korvane-feed sign [--key FILE] --version V --url URL [-o FEED] FILE
//   korvane-feed verify --public-key KEY FEED FILE
//
// The checks of `verify` are the client's own: its feed reader, its hash and its signature check.
#include "FeedSigning.h"

#include "Services/Update/Sha256.h"
#include "Services/Update/SignatureCheck.h"
#include "Services/Update/UpdateFeed.h"
#include "Services/Update/Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sodium.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Korvane::Feed;
namespace Update = Korvane::Client::Services::Update;

namespace {

// Exit statuses as the help text gives them: 0 done or valid, 1 failed or not valid, 2 a
// command-line mistake.
constexpr int Success = 0;
constexpr int Failure = 1;
constexpr int Usage = 2;
// Prefixes every message written to standard error.
const QString Program = u"korvane-feed"_s;
const QString DefaultKeyFile = u"korvane-feed.key"_s;
// A feed names one file in a few hundred bytes; a larger one is not a feed.
constexpr qint64 LargestFeed = 64 * 1024;
// Relative file URLs in a feed are resolved against the feed's own URL; any http(s) one will do
// to check the rest of it.
const QUrl SomeFeedUrl(u"https://feed.invalid/feed.json"_s);

// Printed as it stands with fputs, without the local 8-bit conversion Print applies.
const char *const Overview = R"(Usage: korvane-feed COMMAND [options] [arguments]
Makes and checks the update feeds Korvane Client downloads from (korvane-client --feed).

Commands:
  keygen [--key FILE]         Writes a new secret key to FILE (default korvane-feed.key,
                              mode 0600, never over an existing file) and prints its
                              public key, the base64 text korvane-client --public-key takes.
  public-key [--key FILE]     Prints the public key of a secret key file.
  sign [--key FILE] --version V --url URL [-o FEED] FILE
                              Writes the feed for FILE: its version, URL, size, SHA-256
                              and Ed25519ph signature (to standard output without -o).
  verify --public-key KEY FEED FILE
                              Checks that FILE is the one FEED names and that KEY signed it.

'korvane-feed COMMAND --help' describes a command's options. Exit status: 0 done or valid,
1 failed or not valid, 2 a mistake on the command line.
)";

void Print(FILE *stream, const QString &text)
{
    // Text is converted to the local 8-bit encoding before it is written.
    std::fputs(text.toLocal8Bit().constData(), stream);
}

int Fail(const QString &reason)
{
    // Prints "korvane-feed: reason" on standard error and yields status 1.
    Print(stderr, u"%1: %2\n"_s.arg(Program, reason));
    return Failure;
}

int Mistake(const QString &reason)
{
    // Both %1 are filled with the program name, so the hint reads "Try 'korvane-feed --help'.";
    // yields status 2.
    Print(stderr, u"%1: %2 Try '%1 --help'.\n"_s.arg(Program, reason));
    return Usage;
}

// Parses a command's own arguments; on help or a mistake, the exit code to stop with.
std::optional<int> ParseCommand(QCommandLineParser &parser, const QStringList &arguments, const QString &synopsis,
    const QString &description, qsizetype positionals)
{
    parser.setApplicationDescription(description);
    // The help option is added here, after the caller's own options, so every command gets -h and
    // --help.
    const QCommandLineOption help({ u"h"_s, u"help"_s }, u"Shows this help."_s);
    parser.addOption(help);
    // parse() reports unknown options and missing values as false without exiting, unlike
    // process(), so the exit code stays this program's.
    if (!parser.parse(arguments)) {
        return Mistake(parser.errorText());
    }
    if (parser.isSet(help)) {
        const QString text = parser.helpText();
        // Qt's help text starts with its own usage line; that line is swapped for the command's
        // synopsis and the rest, from the first newline, is kept.
        Print(stdout, u"Usage: %1 %2"_s.arg(Program, synopsis) + text.mid(text.indexOf(u'\n')));
        return Success;
    }
    // The first element of `arguments` is the command name, which the parser takes as the program
    // name, so only later words count; for "verify a" the count is 1 and the message reads "verify
    // takes 2 arguments."
    if (parser.positionalArguments().size() != positionals) {
        return Mistake(u"%1 takes %2 argument%3."_s.arg(arguments.value(0)).arg(positionals).arg(positionals == 1 ? u""_s : u"s"_s));
    }
    return std::nullopt;
}

QCommandLineOption KeyOption()
{
    // The default value makes parser.value give korvane-feed.key when --key is absent.
    return QCommandLineOption(u"key"_s, u"The secret key file (default: korvane-feed.key)."_s, u"file"_s, DefaultKeyFile);
}

int KeyGen(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption key = KeyOption();
    parser.addOption(key);
    if (const auto stop = ParseCommand(parser, arguments, u"keygen [--key FILE]"_s,
            u"Writes a new Ed25519 secret key and prints its public key (base64)."_s, 0)) {
        return *stop;
    }
    const KeyPair keys = KeyPair::Generate();
    QString error;
    // The key is written before anything is printed, so no public key is shown for a key that was
    // not stored.
    if (!WriteSecretKeyFile(parser.value(key), keys, error)) {
        return Fail(error);
    }
    Print(stdout, QString::fromLatin1(keys.publicKey.toBase64()) + u'\n');
    return Success;
}

int PublicKey(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption key = KeyOption();
    parser.addOption(key);
    if (const auto stop = ParseCommand(parser, arguments, u"public-key [--key FILE]"_s,
            u"Prints the public key (base64) of a secret key file."_s, 0)) {
        return *stop;
    }
    QString error;
    const std::optional<KeyPair> keys = ReadSecretKeyFile(parser.value(key), error);
    if (!keys) {
        return Fail(error);
    }
    Print(stdout, QString::fromLatin1(keys->publicKey.toBase64()) + u'\n');
    return Success;
}

int Sign(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption key = KeyOption();
    const QCommandLineOption version(u"version"_s, u"The update's version, such as 11.2.6 or 12.0.0-rc1."_s, u"version"_s);
    const QCommandLineOption url(u"url"_s,
        u"Where the file is downloaded from: an http or https URL, or a URL relative to the feed's."_s, u"url"_s);
    const QCommandLineOption output({ u"o"_s, u"output"_s }, u"Writes the feed to this file (replacing it)."_s, u"feed"_s);
    parser.addOptions({ key, version, url, output });
    parser.addPositionalArgument(u"file"_s, u"The update's file."_s);
    if (const auto stop = ParseCommand(parser, arguments, u"sign [--key FILE] --version V --url URL [-o FEED] FILE"_s,
            u"Writes the update feed for FILE, signed with the secret key."_s, 1)) {
        return *stop;
    }
    // QCommandLineParser does not enforce options, so the two required ones are checked here.
    if (!parser.isSet(version) || !parser.isSet(url)) {
        return Mistake(u"sign needs --version and --url."_s);
    }
    // The version is checked by the client's own rules before the key is read or the file hashed.
    if (!Update::Version::Parse(parser.value(version))) {
        return Mistake(u"--version takes a version: numbers separated by dots, such as 11.2.6 or 12.0.0-rc1."_s);
    }
    QString error;
    const std::optional<KeyPair> keys = ReadSecretKeyFile(parser.value(key), error);
    if (!keys) {
        return Fail(error);
    }
    const QString file = parser.positionalArguments().constFirst();
    // Passing the key pair makes DigestFile produce the signature along with the hash.
    const std::optional<FileDigest> digest = DigestFile(file, &*keys, error);
    if (!digest) {
        return Fail(error);
    }
    // FeedEntry is filled in field order: version, url, then the file's digest.
    const QByteArray feed = FeedJson({ parser.value(version), parser.value(url), *digest });
    // What the client would make of it: a URL it would refuse is refused here.
    if (!Update::UpdateFeed::Parse(feed, SomeFeedUrl, error)) {
        return Mistake(u"the feed would not be accepted: %1."_s.arg(error));
    }
    if (!parser.isSet(output)) {
        // Without -o the feed's bytes go to standard output unchanged.
        std::fwrite(feed.constData(), 1, size_t(feed.size()), stdout);
        return Success;
    }
    // With -o the feed replaces the named file through ReplaceFile's rename, so a reader sees the
    // old feed or the new one.
    if (!ReplaceFile(parser.value(output), feed, error)) {
        return Fail(error);
    }
    return Success;
}

// The feed's text, read from a regular file of a feed's size.
std::optional<QByteArray> ReadFeedFile(const QString &path, QString &error)
{
    QFile file(path);
    const QFileInfo info(path);
    // QFileInfo::isFile follows symbolic links, so a link to a regular file is accepted here.
    if (!info.isFile()) {
        error = info.exists() ? u"%1 is not a regular file"_s.arg(path) : u"cannot open %1: no such file"_s.arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = u"cannot open %1: %2"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    // Reading one byte more than LargestFeed tells a 65 536-byte file, which passes, from a larger
    // one, which returns 65 537 bytes and is refused.
    const QByteArray text = file.read(LargestFeed + 1);
    if (text.size() > LargestFeed) {
        error = u"%1 is larger than a feed can be"_s.arg(path);
        return std::nullopt;
    }
    return text;
}

int Verify(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption publicKey(
        u"public-key"_s, u"The publisher's public key (base64), as korvane-client --public-key takes it."_s, u"key"_s);
    parser.addOption(publicKey);
    parser.addPositionalArgument(u"feed"_s, u"The feed."_s);
    parser.addPositionalArgument(u"file"_s, u"The file it names."_s);
    if (const auto stop = ParseCommand(parser, arguments, u"verify --public-key KEY FEED FILE"_s,
            u"Checks that FILE has the size, SHA-256 and signature FEED gives, by the key's owner."_s, 2)) {
        return *stop;
    }
    // Decoding happens before the presence check; an absent option gives empty text, which fails
    // the size check below anyway.
    const auto key = QByteArray::fromBase64Encoding(
        parser.value(publicKey).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The key must decode to exactly SignatureCheck::PublicKeyBytes; anything else exits with
    // status 2.
    if (!parser.isSet(publicKey) || !key || key.decoded.size() != Update::SignatureCheck::PublicKeyBytes) {
        return Mistake(u"verify needs --public-key with the base64 form of a 32-byte Ed25519 public key."_s);
    }
    const QString feedPath = parser.positionalArguments().at(0);
    const QString filePath = parser.positionalArguments().at(1);
    QString error;
    const std::optional<QByteArray> text = ReadFeedFile(feedPath, error);
    if (!text) {
        return Fail(error);
    }
    // The same parser the client uses, so a feed the client would refuse fails here too.
    const std::optional<Update::UpdateFeed> feed = Update::UpdateFeed::Parse(*text, SomeFeedUrl, error);
    if (!feed) {
        return Fail(u"%1 is malformed: %2"_s.arg(feedPath, error));
    }
    // The version field is checked apart from the parse, by the same rules sign applies.
    if (!Update::Version::Parse(feed->version)) {
        return Fail(u"%1 is malformed: \"version\" is not a version"_s.arg(feedPath));
    }
    if (feed->signature.isEmpty()) {
        // Verification needs a signature; an unsigned feed fails rather than passing on size and
        // hash alone.
        return Fail(u"%1 carries no signature"_s.arg(feedPath));
    }
    const std::unique_ptr<Update::SignatureCheck> check = Update::SignatureCheck::Create(key.decoded, error);
    if (!check) {
        return Fail(error);
    }

    // The same open flags as the key reader's, with the type checked on the descriptor, so the
    // file checked is the file read.
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return Fail(u"%1 is not a regular file that can be read"_s.arg(filePath));
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor when it goes; only a failed open leaves
    // it to be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        return Fail(u"cannot read %1: %2"_s.arg(filePath, file.errorString()));
    }
    Update::Sha256 hash;
    qint64 size = 0;
    // Reading stops once the count passes the feed's size, so a far larger file is not read whole:
    // with a feed size of 10, one 1 MiB chunk ends the loop and the size check below fails.
    while (!file.atEnd() && size <= feed->size) {
        const QByteArray chunk = file.read(1024 * 1024);
        // An empty chunk before the end of the file can only be a read failure.
        if (chunk.isEmpty()) {
            return Fail(u"cannot read %1: %2"_s.arg(filePath, file.errorString()));
        }
        hash.AddData(chunk);
        // The hash and the signature check take the same bytes, so the file is read once.
        check->AddData(chunk);
        size += chunk.size();
    }
    // Size, then hash, then signature: each mismatch gets its own message, and the first one found
    // decides it.
    if (size != feed->size) {
        return Fail(u"%1 is not the file the feed names: its size is not %2 bytes"_s.arg(filePath).arg(feed->size));
    }
    if (hash.Result() != feed->sha256) {
        return Fail(u"%1 is not the file the feed names: its SHA-256 differs"_s.arg(filePath));
    }
    if (!check->Verify(feed->signature)) {
        return Fail(u"the signature in %1 is not by this key, or not for this file"_s.arg(feedPath));
    }
    Print(stdout, u"%1: version %2, %3 bytes, SHA-256 and signature valid\n"_s.arg(filePath, feed->version).arg(size));
    return Success;
}

} // namespace

int main(int argc, char **argv)
{
    // QCoreApplication supplies the arguments() list used below.
    QCoreApplication application(argc, argv);
    // libsodium must be initialised before any of its calls; a negative result means it could not
    // be.
    if (sodium_init() < 0) {
        return Fail(u"libsodium failed to initialise"_s);
    }
    const QStringList arguments = application.arguments();
    // value(1) is empty when no command was given, which leads to the "a command is needed"
    // message below.
    const QString command = arguments.value(1);
    // The command stays as the first element, where each command's parser takes it as the program
    // name.
    const QStringList rest = arguments.mid(1);
    if (command == u"keygen"_s) {
        return KeyGen(rest);
    }
    if (command == u"public-key"_s) {
        return PublicKey(rest);
    }
    if (command == u"sign"_s) {
        return Sign(rest);
    }
    if (command == u"verify"_s) {
        return Verify(rest);
    }
    // Help and the version are recognised only as the first argument.
    if (command == u"-h"_s || command == u"--help"_s) {
        std::fputs(Overview, stdout);
        return Success;
    }
    if (command == u"-v"_s || command == u"--version"_s) {
        Print(stdout, u"%1 %2\n"_s.arg(Program, QStringLiteral(KORVANE_FEED_VERSION)));
        return Success;
    }
    return Mistake(command.isEmpty() ? u"a command is needed: keygen, public-key, sign or verify."_s
                                     : u"'%1' is not a command."_s.arg(command));
}
