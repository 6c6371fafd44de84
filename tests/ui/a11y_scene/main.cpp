// A window with three buttons for the screen-reader check (atspi_check.py beside this folder):
// "Stop" (enabled), "Download" (named by its tool tip, enabled only while "Start" is checked) and
// "Start" (checkable; its name becomes "Pause" while checked). Every click prints
// "clicked <name>" on standard output; any Qt warning goes to standard error as
// "Unexpected Qt message: ..." and makes the exit code 1. The program ends when its standard
// input closes.
#include <Kit/App/QmlEngineSetup.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QSocketNotifier>

#include <atomic>
#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

std::atomic<int> s_warnings = 0;

void ReportWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg) {
        return;
    }
    ++s_warnings;
    std::fprintf(stderr, "Unexpected Qt message: %s\n", qPrintable(message));
}

constexpr auto SceneQml = R"(
import QtQuick
import QtQuick.Templates as T
import A11yScene

Window {
    title: "Accessibility check"
    width: 240; height: 80
    visible: true

    Row {
        x: 8; y: 8; spacing: 8
        T.Button {
            width: 64; height: 64
            Accessible.name: "Stop"
            onClicked: ClickLog.Report("Stop")
        }
        T.Button {
            width: 64; height: 64
            enabled: start.checked
            T.ToolTip.text: "Download"
            onClicked: ClickLog.Report("Download")
        }
        T.AbstractButton {
            id: start
            width: 64; height: 64
            checkable: true
            T.ToolTip.text: checked ? "Pause" : "Start"
            onClicked: ClickLog.Report("Start")
        }
    }
}
)";

} // namespace

class ClickLog : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void Report(const QString &button)
    {
        std::printf("clicked %s\n", qPrintable(button));
        std::fflush(stdout);
    }
};

int main(int argc, char **argv)
{
    qInstallMessageHandler(ReportWarnings);
    QGuiApplication application(argc, argv);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QGuiApplication::quit();
        }
    });

    ClickLog log;
    qmlRegisterSingletonInstance("A11yScene", 1, 0, "ClickLog", &log);
    QQmlApplicationEngine engine;
    Korvane::Kit::ConfigureQmlEngine(engine);
    engine.loadData(SceneQml, QUrl(u"qrc:/A11yScene.qml"_s));
    if (engine.rootObjects().isEmpty()) {
        return 2;
    }
    const int exitCode = QGuiApplication::exec();
    return exitCode != 0 ? exitCode : (s_warnings > 0 ? 1 : 0);
}

#include "main.moc"
