/*
 * Checks how Version parses, orders and prints version texts, and how CheckVersion sorts an
 * offered version against the installed one. Each test is data driven: its _data slot adds rows
 * and the matching slot fetches one row at a time, so a new case needs only a newRow line. Orders
 * are checked in both directions and against a fresh parse. Equal spellings must compare equal,
 * malformed texts must give an empty result, and each check row names the VersionCheck it expects.
 */
#include <Services/Update/Version.h>

#include <TestMain.h>

using namespace Qt::StringLiterals;
using Korvane::Client::Services::Update::CheckVersion;
using Korvane::Client::Services::Update::Version;
using Korvane::Client::Services::Update::VersionCheck;

// Lets a VersionCheck value sit in a test data column; without it, addColumn and QFETCH of that
// type cannot store the value.
Q_DECLARE_METATYPE(VersionCheck)

class TestVersion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row: a < b, so also b > a, and each equals itself.
    void order_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("higher");

        QTest::newRow("numbers, not text") << u"11.2.9"_s << u"11.2.10"_s;
        QTest::newRow("first number decides") << u"9.99.99"_s << u"10.0"_s;
        QTest::newRow("a further number") << u"11.2"_s << u"11.2.1"_s;
        // Both texts hold more than a 64-bit integer can, so a parse that stored each number in a
        // fixed-width integer would fail or wrap here.
        QTest::newRow("numbers past 64 bits")
            << u"18446744073709551616"_s << u"18446744073709551617"_s;
        QTest::newRow("pre-release before release") << u"12.0.0-rc1"_s << u"12.0.0"_s;
        QTest::newRow("pre-release after the one before") << u"11.9.9"_s << u"12.0.0-alpha"_s;
        QTest::newRow("labels, digits as numbers") << u"12.0-rc2"_s << u"12.0-rc10"_s;
        QTest::newRow("labels, letters by code") << u"12.0-alpha"_s << u"12.0-beta"_s;
        // A label part made only of digits sorts before one with letters, whatever its value.
        QTest::newRow("labels, numbers before words") << u"12.0-1"_s << u"12.0-alpha"_s;
        QTest::newRow("labels, fewer parts first") << u"12.0-beta"_s << u"12.0-beta.2"_s;
        // When one part is a prefix of the other, the shorter one sorts first: rc comes before
        // rc1.
        QTest::newRow("labels, a shorter part first") << u"12.0-rc"_s << u"12.0-rc1"_s;
    }

    void order()
    {
        QFETCH(QString, lower);
        QFETCH(QString, higher);
        const auto a = Version::Parse(lower);
        const auto b = Version::Parse(higher);
        QVERIFY(a && b);
        QVERIFY(*a < *b);
        QVERIFY(*b > *a);
        // Comparing with a second parse of the same text shows that equality depends on the value,
        // not on the object.
        QVERIFY(*a == *Version::Parse(lower));
        QVERIFY(!(*a == *b));
        // Every lower text is written in its plain spelling, so ToString must give it back
        // unchanged; a row with leading or trailing zeros would fail here.
        QCOMPARE(a->ToString(), lower);
    }

    void equalSpellings_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("zeros at the end") << u"11.3"_s << u"11.3.0.0"_s;
        // Numbers compare by value, so 03 and 3 are the same part.
        QTest::newRow("leading zeros") << u"11.03.1"_s << u"11.3.1"_s;
        QTest::newRow("zero") << u"0"_s << u"0.0"_s;
        QTest::newRow("label numbers") << u"2.0-rc01"_s << u"2.0.0-rc1"_s;
    }

    void equalSpellings()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QVERIFY(Version::Parse(a) && Version::Parse(b));
        QVERIFY(*Version::Parse(a) == *Version::Parse(b));
    }

    void malformed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << u"not a version"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("space around") << u" 1.0"_s;
        QTest::newRow("empty number") << u"1..2"_s;
        QTest::newRow("dot at the end") << u"1.2."_s;
        QTest::newRow("leading v") << u"v1.0"_s;
        QTest::newRow("empty label") << u"1.0-"_s;
        QTest::newRow("empty label part") << u"1.0-rc..1"_s;
        QTest::newRow("build metadata") << u"1.0+build5"_s;
        QTest::newRow("other digits") << u"١.٢"_s;
        QTest::newRow("markup") << u"1.0-<b>"_s;
        QTest::newRow("bidi override") << u"1.0-\u202Erc"_s;
        // Sixty-five digits with no dot are refused for their length alone.
        QTest::newRow("longer than 64") << QString(65, u'1');
    }

    void malformed()
    {
        QFETCH(QString, text);
        QVERIFY(!Version::Parse(text));
    }

    void check_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("current"); // empty: none
        QTest::addColumn<VersionCheck>("expected");

        QTest::newRow("older") << u"11.2.9"_s << u"11.2.10"_s << VersionCheck::UpToDate;
        QTest::newRow("equal") << u"11.2.10"_s << u"11.2.10"_s << VersionCheck::UpToDate;
        QTest::newRow("equal, spelled otherwise") << u"11.2.10.0"_s << u"11.2.10"_s << VersionCheck::UpToDate;
        QTest::newRow("newer") << u"11.2.11"_s << u"11.2.10"_s << VersionCheck::Newer;
        QTest::newRow("release after its candidate") << u"12.0"_s << u"12.0-rc3"_s << VersionCheck::Newer;
        QTest::newRow("malformed") << u"not a version"_s << u"11.2.10"_s << VersionCheck::Malformed;
        // With nothing installed, any well-formed offer counts as newer, even 0.1.
        QTest::newRow("no current version") << u"0.1"_s << QString() << VersionCheck::Newer;
        QTest::newRow("malformed, no current version") << u"latest"_s << QString() << VersionCheck::Malformed;
    }

    void check()
    {
        QFETCH(QString, offered);
        QFETCH(QString, current);
        QFETCH(VersionCheck, expected);
        // An empty current column stands for no installed version and passes nullopt.
        const std::optional<Version> installed = current.isEmpty() ? std::nullopt : Version::Parse(current);
        // A current text that failed to parse would also give nullopt and test the wrong case, so
        // such a row fails here first.
        QVERIFY(current.isEmpty() || installed);
        QCOMPARE(CheckVersion(offered, installed), expected);
    }
};

KORVANE_TEST_MAIN(TestVersion)
#include "tst_version.moc"
