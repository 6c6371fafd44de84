/*
 * Checks CompositeFormat::Format, which fills numbered {index:format} items in a text from a list
 * of QVariant arguments using a given QLocale. It also checks TimeSpan formatting, set up once by
 * RegisterTimeSpanFormatter before the rows run. formats() runs every data row with its own
 * locale, so C, de_DE, en_US and ar_EG output can be compared side by side.
 * qmlFaceUsesTheDefaultLocale covers StringFormat::format, which takes no locale and follows the
 * process-wide default instead.
 */
#include <Kit/Formats/CompositeFormat.h>
#include <Kit/Formats/TimeSpanFormat.h>

#include <TestMain.h>

using namespace Qt::StringLiterals;
using Korvane::Kit::TimeSpan;

namespace {
// Sums the parts into ticks; the qint64 cast truncates seconds, so Span(1, 5.9) keeps 5.9 s as
// whole ticks plus one minute.
QVariant Span(qint64 minutes, double seconds, qint64 hours = 0, qint64 days = 0)
{
    const auto ticks = qint64(seconds * TimeSpan::TicksPerSecond) + minutes * TimeSpan::TicksPerMinute
        + hours * TimeSpan::TicksPerHour + days * TimeSpan::TicksPerDay;
    return QVariant::fromValue(TimeSpan(ticks));
}
} // namespace

class TestCompositeFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Registers once, before any row formats a TimeSpan argument.
    void initTestCase() { Korvane::Kit::RegisterTimeSpanFormatter(); }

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
        // 3365273 / 1048576 is about 3.2094, which rounds to 3.21.
        QTest::newRow("megabytes") << u"{0:F2}"_s << QVariantList{3365273 / 1048576.0} << u"C"_s << u"3.21"_s;
        QTest::newRow("integer argument") << u"{0:F2}"_s << QVariantList{qint64(10)} << u"C"_s << u"10.00"_s;
        // {1:0} uses the second argument and leaves the first unused; 23.84 rounds to 24.
        QTest::newRow("percent rounds") << u"{1:0}%"_s << QVariantList{23.84, 23.84} << u"C"_s << u"24%"_s;
        // 12.5 gives 13, not the even 12.
        QTest::newRow("midpoint away from zero") << u"{1:0}%"_s << QVariantList{0, 12.5} << u"C"_s << u"13%"_s;
        // 0.25 is exact in binary, so this is a true midpoint, and it rounds to 0.3.
        QTest::newRow("midpoint F1") << u"{0:F1}"_s << QVariantList{0.25} << u"C"_s << u"0.3"_s;
        QTest::newRow("negative midpoint") << u"{0:0}"_s << QVariantList{-2.5} << u"C"_s << u"-3"_s;
        QTest::newRow("custom decimals") << u"{0:0.00}"_s << QVariantList{2.0} << u"de_DE"_s << u"2,00"_s;
        QTest::newRow("full and empty") << u"{1:0}% {0}"_s << QVariantList{100, 100.0} << u"C"_s << u"100% 100"_s;
        QTest::newRow("escaped braces") << u"{{{0}}}"_s << QVariantList{u"x"_s} << u"C"_s << u"{x}"_s;
        QTest::newRow("text argument") << u"Korvane {0} Upgade"_s << QVariantList{u"11.2.6"_s} << u"C"_s
                                       << u"Korvane 11.2.6 Upgade"_s;
        // An absent QVariant formats as empty text, leaving both spaces next to each other.
        QTest::newRow("absent argument") << u"Korvane {0} Upgade"_s << QVariantList{QVariant()} << u"C"_s
                                         << u"Korvane  Upgade"_s;
        // An index past the list yields empty text rather than an error.
        QTest::newRow("index past the arguments") << u"a{3}b"_s << QVariantList{1} << u"C"_s << u"ab"_s;
        // An item with no closing brace is copied through literally.
        QTest::newRow("unclosed item kept") << u"a{0"_s << QVariantList{1} << u"C"_s << u"a{0"_s;

        // Time spans: the clock's components, never rounded up, hours and days left out.
        const QString left = u"Left：{0:mm\\:ss}"_s;
        QTest::newRow("span zero") << left << QVariantList{Span(0, 0)} << u"C"_s << u"Left：00:00"_s;
        // 75 minutes shows mm as 15; the hour is dropped, not carried.
        QTest::newRow("span 75 min") << left << QVariantList{Span(75, 0)} << u"C"_s << u"Left：15:00"_s;
        // 65.9 s shows 01:05; the fraction is cut off, not rounded.
        QTest::newRow("span 1 min 5.9 s") << left << QVariantList{Span(1, 5.9)} << u"C"_s << u"Left：01:05"_s;
        QTest::newRow("span 1 h 2 min 3 s") << left << QVariantList{Span(2, 3, 1)} << u"C"_s << u"Left：02:03"_s;
        // Custom span formats show the magnitude with no sign.
        QTest::newRow("span negative") << left << QVariantList{Span(-2, -3)} << u"C"_s << u"Left：02:03"_s;
        QTest::newRow("span short fields") << u"{0:h\\:m\\:s}"_s << QVariantList{Span(2, 3, 1)} << u"C"_s << u"1:2:3"_s;
        // 'd ' is quoted literal text; ff gives 67 from 5.678 by truncation; de_DE leaves these
        // span digits unchanged.
        QTest::newRow("span days, quotes, fraction")
            << u"{0:d'd 'hh\\:mm\\:ss\\.ff}"_s << QVariantList{Span(4, 5.678, 3, 2)} << u"de_DE"_s
            << u"2d 03:04:05.67"_s;
        // With no format, the constant form d.hh:mm:ss.fffffff is used, always with seven fraction
        // digits.
        QTest::newRow("span constant form") << u"{0}"_s << QVariantList{Span(4, 5.5, 3, 2)} << u"C"_s
                                            << u"2.03:04:05.5000000"_s;
        // Unlike custom formats, the constant form keeps the minus sign.
        QTest::newRow("span negative constant") << u"{0:c}"_s << QVariantList{Span(-1, 0)} << u"C"_s << u"-00:01:00"_s;
        // The shortest span has no positive counterpart in 64 bits: its size is taken unsigned.
        const QVariantList shortest { QVariant::fromValue(TimeSpan(std::numeric_limits<qint64>::min())) };
        QTest::newRow("span shortest") << left << shortest << u"C"_s << u"Left：48:05"_s;
        QTest::newRow("span shortest, every field") << u"{0:dddddddd\\.hh\\:mm\\:ss\\.fffffff}"_s << shortest
                                                    << u"C"_s << u"10675199.02:48:05.4775808"_s;
        QTest::newRow("span shortest constant") << u"{0:c}"_s << shortest << u"C"_s << u"-10675199.02:48:05.4775808"_s;
        // The largest span is one tick smaller in magnitude than the shortest, ending in 807
        // rather than 808.
        QTest::newRow("span longest constant")
            << u"{0}"_s << QVariantList { QVariant::fromValue(TimeSpan(std::numeric_limits<qint64>::max())) } << u"C"_s
            << u"10675199.02:48:05.4775807"_s;
        // Whole hours, days counted in, for a time left past an hour.
        const QString hours = u"Left：{0:H\\:mm\\:ss}"_s;
        QTest::newRow("span whole hours") << hours << QVariantList{Span(2, 3, 1)} << u"C"_s << u"Left：1:02:03"_s;
        // 2 days and 3 hours give H = 2 × 24 + 3 = 51.
        QTest::newRow("span whole hours past a day") << hours << QVariantList{Span(4, 5, 3, 2)} << u"C"_s
                                                     << u"Left：51:04:05"_s;
        QTest::newRow("span two-digit whole hours") << u"{0:HH\\:mm}"_s << QVariantList{Span(4, 5, 3)} << u"C"_s
                                                    << u"03:04"_s;
        QTest::newRow("rtl whole hours") << hours << QVariantList{Span(51, 23, 2)} << u"ar_EG"_s
                                         << u"Left：\u2068٢:٥١:٢٣\u2069"_s;
        // Three H, an unescaped colon, three m or an unclosed quote each make the whole item
        // empty, while the surrounding brackets stay.
        QTest::newRow("span three H") << u"[{0:HHH}]"_s << QVariantList{Span(1, 2)} << u"C"_s << u"[]"_s;
        QTest::newRow("span unknown letter") << u"[{0:mm:ss}]"_s << QVariantList{Span(1, 2)} << u"C"_s << u"[]"_s;
        QTest::newRow("span three m") << u"[{0:mmm}]"_s << QVariantList{Span(1, 2)} << u"C"_s << u"[]"_s;

        // Right to left: the locale's digits everywhere, and each item isolated (U+2068 … U+2069)
        // so that two numbers in one text keep their order; left-to-right texts gain nothing.
        QTest::newRow("rtl amount") << u"{0:F2} / {1:F2} MB"_s << QVariantList{4.61, 10} << u"ar_EG"_s
                                    << u"\u2068٤٫٦١\u2069 / \u2068١٠٫٠٠\u2069 MB"_s;
        // Under ar_EG the span uses the locale's digits and is wrapped in isolate marks, the same
        // as a number.
        QTest::newRow("rtl time left") << left << QVariantList{Span(1, 5)} << u"ar_EG"_s
                                       << u"Left：\u2068٠١:٠٥\u2069"_s;
        QTest::newRow("rtl percentage") << u"{0:0}%"_s << QVariantList{46.2} << u"ar_EG"_s << u"\u2068٤٦\u2069%"_s;
        // An absent item adds no isolate marks, so nothing is left between a and b.
        QTest::newRow("rtl absent item") << u"a{0}b"_s << QVariantList{QVariant()} << u"ar_EG"_s << u"ab"_s;
        QTest::newRow("ltr time left") << left << QVariantList{Span(1, 5)} << u"de_DE"_s << u"Left：01:05"_s;
        QTest::newRow("span unclosed quote") << u"[{0:mm'x}]"_s << QVariantList{Span(1, 2)} << u"C"_s << u"[]"_s;
    }

    void formats()
    {
        QFETCH(QString, format);
        QFETCH(QVariantList, args);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(Korvane::Kit::CompositeFormat::Format(format, args, QLocale(locale)), expected);
    }

    void qmlFaceUsesTheDefaultLocale()
    {
        const QLocale previous;
        // The default is restored before QCOMPARE, because a failing QCOMPARE returns from the
        // slot and would otherwise leave de_DE in place for later tests.
        QLocale::setDefault(QLocale(u"de_DE"_s));
        const QString text = Korvane::Kit::StringFormat::format(u"{0:F2}"_s, 2.5);
        QLocale::setDefault(previous);
        QCOMPARE(text, u"2,50"_s);
    }
};

KORVANE_TEST_MAIN(TestCompositeFormat)
#include "tst_compositeformat.moc"
