// A program configured with KORVANE_CURRENT_VERSION (this test compiles the code that reads it with
// a version of its own): --feed compares against it unless --current-version says otherwise.
#include <CommandLine.h>
#include <Services/Update/Version.h>

#include <TestMain.h>

using namespace Qt::StringLiterals;
using Korvane::Client::CommandLine;
using Korvane::Client::Services::Update::BuiltInCurrentVersion;

class TestBuiltInVersion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theConfiguredVersionIsTheDefault()
    {
        QVERIFY(BuiltInCurrentVersion());
        QCOMPARE(BuiltInCurrentVersion()->ToString(), u"11.2.10-rc1"_s);

        const auto plain = CommandLine::Parse({ u"k"_s, u"--feed"_s, u"f.json"_s });
        QVERIFY(plain.currentVersion);
        QCOMPARE(plain.currentVersion->ToString(), u"11.2.10-rc1"_s);

        const auto given = CommandLine::Parse({ u"k"_s, u"--feed"_s, u"f.json"_s, u"--current-version"_s, u"9"_s });
        QVERIFY(given.currentVersion);
        QCOMPARE(given.currentVersion->ToString(), u"9"_s);
    }
};

KORVANE_TEST_MAIN(TestBuiltInVersion)
#include "tst_builtinversion.moc"
