// The real program in its machine mode (--feed … --no-window), as a script or CI runs it: what it
// prints and the exit code each outcome ends with.
#include <Services/DownloadReporter.h>

#include <FaultyHttpServer.h>
#include <TestMain.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using Korvane::Testing::FaultyHttpServer;
using Fault = FaultyHttpServer::Fault;
namespace ExitCode = Korvane::Client::Services::ExitCode;

Q_DECLARE_METATYPE(QList<FaultyHttpServer::Fault>)

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray output;
    QString error;
};

// Runs the program while this test's event loop serves its files; with `cancelWhen`, sends it
// SIGTERM once that holds.
Run Client(const QStringList &arguments, const std::function<bool()> &cancelWhen = {})
{
    QProcess process;
    process.start(QStringLiteral(KORVANE_CLIENT_EXECUTABLE), arguments);
    QByteArray error;
    bool cancelled = false;
    (void)QTest::qWaitFor(
        [&] {
            error += process.readAllStandardError();
            if (cancelWhen && !cancelled && cancelWhen()) {
                process.terminate();
                cancelled = true;
            }
            return process.state() == QProcess::NotRunning;
        },
        30'000);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    error += process.readAllStandardError();
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
        QString::fromLocal8Bit(error) };
}

} // namespace

class TestMachineMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<Fault>>("faults");
        QTest::addColumn<QString>("feedVersion");
        QTest::addColumn<bool>("cancel"); // once the file is asked for
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines"); // the starts of the lines on standard error
        QTest::addColumn<bool>("fetched");

        const QString downloading = u"korvane-client: downloading 12.0.1"_s;
        const QString completed = u"korvane-client: completed: "_s;
        const QList<Fault> none;
        QTest::newRow("completed") << QStringList() << none << QString() << false << ExitCode::Completed
                                   << QStringList { downloading, completed } << true;
        QTest::newRow("newer than the current version")
            << QStringList { u"--current-version"_s, u"12.0.0"_s } << none << QString() << false
            << ExitCode::Completed << QStringList { downloading, completed } << true;
        QTest::newRow("the current version")
            << QStringList { u"--current-version"_s, u"12.0.1"_s } << none << QString() << false
            << ExitCode::UpToDate
            << QStringList { u"korvane-client: up to date: the update's version 12.0.1 is not newer than 12.0.1"_s }
            << false;
        QTest::newRow("older than the current version")
            << QStringList { u"--current-version"_s, u"12.0.10"_s } << none << QString() << false
            << ExitCode::UpToDate << QStringList { u"korvane-client: up to date: "_s } << false;
        QTest::newRow("a feed version that is not one")
            << QStringList { u"--current-version"_s, u"1.0"_s } << none << u"not a version"_s << false
            << ExitCode::Failed
            << QStringList { u"korvane-client: failed: the update feed's version \"not a version\" is not a version"_s }
            << false;
        QTest::newRow("wrong bytes") << QStringList() << QList<Fault> { Fault::WrongBytes } << QString() << false
                                     << ExitCode::Failed << QStringList { downloading, u"korvane-client: failed: "_s }
                                     << true;
        QTest::newRow("cancelled") << QStringList() << QList<Fault> { Fault::Stall } << QString() << true
                                   << ExitCode::Cancelled
                                   << QStringList { downloading, u"korvane-client: cancelled"_s } << true;
    }

    void outcomes()
    {
        QFETCH(QStringList, options);
        QFETCH(QList<Fault>, faults);
        QFETCH(QString, feedVersion);
        QFETCH(bool, cancel);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QFETCH(bool, fetched);

        QTemporaryDir directory;
        FaultyHttpServer server(QByteArray(256 * 1024, 'k'));
        server.SetFaults(faults);
        const QString feed = directory.filePath(u"feed.json"_s);
        QVERIFY(server.WriteFeed(feed));
        if (!feedVersion.isEmpty()) {
            QFile file(feed);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray json = file.readAll().replace("12.0.1", feedVersion.toUtf8());
            QVERIFY(file.resize(0) && file.write(json) == json.size());
        }

        const Run run = Client(
            QStringList { u"--feed"_s, feed, u"--output"_s, directory.filePath(u"out"_s), u"--no-window"_s } + options,
            cancel ? std::function<bool()>([&] { return !server.Requests().isEmpty(); }) : std::function<bool()>());
        QCOMPARE(run.exitCode, exitCode);
        const QStringList printed = run.error.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(printed.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY2(printed[i].startsWith(lines[i]), qPrintable(run.error));
        }
        QVERIFY(run.output.isEmpty());
        QCOMPARE(!server.Requests().isEmpty(), fetched);
        if (exitCode == ExitCode::Completed) {
            QVERIFY2(printed.constLast().contains(directory.filePath(u"out/file.bin"_s)), qPrintable(run.error));
        }
    }

    void jsonLines()
    {
        QTemporaryDir directory;
        FaultyHttpServer server(QByteArray(256 * 1024, 'k'));
        const QString feed = directory.filePath(u"feed.json"_s);
        QVERIFY(server.WriteFeed(feed));
        const Run run = Client({ u"--feed"_s, feed, u"--output"_s, directory.path(), u"--no-window"_s,
            u"--progress=json"_s });
        QCOMPARE(run.exitCode, ExitCode::Completed);
        const QList<QByteArray> lines = run.output.split('\n');
        QVERIFY(lines.size() >= 3);
        QVERIFY(lines.constLast().isEmpty());
        QList<QJsonObject> objects;
        for (const QByteArray &line : lines.mid(0, lines.size() - 1)) {
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
            QVERIFY2(document.isObject(), line.constData());
            objects << document.object();
        }
        QCOMPARE(objects.constFirst().value(u"status"_s).toString(), u"Downloading"_s);
        QCOMPARE(objects.constLast().value(u"status"_s).toString(), u"Completed"_s);
        QCOMPARE(objects.constLast().value(u"bytesReceived"_s).toInteger(), 256 * 1024);
        QCOMPARE(objects.constLast().value(u"totalBytes"_s).toInteger(), 256 * 1024);
        QCOMPARE(objects.constLast().value(u"version"_s).toString(), u"12.0.1"_s);
    }

    void aFeedThatCannotBeReadFails()
    {
        QTemporaryDir directory;
        const QString missing = directory.filePath(u"missing.json"_s);
        const Run run = Client({ u"--feed"_s, missing, u"--no-window"_s });
        QCOMPARE(run.exitCode, ExitCode::Failed);
        QCOMPARE(run.error,
            u"korvane-client: failed: cannot read the update feed %1: No such file or directory\n"_s.arg(missing));
    }
};

KORVANE_TEST_MAIN(TestMachineMode)
#include "tst_machinemode.moc"
