/*
 * Checks how TimeSpan splits a tick count into clock components and how QML reads it as a value
 * type. The data rows pair a tick count with its expected days, hours, minutes, seconds,
 * milliseconds and total seconds, and the test function compares each accessor against them. The
 * QML test hands a Holder to a component as a required property and reads the span's members
 * through bindings.
 */
#include <Kit/App/QmlEngineSetup.h>
#include <Kit/Formats/TimeSpan.h>

#include <TestMain.h>

#include <QQmlComponent>
#include <QQmlEngine>

using namespace Qt::StringLiterals;
using Korvane::Kit::TimeSpan;

namespace {
// Exposes a TimeSpan as a read-only Q_PROPERTY so that QML bindings can reach it through a
// QObject.
class Holder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Korvane::Kit::TimeSpan span MEMBER span CONSTANT)

public:
    TimeSpan span;
};
} // namespace

class TestTimeSpan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void componentsAreThoseOfAClock_data()
    {
        QTest::addColumn<qint64>("ticks");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<double>("totalSeconds");

        QTest::newRow("zero") << qint64(0) << 0 << 0 << 0 << 0 << 0 << 0.0;
        // 3600 + 2 × 60 + 3 = 3723 total seconds; each component stays below its next unit.
        QTest::newRow("1h 2min 3s") << (TimeSpan::TicksPerHour + 2 * TimeSpan::TicksPerMinute + 3 * TimeSpan::TicksPerSecond)
                                    << 0 << 1 << 2 << 3 << 0 << 3723.0;
        // At 10,000,000 ticks a second, 31,943,039 ticks is 3.1943039 s: 3 whole seconds and 194
        // truncated milliseconds.
        QTest::newRow("worked example") << qint64(31'943'039) << 0 << 0 << 0 << 3 << 194 << 3.1943039;
        // Hours reset within each day: 2 × 86,400 + 25 × 60 = 174,300 s, with 0 hours.
        QTest::newRow("2 days 25 min") << (2 * TimeSpan::TicksPerDay + 25 * TimeSpan::TicksPerMinute) << 2 << 0 << 25
                                       << 0 << 0 << 174'300.0;
        // Components of a negative span carry the sign: −90 s reads as −1 min and −30 s, not −2
        // min and +30 s.
        QTest::newRow("negative 1min 30s") << -(90 * TimeSpan::TicksPerSecond) << 0 << 0 << -1 << -30 << 0 << -90.0;
    }

    void componentsAreThoseOfAClock()
    {
        QFETCH(qint64, ticks);
        QFETCH(int, days);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(int, seconds);
        QFETCH(int, milliseconds);
        QFETCH(double, totalSeconds);
        const TimeSpan span(ticks);
        QCOMPARE(span.Days(), days);
        QCOMPARE(span.Hours(), hours);
        QCOMPARE(span.Minutes(), minutes);
        QCOMPARE(span.Seconds(), seconds);
        QCOMPARE(span.Milliseconds(), milliseconds);
        QCOMPARE(span.TotalSeconds(), totalSeconds);
    }

    void qmlReadsItAsAValueType()
    {
        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Korvane.Kit\n"
                          "QtObject { required property QtObject holder\n"
                          "  property int minutes: holder.span.minutes\n"
                          "  property int seconds: holder.span.seconds\n"
                          "  property double ticks: holder.span.ticks }",
                          QUrl(u"qrc:/TestTimeSpan.qml"_s));
        Holder holder;
        holder.span = TimeSpan::FromSeconds(125);
        // The component declares `holder` as a required property, so it must be supplied at
        // creation; the pointer is wrapped with QVariant::fromValue.
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{u"holder"_s, QVariant::fromValue(&holder)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        // 125 s is 2 min 5 s.
        QCOMPARE(root->property("minutes").toInt(), 2);
        QCOMPARE(root->property("seconds").toInt(), 5);
        // The ticks are read through a `double` QML property: 125 × 10,000,000 = 1,250,000,000.
        QCOMPARE(root->property("ticks").toDouble(), 1'250'000'000.0);
    }
};

KORVANE_TEST_MAIN(TestTimeSpan)
#include "tst_timespan.moc"
