/*
 * Tests for DownloadStatistics, an observable record of a download's figures. Recorder listens on
 * the generic propertyChanging and propertyChanged signals and on the per-property NOTIFY signals,
 * and logs them in the order they arrive. It can also sample a value at each change event, showing
 * what the record held at that moment. Write wraps one setter call so data rows can carry a pair
 * of writes: the first runs before the recorder is attached, so only the second one's
 * announcements are compared. Further tests check that the shared argument objects are passed by
 * identity and that QML bindings follow the figures.
 */
#include <Models/DownloadStatistics.h>
#include <Models/PropertyNames.h>

#include <Kit/App/QmlEngineSetup.h>

#include <TestMain.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;
using Korvane::Client::Models::DownloadStatistics;
using Korvane::Kit::TimeSpan;

namespace {
// Everything a record announces, in order: "changing X", "changed X", and the Qt NOTIFY signals
// as "notify X". Each entry also notes what the record held at that moment.
struct Recorder {
    // The signal log, each entry prefixed "changing ", "changed " or "notify ".
    QStringList events;
    // Filled only when a probe is given, with one sample per changing or changed event and none
    // per NOTIFY signal.
    QStringList seen;

    explicit Recorder(DownloadStatistics &record, std::function<QString()> probe = {})
    {
        QObject::connect(&record, &Korvane::Kit::ObservableObject::propertyChanging,
            [this, &record, probe](
                Korvane::Kit::ObservableObject *sender, const Korvane::Kit::PropertyChangingEventArgs &e) {
                // Checked only in debug builds.
                Q_ASSERT(sender == &record);
                events << u"changing "_s + e.PropertyName();
                if (probe) {
                    seen << probe();
                }
            });
        QObject::connect(&record, &Korvane::Kit::ObservableObject::propertyChanged,
            [this, &record, probe](
                Korvane::Kit::ObservableObject *sender, const Korvane::Kit::PropertyChangedEventArgs &e) {
                Q_ASSERT(sender == &record);
                events << u"changed "_s + e.PropertyName();
                if (probe) {
                    seen << probe();
                }
            });
        // The megabyte views share their companion's signal.
        const std::pair<QString, void (DownloadStatistics::*)()> signals[] = {
            {u"Version"_s, &DownloadStatistics::VersionChanged},
            {u"Speed"_s, &DownloadStatistics::SpeedChanged},
            {u"Remaining"_s, &DownloadStatistics::RemainingChanged},
            {u"TotalBytesToReceive"_s, &DownloadStatistics::TotalBytesToReceiveChanged},
            {u"BytesReceived"_s, &DownloadStatistics::BytesReceivedChanged},
            {u"ProgressPercentage"_s, &DownloadStatistics::ProgressPercentageChanged},
        };
        for (const auto &[name, signal] : signals) {
            // Since no megabyte view is listed, a "notify …InMB" entry can never appear, as the
            // expected lists show.
            QObject::connect(&record, signal, &record, [this, name] { events << u"notify "_s + name; });
        }
    }
};

using Write = std::function<void(DownloadStatistics &)>;
} // namespace

// Needed so QTest::addColumn<Write> and QFETCH accept the std::function type.
Q_DECLARE_METATYPE(Write)

class TestDownloadStatistics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aNewRecordHoldsItsInitialValuesAndSaysNothing()
    {
        int notifications = 0;
        DownloadStatistics record;
        // The connection is made after construction, so this checks only that reading the getters
        // announces nothing.
        connect(&record, &Korvane::Kit::ObservableObject::propertyChanged, this, [&] { ++notifications; });
        QVERIFY(!record.Version().isValid());
        QCOMPARE(record.Speed(), 0.0);
        QCOMPARE(record.Remaining(), TimeSpan::Zero());
        QCOMPARE(record.TotalBytesToReceive(), 0);
        QCOMPARE(record.TotalBytesToReceiveInMB(), 0.0);
        QCOMPARE(record.BytesReceived(), 0);
        QCOMPARE(record.BytesReceivedInMB(), 0.0);
        QCOMPARE(record.ProgressPercentage(), 0.0);
        QCOMPARE(notifications, 0);
    }

    void oneWriteOfBytesReceivedAnnouncesBothViewsAroundTheStore()
    {
        DownloadStatistics record;
        // Samples the megabyte view, which changes together with BytesReceived.
        Recorder recorder(record, [&] { return QString::number(record.BytesReceivedInMB()); });
        // 2,621,440 bytes is 2.5 × 1,048,576, so the megabyte view reads 2.5.
        record.SetBytesReceived(2'621'440);
        // Both "changing" events come first, then both "changed" events, then a single NOTIFY
        // shared by the pair.
        QCOMPARE(recorder.events, (QStringList{u"changing BytesReceived"_s, u"changing BytesReceivedInMB"_s,
                                               u"changed BytesReceived"_s, u"changed BytesReceivedInMB"_s,
                                               u"notify BytesReceived"_s}));
        // Old values while changing, the new one once changed.
        QCOMPARE(recorder.seen, (QStringList{u"0"_s, u"0"_s, u"2.5"_s, u"2.5"_s}));
    }

    void theTotalAnnouncesItsMegabyteViewToo()
    {
        DownloadStatistics record;
        Recorder recorder(record);
        // 10,485,760 bytes is exactly 10 × 1,048,576, giving 10.0 below.
        record.SetTotalBytesToReceive(10'485'760);
        QCOMPARE(recorder.events, (QStringList{u"changing TotalBytesToReceive"_s, u"changing TotalBytesToReceiveInMB"_s,
                                               u"changed TotalBytesToReceive"_s, u"changed TotalBytesToReceiveInMB"_s,
                                               u"notify TotalBytesToReceive"_s}));
        QCOMPARE(record.TotalBytesToReceiveInMB(), 10.0);
    }

    void writesAreComparedByEachPropertysRule_data()
    {
        QTest::addColumn<Write>("first");
        QTest::addColumn<Write>("second");
        QTest::addColumn<QStringList>("secondEvents");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        const auto changes = [](const QString &name) {
            return QStringList{u"changing "_s + name, u"changed "_s + name, u"notify "_s + name};
        };

        QString version = u"11.2.6"_s;
        // The same characters built a second way: equal content, so no events.
        QString sameText = QString::fromUtf8("11.2.6");
        QTest::newRow("same text in another string")
            << Write([version](auto &r) { r.SetVersion(version); }) << Write([sameText](auto &r) { r.SetVersion(sameText); })
            << QStringList();
        QTest::newRow("text over text") << Write([](auto &r) { r.SetVersion(u"1"_s); })
                                        << Write([](auto &r) { r.SetVersion(u"2"_s); }) << changes(u"Version"_s);
        // A value of another type is another value, even where a conversion would make them meet.
        QTest::newRow("number 1 over text 1") << Write([](auto &r) { r.SetVersion(u"1"_s); })
                                              << Write([](auto &r) { r.SetVersion(1); }) << changes(u"Version"_s);
        // An int 1 followed by a double 1.0 counts as a change, because the type differs.
        QTest::newRow("1.0 over 1") << Write([](auto &r) { r.SetVersion(1); })
                                    << Write([](auto &r) { r.SetVersion(1.0); }) << changes(u"Version"_s);
        QTest::newRow("same number") << Write([](auto &r) { r.SetVersion(1.5); })
                                     << Write([](auto &r) { r.SetVersion(1.5); }) << QStringList();
        QTest::newRow("absent over text") << Write([](auto &r) { r.SetVersion(u"1"_s); })
                                          << Write([](auto &r) { r.SetVersion(QVariant()); }) << changes(u"Version"_s);
        // The first write does nothing, so the version is still the invalid initial value when the
        // second write runs.
        QTest::newRow("absent over absent") << Write([](auto &) {}) << Write([](auto &r) { r.SetVersion(QVariant()); })
                                            << QStringList();
        // Empty text is a value, so it differs from absent.
        QTest::newRow("empty text over absent") << Write([](auto &) {}) << Write([](auto &r) { r.SetVersion(u""_s); })
                                                << changes(u"Version"_s);
        // -0.0 equals the initial 0.0 as a double, so nothing is announced.
        QTest::newRow("-0.0 over 0.0 speed") << Write([](auto &) {}) << Write([](auto &r) { r.SetSpeed(-0.0); })
                                             << QStringList();
        // NaN over NaN of either sign counts as no change, although NaN never compares equal under
        // ==.
        QTest::newRow("NaN over NaN progress") << Write([nan](auto &r) { r.SetProgressPercentage(nan); })
                                               << Write([nan](auto &r) { r.SetProgressPercentage(-nan); }) << QStringList();
        QTest::newRow("NaN over a number") << Write([](auto &r) { r.SetSpeed(2.0); })
                                           << Write([nan](auto &r) { r.SetSpeed(nan); }) << changes(u"Speed"_s);
        QTest::newRow("a number over NaN") << Write([nan](auto &r) { r.SetProgressPercentage(nan); })
                                           << Write([](auto &r) { r.SetProgressPercentage(0.0); })
                                           << changes(u"ProgressPercentage"_s);
        QTest::newRow("same remaining") << Write([](auto &r) { r.SetRemaining(TimeSpan(5)); })
                                        << Write([](auto &r) { r.SetRemaining(TimeSpan(5)); }) << QStringList();
        QTest::newRow("one tick more remaining") << Write([](auto &r) { r.SetRemaining(TimeSpan(5)); })
                                                 << Write([](auto &r) { r.SetRemaining(TimeSpan(6)); })
                                                 << changes(u"Remaining"_s);
        QTest::newRow("same bytes") << Write([](auto &r) { r.SetBytesReceived(7); })
                                    << Write([](auto &r) { r.SetBytesReceived(7); }) << QStringList();
    }

    void writesAreComparedByEachPropertysRule()
    {
        QFETCH(Write, first);
        QFETCH(Write, second);
        QFETCH(QStringList, secondEvents);
        DownloadStatistics record;
        // Applied before the Recorder exists, so its own events are left out.
        first(record);
        Recorder recorder(record);
        second(record);
        QCOMPARE(recorder.events, secondEvents);
    }

    void aNegativeByteCountIsStoredAsGiven()
    {
        DownloadStatistics record;
        // No clamping: -1,048,576 stays as written and reads as -1.0 MB.
        record.SetBytesReceived(-1'048'576);
        QCOMPARE(record.BytesReceived(), -1'048'576);
        QCOMPARE(record.BytesReceivedInMB(), -1.0);
    }

    void theArgumentObjectsAreSharedAndListedInOrder()
    {
        const auto changing = Korvane::Client::Models::PropertyChangingArgs();
        const auto changed = Korvane::Client::Models::PropertyChangedArgs();
        const QStringList expected{u"Version"_s, u"Speed"_s, u"Remaining"_s, u"TotalBytesToReceive"_s,
                                   u"TotalBytesToReceiveInMB"_s, u"BytesReceived"_s, u"BytesReceivedInMB"_s,
                                   u"ProgressPercentage"_s, u"Statistics"_s, u"Status"_s, u"Message"_s,
                                   u"SavedFolder"_s};
        QStringList changingNames;
        QStringList changedNames;
        // Sized by the changing list, and the changed list is indexed by the same positions.
        for (std::size_t i = 0; i < changing.size(); ++i) {
            changingNames << changing[i].PropertyName();
            changedNames << changed[i].PropertyName();
        }
        QCOMPARE(changingNames, expected);
        QCOMPARE(changedNames, expected);

        DownloadStatistics record;
        QList<const void *> passed;
        connect(&record, &Korvane::Kit::ObservableObject::propertyChanging, this,
            [&](auto *, const Korvane::Kit::PropertyChangingEventArgs &e) { passed << &e; });
        connect(&record, &Korvane::Kit::ObservableObject::propertyChanged, this,
            [&](auto *, const Korvane::Kit::PropertyChangedEventArgs &e) { passed << &e; });
        record.SetSpeed(1);
        record.SetSpeed(2);
        // Speed sits at index 1, and both writes hand over those very objects, compared by
        // address, with no new ones per write.
        QCOMPARE(passed, (QList<const void *>{&changing[1], &changed[1], &changing[1], &changed[1]}));
    }

    void qmlBindingsFollowTheFigures()
    {
        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        QQmlComponent component(&engine);
        // Each term is a property read, so the binding is evaluated again when that property's
        // NOTIFY signal fires.
        component.setData("import QtQml\nimport Korvane.Client\n"
                          "QtObject { required property DownloadStatistics record\n"
                          "  property string text: record.BytesReceivedInMB + '/' + record.TotalBytesToReceiveInMB"
                          " + ' ' + record.Version + ' ' + record.Speed + ' ' + record.ProgressPercentage"
                          " + ' ' + record.Remaining.seconds }",
                          QUrl(u"qrc:/TestStatisticsBindings.qml"_s));
        DownloadStatistics record;
        // The record is passed as the required property; a null root means the QML did not
        // compile.
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{u"record"_s, QVariant::fromValue(&record)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        record.SetVersion(u"11.2.6"_s);
        record.SetTotalBytesToReceive(10'485'760);
        record.SetBytesReceived(2'621'440);
        record.SetSpeed(2.5);
        record.SetProgressPercentage(25);
        record.SetRemaining(TimeSpan::FromSeconds(3));
        // 2,621,440 B is 2.5 MB and 10,485,760 B is 10 MB. The megabyte views update even though
        // they have no signals of their own, because they share their companions' signals. The
        // remaining time reads 3 seconds.
        QCOMPARE(root->property("text").toString(), u"2.5/10 11.2.6 2.5 25 3"_s);
    }
};

KORVANE_TEST_MAIN(TestDownloadStatistics)
#include "tst_downloadstatistics.moc"
