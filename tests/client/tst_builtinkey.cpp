// A program configured with KORVANE_UPDATE_PUBLIC_KEY (this test compiles the code that reads it
// with a key of its own, made from a seed it knows): every update must then carry signatures,
// with no option given, and a key on the command line is one more key, not one in its place.
#include <Services/Update/HttpDownloadService.h>
#include <Services/Update/SignatureCheck.h>
#include <Services/Update/UpdateSource.h>

#include <FaultyHttpServer.h>
#include <TestMain.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

using namespace Qt::StringLiterals;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::Services::Update::BuiltInPublicKey;
using Korvane::Client::Services::Update::CreateUpdateDownload;
using Korvane::Client::Services::Update::SignatureCheck;
using Korvane::Testing::FaultyHttpServer;

namespace {
struct KeyPair
{
    QByteArray publicKey;
    QByteArray secretKey;
};

// The pair of 32 × `seed`; the built-in key is the one of 'k'.
KeyPair FromSeed(char seed)
{
    const QByteArray seedBytes(crypto_sign_SEEDBYTES, seed);
    KeyPair pair { QByteArray(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized),
        QByteArray(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized) };
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
        reinterpret_cast<unsigned char *>(pair.secretKey.data()),
        reinterpret_cast<const unsigned char *>(seedBytes.constData()));
    return pair;
}

QByteArray Sign(const QByteArray &bytes, const KeyPair &key)
{
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(
        &state, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long long>(bytes.size()));
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char *>(signature.data()), nullptr,
        reinterpret_cast<const unsigned char *>(key.secretKey.constData()));
    return signature;
}

// A feed for `server`'s file, both signatures by `key` (none without one).
QByteArray SignedFeed(const FaultyHttpServer &server, const QByteArray &payload, const KeyPair *key)
{
    const QString url = server.Url().toString();
    const QByteArray sha256 = QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
    QString feed = u"{\"version\": \"12.0.1\", \"url\": \"%1\", \"size\": %2, \"sha256\": \"%3\""_s.arg(url)
                       .arg(payload.size())
                       .arg(QString::fromLatin1(sha256));
    if (key) {
        const QByteArray canonical
            = "korvane-feed 1\n12.0.1\n" + url.toUtf8() + '\n' + QByteArray::number(payload.size()) + '\n' + sha256 + '\n';
        feed += u", \"signature\": \"%1\", \"feedSignature\": \"%2\""_s.arg(
            QString::fromLatin1(Sign(payload, *key).toBase64()), QString::fromLatin1(Sign(canonical, *key).toBase64()));
    }
    return (feed + u"}"_s).toUtf8();
}
} // namespace

class TestBuiltInKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void theKeyIsDecoded() { QCOMPARE(BuiltInPublicKey(), FromSeed('k').publicKey); }

    void keys_data()
    {
        QTest::addColumn<char>("signer"); // 0: unsigned
        QTest::addColumn<char>("commandLineKey"); // 0: none
        QTest::addColumn<QString>("message");

        const QString saved = u"Saved to "_s;
        QTest::newRow("unsigned, no option") << char(0) << char(0)
                                             << u"Download failed: the feed carries no signature, and one is required"_s;
        QTest::newRow("built-in key, no option") << 'k' << char(0) << saved;
        QTest::newRow("built-in key, another on the command line") << 'k' << 'c' << saved;
        QTest::newRow("the command line's key") << 'c' << 'c' << saved;
        QTest::newRow("a third key") << 'x' << 'c'
                                     << u"Download failed: the feed's signature of its version and file does not match"_s;
    }

    void keys()
    {
        QFETCH(char, signer);
        QFETCH(char, commandLineKey);
        QFETCH(QString, message);

        const QByteArray payload(64 * 1024, 'u');
        FaultyHttpServer server(payload);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString feed = root.filePath(u"feed.json"_s);
        const KeyPair signerKey = FromSeed(signer);
        QFile file(feed);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(SignedFeed(server, payload, signer ? &signerKey : nullptr));
        file.close();
        const QString output = root.filePath(u"out"_s);

        QString error;
        const auto download = CreateUpdateDownload(
            { feed, commandLineKey ? FromSeed(commandLineKey).publicKey : QByteArray(), output }, error);
        QVERIFY2(download, qPrintable(error));
        download->Start();
        QTRY_VERIFY_WITH_TIMEOUT(
            download->Status() == DownloadStatus::Failed || download->Status() == DownloadStatus::Completed, 30000);
        QVERIFY2(download->Message().startsWith(message), qPrintable(download->Message()));
        QCOMPARE(QFile::exists(output + u"/file.bin"_s), message == u"Saved to "_s);
    }
};

KORVANE_TEST_MAIN(TestBuiltInKey)
#include "tst_builtinkey.moc"
