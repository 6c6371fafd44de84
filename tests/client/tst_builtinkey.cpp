// A program configured with KORVANE_UPDATE_PUBLIC_KEY (this test compiles the code that reads it
// with a key of its own): every update must then carry a signature, with no option given.
#include <Services/Update/HttpDownloadService.h>
#include <Services/Update/SignatureCheck.h>
#include <Services/Update/UpdateSource.h>

#include <FaultyHttpServer.h>
#include <TestMain.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::Services::Update::BuiltInPublicKey;
using Korvane::Client::Services::Update::CreateUpdateDownload;
using Korvane::Client::Services::Update::SignatureCheck;
using Korvane::Testing::FaultyHttpServer;

class TestBuiltInKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theKeyIsDecoded() { QCOMPARE(BuiltInPublicKey(), QByteArray(SignatureCheck::PublicKeyBytes, 'k')); }

    void anUnsignedUpdateFailsWithoutAnyOption()
    {
        const QByteArray payload(64 * 1024, 'u');
        FaultyHttpServer server(payload);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString feed = root.filePath(u"feed.json"_s);
        QVERIFY(server.WriteFeed(feed));
        const QString output = root.filePath(u"out"_s);

        QString error;
        const auto download = CreateUpdateDownload({ feed, {}, output }, error);
        QVERIFY2(download, qPrintable(error));
        download->Start();
        QTRY_COMPARE_WITH_TIMEOUT(download->Status(), DownloadStatus::Failed, 30000);
        QCOMPARE(download->Message(),
            u"Download failed: the feed carries no signature, and one is required; the file was deleted"_s);
        QVERIFY(!QFile::exists(output + u"/file.bin"_s));
    }
};

KORVANE_TEST_MAIN(TestBuiltInKey)
#include "tst_builtinkey.moc"
