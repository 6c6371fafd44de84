#include <Kit/CompositeFormat.h>

#include <TestMain.h>

using namespace Qt::StringLiterals;

class TestCompositeFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");

        const QString speed = u"Speed：{0:F2} MB/s"_s;
        QTest::newRow("fixed two decimals") << speed << QVariantList{2.5} << u"C"_s << u"Speed：2.50 MB/s"_s;
        QTest::newRow("decimal comma") << speed << QVariantList{2.5} << u"de_DE"_s << u"Speed：2,50 MB/s"_s;
        QTest::newRow("fixed has no grouping") << u"{0:F2}"_s << QVariantList{1234.5} << u"en_US"_s << u"1234.50"_s;
        QTest::newRow("N groups") << u"{0:N2}"_s << QVariantList{1234.5} << u"en_US"_s << u"1,234.50"_s;
        QTest::newRow("megabytes") << u"{0:F2}"_s << QVariantList{3365273 / 1048576.0} << u"C"_s << u"3.21"_s;
        QTest::newRow("integer argument") << u"{0:F2}"_s << QVariantList{qint64(10)} << u"C"_s << u"10.00"_s;
        QTest::newRow("percent rounds") << u"{1:0}%"_s << QVariantList{23.84, 23.84} << u"C"_s << u"24%"_s;
        QTest::newRow("midpoint away from zero") << u"{1:0}%"_s << QVariantList{0, 12.5} << u"C"_s << u"13%"_s;
        QTest::newRow("midpoint F1") << u"{0:F1}"_s << QVariantList{0.25} << u"C"_s << u"0.3"_s;
        QTest::newRow("negative midpoint") << u"{0:0}"_s << QVariantList{-2.5} << u"C"_s << u"-3"_s;
        QTest::newRow("custom decimals") << u"{0:0.00}"_s << QVariantList{2.0} << u"de_DE"_s << u"2,00"_s;
        QTest::newRow("full and empty") << u"{1:0}% {0}"_s << QVariantList{100, 100.0} << u"C"_s << u"100% 100"_s;
        QTest::newRow("escaped braces") << u"{{{0}}}"_s << QVariantList{u"x"_s} << u"C"_s << u"{x}"_s;
        QTest::newRow("text argument") << u"Korvane {0} Upgade"_s << QVariantList{u"11.2.6"_s} << u"C"_s
                                       << u"Korvane 11.2.6 Upgade"_s;
        QTest::newRow("absent argument") << u"Korvane {0} Upgade"_s << QVariantList{QVariant()} << u"C"_s
                                         << u"Korvane  Upgade"_s;
        QTest::newRow("index past the arguments") << u"a{3}b"_s << QVariantList{1} << u"C"_s << u"ab"_s;
        QTest::newRow("unclosed item kept") << u"a{0"_s << QVariantList{1} << u"C"_s << u"a{0"_s;
    }

    void formats()
    {
        QFETCH(QString, format);
        QFETCH(QVariantList, args);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(Kit::CompositeFormat::Format(format, args, QLocale(locale)), expected);
    }

    void qmlFaceUsesTheDefaultLocale()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(u"de_DE"_s));
        const QString text = Kit::StringFormat::format(u"{0:F2}"_s, 2.5);
        QLocale::setDefault(previous);
        QCOMPARE(text, u"2,50"_s);
    }
};

KORVANE_TEST_MAIN(TestCompositeFormat)
#include "tst_compositeformat.moc"
