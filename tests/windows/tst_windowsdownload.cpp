// A real download on Windows, in the program's own code: the feed and the file from a local nginx
// over http and over https (Qt's Schannel backend, trusting the test's certificate authority), the
// file hashed by CNG and its Ed25519ph signature checked by libsodium, which the check loads by
// its DLL's own name from beside the executable. with-nginx.sh starts the server and names it in
// KORVANE_NGINX_*.
#include <Services/IDownloadService.h>
#include <Services/Update/HttpDownloadService.h>
#include <Services/Update/Sha256.h>
#include <Services/Update/UpdateFeed.h>
#include <Services/Update/UpdateSource.h>

#include <TestMain.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <sodium.h>

using namespace Qt::StringLiterals;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::Services::Update::CreateUpdateDownload;
using Korvane::Client::Services::Update::Sha256;
using Korvane::Client::Services::Update::UpdateFeed;

namespace {
// Bytes from a seeded generator: the same size and seed always give the same bytes, and size 0
// gives an empty array.
QByteArray Payload(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &byte : bytes) {
        byte = char(generator.bounded(256));
    }
    return bytes;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the open succeeds and every byte is written; Truncate keeps no tail of an
    // older, longer file of that name.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString Environment(const char *name)
{
    return qEnvironmentVariable(name);
}
} // namespace

class TestWindowsDownload : public QObject
{
    Q_OBJECT

    QString m_www;
    QTemporaryDir m_out;
    int m_files = 0;

private Q_SLOTS:
    void initTestCase()
    {
        // The directory nginx serves; files written here are what the downloads fetch.
        m_www = Environment("KORVANE_NGINX_ROOT");
        QVERIFY2(!m_www.isEmpty(), "run through with-nginx.sh");
        QVERIFY(m_out.isValid());
        // sodium_init returns 0 the first time, 1 if already initialised and -1 on failure, so any
        // value from 0 up passes.
        QVERIFY(sodium_init() >= 0);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // addCaCertificates returns false when the path yields no certificate; setting it as the
        // default makes the download's https requests trust the test's authority.
        QVERIFY(configuration.addCaCertificates(Environment("KORVANE_TEST_CA")));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    // Pieces across CNG's block size and a hash used again after its result.
    void hashIsTheSystemsAndRight()
    {
        Sha256 hash;
        QVERIFY(hash.UsesSystemHash());
        // Pieces grow 1, 4, 13, 40, 121, and the last is cut to what remains. For size 65: 1 + 4 +
        // 13 + 40, then min(121, 7) = 7. Size 0 adds nothing.
        for (const qsizetype size : { 0, 1, 63, 64, 65, 1000003 }) {
            const QByteArray data = Payload(size, quint32(size));
            for (qsizetype at = 0, piece = 1; at < size; at += piece, piece = piece * 3 + 1) {
                hash.AddData(QByteArrayView(data).sliced(at, std::min(piece, size - at)));
            }
            // There is no Reset between sizes, so each result matches only that size's data, and
            // Result must leave the hash starting afresh.
            QCOMPARE(hash.Result(), QCryptographicHash::hash(data, QCryptographicHash::Sha256));
        }
        // Reset must drop the pending "forgotten", or the digest of "abc" below would not match.
        hash.AddData("forgotten");
        hash.Reset();
        hash.AddData("abc");
        QCOMPARE(hash.Result().toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }

    void signedUpdateDownloads_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("signatureMatches");
        QTest::newRow("http") << u"KORVANE_NGINX_HTTP"_s << true;
        QTest::newRow("https") << u"KORVANE_NGINX_HTTPS"_s << true;
        // The same https server, but both signatures are made by a key whose public half the
        // download is never given.
        QTest::newRow("https, another key's signature") << u"KORVANE_NGINX_HTTPS"_s << false;
    }

    void signedUpdateDownloads()
    {
        QFETCH(QString, server);
        QFETCH(bool, signatureMatches);
        // The count of rows run gives each row its own file names, seed and output directory.
        const int n = ++m_files;
        const QByteArray payload = Payload(3 * 1024 * 1024 + 17, quint32(n));
        const QString name = u"update-%1.bin"_s.arg(n);
        QVERIFY(WriteFile(m_www + u'/' + name, payload));

        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(publicKey, secretKey);
        // The second key pair overwrites secretKey, so signing uses the new secret key while
        // publicKey, passed to the download, stays the first one.
        if (!signatureMatches) {
            unsigned char otherPublicKey[crypto_sign_PUBLICKEYBYTES];
            crypto_sign_keypair(otherPublicKey, secretKey);
        }
        // Ed25519ph, as the publisher's tool signs: the file, and what the feed says about it.
        const auto sign = [&secretKey](const QByteArray &bytes) {
            crypto_sign_state state;
            crypto_sign_init(&state);
            crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(bytes.constData()),
                static_cast<unsigned long long>(bytes.size()));
            QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
            crypto_sign_final_create(&state, reinterpret_cast<unsigned char *>(signature.data()), nullptr, secretKey);
            return QString::fromLatin1(signature.toBase64());
        };
        // It mirrors the feed's fields so that CanonicalForm yields the bytes the feedSignature
        // covers.
        UpdateFeed described;
        described.version = u"12.0.1"_s;
        described.urlText = name;
        described.size = payload.size();
        described.sha256 = QCryptographicHash::hash(payload, QCryptographicHash::Sha256);

        const QByteArray feed = u"{ \"version\": \"12.0.1\", \"url\": \"%1\", \"size\": %2, \"sha256\": \"%3\", "
                                "\"signature\": \"%4\", \"feedSignature\": \"%5\" }"_s
                                    .arg(name, QString::number(payload.size()), QString::fromLatin1(described.sha256.toHex()),
                                        sign(payload), sign(described.CanonicalForm()))
                                    .toUtf8();
        const QString feedName = u"feed-%1.json"_s.arg(n);
        QVERIFY(WriteFile(m_www + u'/' + feedName, feed));

        const QString output = m_out.filePath(QString::number(n));
        QString error;
        // The request pairs the feed's URL, taken from the environment variable the row names,
        // with the raw public key and the output directory; on a null result, error holds the
        // reason.
        const auto download = CreateUpdateDownload(
            { Environment(server.toLatin1().constData()) + u'/' + feedName,
                QByteArray(reinterpret_cast<const char *>(publicKey), crypto_sign_PUBLICKEYBYTES), output },
            error);
        QVERIFY2(download, qPrintable(error));
        download->Start();
        // Polls for up to 60 s until the download reaches either end state.
        QTRY_VERIFY_WITH_TIMEOUT(
            download->Status() == DownloadStatus::Completed || download->Status() == DownloadStatus::Failed, 60000);
        if (signatureMatches) {
            QVERIFY2(download->Status() == DownloadStatus::Completed, qPrintable(download->Message()));
            // The downloaded file is expected under the output directory with its name from the
            // feed.
            QFile file(output + u'/' + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll() == payload);
        } else {
            QCOMPARE(download->Status(), DownloadStatus::Failed);
            QVERIFY2(download->Message().contains(u"signature"_s), qPrintable(download->Message()));
            // A rejected signature must leave no file in the output directory.
            QVERIFY(QDir(output).entryList(QDir::Files).isEmpty());
        }
    }
};

KORVANE_TEST_MAIN(TestWindowsDownload)
#include "tst_windowsdownload.moc"
