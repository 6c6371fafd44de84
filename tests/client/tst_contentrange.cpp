/*
 * Checks ContentRange::Parse on Content-Range header values. A value parses to first, last and
 * total bytes, with total -1 when it is "*". Any other value gives no range: bad units, a missing
 * space, signs, trailing text, numbers beyond 64 bits, a range that runs backwards or past the
 * total.
 */
#include <Services/Update/ContentRange.h>

#include <TestMain.h>

using Korvane::Client::Services::Update::ContentRange;

// A partial answer's Content-Range, as a server (or anything on the way) may write it.
class TestContentRange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parses_data()
    {
        // For invalid rows the three numbers are placeholders and are never compared.
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<qint64>("total");

        QTest::newRow("a range") << QByteArray("bytes 100-199/1000") << true << qint64(100) << qint64(199) << qint64(1000);
        // An unknown total "*" reads as -1.
        QTest::newRow("unknown total") << QByteArray("bytes 0-0/*") << true << qint64(0) << qint64(0) << qint64(-1);
        // Whitespace around the value, and a tab after the unit, are accepted.
        QTest::newRow("spaces around and a tab") << QByteArray("  bytes\t5-9/10 ") << true << qint64(5) << qint64(9)
                                                 << qint64(10);
        // The total may reach the largest qint64, so last may be at most one less.
        QTest::newRow("the largest numbers") << QByteArray("bytes 0-9223372036854775806/9223372036854775807") << true
                                             << qint64(0) << qint64(9223372036854775806) << qint64(9223372036854775807);
        // A number too large for 64 bits must not read as zero, which would pass for the start.
        QTest::newRow("first past 64 bits") << QByteArray("bytes 18446744073709551616-5/10") << false << qint64(0)
                                            << qint64(0) << qint64(0);
        QTest::newRow("total past 64 bits") << QByteArray("bytes 0-5/99999999999999999999") << false << qint64(0)
                                            << qint64(0) << qint64(0);
        QTest::newRow("backwards") << QByteArray("bytes 9-5/10") << false << qint64(0) << qint64(0) << qint64(0);
        // The last byte must lie below the total: 0-10 is eleven bytes of a ten-byte file.
        QTest::newRow("past the total") << QByteArray("bytes 0-10/10") << false << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("unsatisfied form") << QByteArray("bytes */10") << false << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("no unit") << QByteArray("0-5/10") << false << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("no space after the unit") << QByteArray("bytes0-5/10") << false << qint64(0) << qint64(0)
                                                 << qint64(0);
        QTest::newRow("another unit") << QByteArray("items 0-5/10") << false << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("negative") << QByteArray("bytes -1-5/10") << false << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("something after") << QByteArray("bytes 0-5/10x") << false << qint64(0) << qint64(0)
                                         << qint64(0);
        // After '/' only "*" on its own or digits are accepted, not a mix of the two.
        QTest::newRow("star and more") << QByteArray("bytes 0-5/*0") << false << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("cut short") << QByteArray("bytes 0-5/") << false << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("empty") << QByteArray() << false << qint64(0) << qint64(0) << qint64(0);
    }

    void parses()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, valid);
        const std::optional<ContentRange> range = ContentRange::Parse(header);
        QCOMPARE(range.has_value(), valid);
        // The fields are compared only when a range was expected.
        if (valid) {
            QTEST(range->first, "first");
            QTEST(range->last, "last");
            QTEST(range->total, "total");
        }
    }
};

KORVANE_TEST_MAIN(TestContentRange)
#include "tst_contentrange.moc"
