/*
 * Checks a trace log sink that filters Qt messages by level and category and passes each formatted
 * line to a callback. The tests collect those lines in a list and also query the filter directly
 * through IsEnabled.
 */
#include <Kit/App/LogSink.h>

#include <TestMain.h>

using namespace Qt::StringLiterals;

class TestLogSink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesWarningAndAboveFromEveryArea_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("expected");

        // A null expected string means nothing may be written. The warning row shows that a named
        // category appears in the line, while "default" is left out and critical is labelled
        // Error.
        QTest::newRow("debug is dropped") << int(QtDebugMsg) << u"qt.quick"_s << QString();
        QTest::newRow("info is dropped") << int(QtInfoMsg) << u"default"_s << QString();
        QTest::newRow("warning") << int(QtWarningMsg) << u"qt.qml.binding"_s
                                 << u"[Warning] qt.qml.binding: something (view.qml:7)"_s;
        QTest::newRow("critical is an error") << int(QtCriticalMsg) << u"default"_s
                                              << u"[Error] something (view.qml:7)"_s;
    }

    void writesWarningAndAboveFromEveryArea()
    {
        QFETCH(int, type);
        QFETCH(QString, category);
        QFETCH(QString, expected);

        QStringList lines;
        // Warning is the lowest level written. The empty category list lets every category
        // through, as the warning row with "qt.qml.binding" shows.
        const Korvane::Kit::TraceLogSink sink(
            Korvane::Kit::LogLevel::Warning, {}, [&](const QString &line) { lines.append(line); });
        // QMessageLogContext keeps only a raw char pointer, so the UTF-8 bytes are held in a local
        // that outlives the context rather than in a temporary from toUtf8().
        const QByteArray categoryBytes = category.toUtf8();
        const QMessageLogContext context("view.qml", 7, "function", categoryBytes.constData());
        sink.Log(QtMsgType(type), context, u"something"_s);

        QCOMPARE(lines, expected.isNull() ? QStringList{} : QStringList{expected});
    }

    void areaListLimitsTheCategories()
    {
        const Korvane::Kit::TraceLogSink sink(
            Korvane::Kit::LogLevel::Warning, { u"qt.qml.binding"_s }, [](const QString &) {});
        // A listed category passes at Warning and an unlisted one does not. Info stays below the
        // level even for a listed category.
        QVERIFY(sink.IsEnabled(QtWarningMsg, "qt.qml.binding"));
        QVERIFY(!sink.IsEnabled(QtWarningMsg, "qt.quick"));
        QVERIFY(!sink.IsEnabled(QtInfoMsg, "qt.qml.binding"));
    }
};

KORVANE_TEST_MAIN(TestLogSink)
#include "tst_logsink.moc"
