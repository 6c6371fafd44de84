// The publisher's tool, korvane-feed, run as a publisher runs it, and its feeds read by the client
// as a user's client reads them: keygen, sign, then a download that must complete with the public
// key and fail with any other key or for any other file.
#include <Services/Update/HttpDownloadService.h>
#include <Services/Update/UpdateSource.h>

#include <FaultyHttpServer.h>
#include <ProcessRun.h>
#include <TestMain.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::Services::Update::CreateUpdateDownload;
using Korvane::Client::Services::Update::UpdateSource;
using Korvane::Testing::FaultyHttpServer;

namespace {

using Run = Korvane::Testing::ProcessRun;

// Runs the built korvane-feed executable with the test's own environment and `directory` as its
// working directory, so relative key, file and feed names in `arguments` resolve there; the tests
// read the returned run's exitCode, output and error.
Run Tool(const QStringList &arguments, const QString &directory)
{
    return Korvane::Testing::RunProcess(
        QStringLiteral(KORVANE_FEED_EXECUTABLE), arguments, QProcessEnvironment::systemEnvironment(), directory);
}

// Fills the array from a generator seeded with `seed`, so a seed always gives the same bytes;
// seeds 7 and 8 make the signed update and the other file that must not match it.
QByteArray Payload(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// True only when the file opens and every byte is written; Truncate replaces earlier content, and
// an empty array still leaves an empty file, which is how empty.bin is made.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An unopenable file reads as an empty array, so a comparison with the expected bytes fails
// instead of stopping the test.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A key pair made by the tool in `directory`: the secret key file's name and the public key.
std::pair<QString, QString> KeyGen(const QString &directory, const QString &name)
{
    // The key file is created in `directory` under `name`, and the tool prints the public key on
    // standard output.
    const Run run = Tool({ u"keygen"_s, u"--key"_s, name }, directory);
    // A failed keygen only warns; the callers' later comparisons on the returned key are what fail
    // the test.
    if (run.exitCode != 0) {
        qWarning("keygen failed: %s", qPrintable(run.error));
    }
    // Trimming drops the printed newline, so the text compares equal to public-key's trimmed
    // output and can be handed to --public-key as it is.
    return { name, run.output.trimmed() };
}

// Downloads what `feed` names with `publicKey`; the status it ends in.
DownloadStatus Download(const QString &feed, const QString &publicKey, const QString &output)
{
    QString error;
    // The client is given the feed's path, the raw 32 key bytes decoded from the base64 text, and
    // the directory to download into; a null result means it could not even begin, with `error`
    // saying why.
    const auto download
        = CreateUpdateDownload(UpdateSource { feed, QByteArray::fromBase64(publicKey.toLatin1()), output }, error);
    if (!download) {
        qWarning("%s", qPrintable(error));
        // NotStarted keeps a download that could not be set up apart from one that ran and failed.
        return DownloadStatus::NotStarted;
    }
    download->Start();
    (void)QTest::qWaitFor(
        [&] { return download->Status() == DownloadStatus::Completed || download->Status() == DownloadStatus::Failed; },
        30'000);
    // Whatever the wait returned, the status tells the caller how it ended; after the 30 s limit
    // it is simply the last status reached.
    return download->Status();
}

} // namespace

class TestFeedTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Keys from keygen and the signing test live in m_root, so the whole class needs it.
    void initTestCase() { QVERIFY(m_root.isValid()); }

    void keygenWritesAPrivateKeyAndPrintsThePublicOne()
    {
        const auto [secret, publicKey] = KeyGen(m_root.path(), u"publisher.key"_s);
        const QString path = m_root.filePath(secret);
        struct stat info {};
        // lstat looks at the path itself, not a link's target, and masking with 07777 keeps only
        // the permission bits: 0600 is read and write for the owner alone.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, 0600u);
        // The text --public-key takes: 32 bytes in base64.
        QCOMPARE(QByteArray::fromBase64(publicKey.toLatin1()).size(), 32);
        // public-key derives the same public key again from the secret file that keygen wrote.
        QCOMPARE(Tool({ u"public-key"_s, u"--key"_s, secret }, m_root.path()).output.trimmed(), publicKey);
        // Another run makes another key.
        QVERIFY(KeyGen(m_root.path(), u"other.key"_s).second != publicKey);
    }

    // A key file is never written over or through a link, and a key others may read is refused.
    void keyFilesAreTheirOwnersOnly()
    {
        QTemporaryDir directory;
        const QString existing = directory.filePath(u"existing.key"_s);
        QVERIFY(WriteFile(existing, "precious\n"));
        const QString target = directory.filePath(u"target"_s);
        // The link's target does not exist, so a write through the link would create `target`; the
        // check after the loop finds it absent.
        QVERIFY(QFile::link(target, directory.filePath(u"dangling.key"_s)));

        for (const QString &name : { u"existing.key"_s, u"dangling.key"_s }) {
            const Run run = Tool({ u"keygen"_s, u"--key"_s, name }, directory.path());
            QCOMPARE(run.exitCode, 1);
            // A refusal is exit code 1, a single line on standard error starting with the tool's
            // name, and nothing on standard output.
            QVERIFY2(run.error.startsWith(u"korvane-feed: "_s) && run.error.count(u'\n') == 1, qPrintable(run.error));
            QVERIFY(run.output.isEmpty());
        }
        QCOMPARE(ReadFile(existing), QByteArray("precious\n"));
        QVERIFY(!QFileInfo::exists(target));

        // Without --key, keygen writes korvane-feed.key in the working directory, which is the
        // file the next lines loosen.
        QVERIFY(Tool({ u"keygen"_s }, directory.path()).exitCode == 0);
        const QString key = directory.filePath(u"korvane-feed.key"_s);
        // Adding ReadGroup lets the group read the key; public-key must then refuse and tell the
        // user to chmod 600.
        QVERIFY(QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const Run shared = Tool({ u"public-key"_s }, directory.path());
        QCOMPARE(shared.exitCode, 1);
        QVERIFY2(shared.error.contains(u"chmod 600"_s), qPrintable(shared.error));
    }

    void signedFeedsAreAcceptedOnlyWithTheirKeyAndFile_data()
    {
        QTest::addColumn<QString>("signingKey");
        QTest::addColumn<QString>("verifyingKey");
        QTest::addColumn<bool>("otherFile");
        QTest::addColumn<DownloadStatus>("status");
        QTest::addColumn<QString>("verifyError");

        // "a" and "b" name key pairs kept in m_keys; otherFile signs other.bin while verify and
        // the server still use update.bin's bytes.
        QTest::newRow("its key and file") << u"a"_s << u"a"_s << false << DownloadStatus::Completed << QString();
        QTest::newRow("another key") << u"b"_s << u"a"_s << false << DownloadStatus::Failed
                                     << u"is not by this key"_s;
        QTest::newRow("another file") << u"a"_s << u"a"_s << true << DownloadStatus::Failed
                                      << u"is not the file the feed names"_s;
    }

    void signedFeedsAreAcceptedOnlyWithTheirKeyAndFile()
    {
        QFETCH(QString, signingKey);
        QFETCH(QString, verifyingKey);
        QFETCH(bool, otherFile);
        QFETCH(DownloadStatus, status);
        QFETCH(QString, verifyError);

        // Data rows share this object, so the two key pairs are made on the first row and reused
        // by the later ones.
        if (m_keys.isEmpty()) {
            m_keys.insert(u"a"_s, KeyGen(m_root.path(), u"a.key"_s));
            m_keys.insert(u"b"_s, KeyGen(m_root.path(), u"b.key"_s));
        }
        QTemporaryDir directory;
        const QByteArray payload = Payload(300 * 1024 + 3, 7);
        QVERIFY(WriteFile(directory.filePath(u"update.bin"_s), payload));
        QVERIFY(WriteFile(directory.filePath(u"other.bin"_s), Payload(300 * 1024 + 3, 8)));
        // The server is given update.bin's bytes whichever file was signed, so in the "another
        // file" row the feed's digest names other.bin while update.bin's bytes arrive.
        FaultyHttpServer server(payload);

        const QString signedFile = directory.filePath(otherFile ? u"other.bin"_s : u"update.bin"_s);
        const QString feed = directory.filePath(u"feed.json"_s);
        // The secret key is passed as a path under m_root, since the keys are not in this row's
        // directory; the feed's URL points at the local server.
        const Run sign = Tool({ u"sign"_s, u"--key"_s, m_root.filePath(m_keys[signingKey].first), signedFile,
                                  u"--version"_s, u"12.0.1"_s, u"--url"_s, server.Url().toString(), u"-o"_s, feed },
            m_root.path());
        // Signing succeeds silently in every row; the wrong key or file only shows when the feed
        // is checked.
        QVERIFY2(sign.exitCode == 0, qPrintable(sign.error));
        QVERIFY(sign.output.isEmpty());

        // The tool's check and the client's download agree.
        const Run verify = Tool({ u"verify"_s, u"--public-key"_s, m_keys[verifyingKey].second, feed,
                                    directory.filePath(u"update.bin"_s) },
            m_root.path());
        // An empty verifyError means verify must pass with 0; any other row expects 1. Contains of
        // an empty string is always true, so the next check passes in the passing row.
        QCOMPARE(verify.exitCode, verifyError.isEmpty() ? 0 : 1);
        QVERIFY2(verify.error.contains(verifyError), qPrintable(verify.error));

        const QString output = directory.filePath(u"out"_s);
        QCOMPARE(Download(feed, m_keys[verifyingKey].second, output), status);
        if (status == DownloadStatus::Completed) {
            // A completed download leaves the served bytes as file.bin inside the output
            // directory.
            QCOMPARE(ReadFile(output + u"/file.bin"_s), payload);
        }
    }

    // What sign refuses, before it writes anything.
    void signRefuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");

        // In this list, index 2 is the key file, 4 the version, 6 the URL and 7 the file to sign;
        // each row changes one of them.
        const QStringList good { u"sign"_s, u"--key"_s, u"a.key"_s, u"--version"_s, u"1.0"_s, u"--url"_s,
            u"https://example.org/u.bin"_s, u"u.bin"_s, u"-o"_s, u"feed.json"_s };
        // Copies the good list with one index replaced, so each row differs from a valid call in
        // one argument only.
        const auto with = [&](int at, const QString &value) {
            QStringList arguments = good;
            arguments[at] = value;
            return arguments;
        };
        // Exit code 2 marks a malformed command line, 1 a key or file that cannot be used.
        QTest::newRow("not a version") << with(4, u"not a version"_s) << 2 << u"--version takes a version"_s;
        QTest::newRow("an ftp URL") << with(6, u"ftp://example.org/u.bin"_s) << 2 << u"\"url\""_s;
        QTest::newRow("no such key") << with(2, u"missing.key"_s) << 1 << u"cannot open missing.key"_s;
        QTest::newRow("a file that holds no key") << with(2, u"garbage.key"_s) << 1
                                                  << u"garbage.key is not a korvane-feed secret key"_s;
        QTest::newRow("an empty file") << with(7, u"empty.bin"_s) << 1 << u"empty.bin is empty"_s;
        QTest::newRow("a directory") << with(7, u"."_s) << 1 << u". is not a regular file"_s;
        // mid(0, 5) + mid(7) drops "--url" and its value at indexes 5 and 6.
        QTest::newRow("no URL") << good.mid(0, 5) + good.mid(7) << 2 << u"sign needs --version and --url"_s;
        QTest::newRow("two files") << good + QStringList { u"v.bin"_s } << 2 << u"sign takes 1 argument"_s;
        QTest::newRow("an unknown command") << QStringList { u"publish"_s } << 2 << u"'publish' is not a command"_s;
    }

    void signRefuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);

        QTemporaryDir directory;
        QVERIFY(WriteFile(directory.filePath(u"u.bin"_s), "update"));
        QVERIFY(WriteFile(directory.filePath(u"empty.bin"_s), {}));
        // garbage.key is set to 0600 below, so its refusal comes from its content, not from the
        // permission check that keyFilesAreTheirOwnersOnly shows.
        QVERIFY(WriteFile(directory.filePath(u"garbage.key"_s), "not base64 at all\n"));
        QVERIFY(QFile::setPermissions(directory.filePath(u"garbage.key"_s), QFile::ReadOwner | QFile::WriteOwner));
        // A real a.key lets rows that change some other argument get past reading the key.
        QVERIFY(Tool({ u"keygen"_s, u"--key"_s, u"a.key"_s }, directory.path()).exitCode == 0);
        const Run run = Tool(arguments, directory.path());
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.error.contains(error) && run.error.count(u'\n') == 1, qPrintable(run.error));
        // Each refusal happens before anything is written, so feed.json never appears.
        QVERIFY(!QFileInfo::exists(directory.filePath(u"feed.json"_s)));
    }

    // The feed replaces an old one, and a link at its name, without writing through the link.
    void signReplacesTheFeedNotALinksTarget()
    {
        QTemporaryDir directory;
        QVERIFY(WriteFile(directory.filePath(u"u.bin"_s), "update"));
        QVERIFY(WriteFile(directory.filePath(u"elsewhere"_s), "kept"));
        // feed.json starts as a link to a file that must keep its content.
        QVERIFY(QFile::link(directory.filePath(u"elsewhere"_s), directory.filePath(u"feed.json"_s)));
        const auto [key, publicKey] = KeyGen(directory.path(), u"a.key"_s);
        // A prerelease version and a relative URL are both accepted here.
        const Run run = Tool({ u"sign"_s, u"--key"_s, key, u"--version"_s, u"2.0-rc1"_s, u"--url"_s, u"u.bin"_s,
                                 u"u.bin"_s, u"-o"_s, u"feed.json"_s },
            directory.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.error));
        QCOMPARE(ReadFile(directory.filePath(u"elsewhere"_s)), QByteArray("kept"));
        QVERIFY(!QFileInfo(directory.filePath(u"feed.json"_s)).isSymLink());
        // The feed, unlike a secret key, is left readable by others.
        QCOMPARE(QFileInfo(directory.filePath(u"feed.json"_s)).permissions() & QFile::ReadOther, QFile::ReadOther);
        QCOMPARE(Tool({ u"verify"_s, u"--public-key"_s, publicKey, u"feed.json"_s, u"u.bin"_s }, directory.path()).exitCode,
            0);
        // No temporary file is left beside it.
        QCOMPARE(QDir(directory.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
            QStringList({ u"a.key"_s, u"elsewhere"_s, u"feed.json"_s, u"u.bin"_s }));
    }

private:
    // Lives for the whole class, so the key pairs made in one test function or row stay usable by
    // later ones.
    QTemporaryDir m_root;
    // Maps a row's key name to its secret key file, relative to m_root, and its base64 public key.
    QHash<QString, std::pair<QString, QString>> m_keys;
};

KORVANE_TEST_MAIN(TestFeedTool)
#include "tst_feedtool.moc"
