// The download on Windows' task bar, through the same desktop integration as the Linux dock: the
// progress on the window's task-bar button while downloading, paused and failed (ITaskbarList3),
// hidden when done, and the completion (which flashes the button with FlashWindowEx while the
// window is not the active one). Runs on the windows platform against Wine's task-bar list, which
// takes the calls; what the task bar then draws is not visible to a test.
#include <DesktopIntegration.h>
#include <Models/DownloadStatistics.h>
#include <Services/IDownloadService.h>

#include <TestMain.h>

#include <QRasterWindow>

using namespace Qt::StringLiterals;
using Korvane::Client::DesktopIntegration;
using Korvane::Client::Models::DownloadStatistics;
using Korvane::Client::Services::DownloadStatus;
using State = Korvane::Kit::LauncherEntry::ProgressState;

namespace {
// A download driven by hand.
class FakeDownload final : public Korvane::Client::Services::IDownloadService
{
public:
    Korvane::Kit::Event<DownloadStatistics *> &ProgressChanged() override { return m_progressChanged; }
    Korvane::Kit::Event<DownloadStatus> &StatusChanged() override { return m_statusChanged; }
    Korvane::Kit::Event<> &DownloadCompleted() override { return m_completed; }
    Korvane::Kit::Event<QString> &MessageChanged() override { return m_messageChanged; }
    DownloadStatistics *Statistics() const override { return &m_statistics; }
    DownloadStatus Status() const override { return m_status; }
    QString Message() const override { return {}; }
    void Start() override {}
    void Pause() override {}
    void Stop() override {}

    void Set(DownloadStatus status, double percentage)
    {
        m_statistics.SetProgressPercentage(percentage);
        m_progressChanged.Raise(&m_statistics);
        if (status != m_status) {
            m_status = status;
            m_statusChanged.Raise(status);
        }
        if (status == DownloadStatus::Completed) {
            m_completed.Raise();
        }
    }

private:
    mutable DownloadStatistics m_statistics;
    DownloadStatus m_status = DownloadStatus::NotStarted;
    Korvane::Kit::Event<DownloadStatistics *> m_progressChanged;
    Korvane::Kit::Event<DownloadStatus> m_statusChanged;
    Korvane::Kit::Event<> m_completed;
    Korvane::Kit::Event<QString> m_messageChanged;
};
} // namespace

class TestWindowsTaskbar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theButtonFollowsTheDownload()
    {
        QCOMPARE(QGuiApplication::platformName(), u"windows"_s);
        QRasterWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto download = std::make_shared<FakeDownload>();
        DesktopIntegration desktop(download, [&] { return &window; });
        const auto &entry = desktop.LauncherEntry();
        QCOMPARE(entry.Progress(), std::nullopt);

        struct Step {
            DownloadStatus status;
            double percentage;
            std::optional<double> progress;
            State state;
        };
        for (const Step &step : { Step{ DownloadStatus::Downloading, 25, 0.25, State::Normal },
                 Step{ DownloadStatus::Paused, 25, 0.25, State::Paused },
                 Step{ DownloadStatus::Downloading, 62.5, 0.625, State::Normal },
                 Step{ DownloadStatus::Failed, 62.5, 0.625, State::Error },
                 Step{ DownloadStatus::Downloading, 100, 1.0, State::Normal },
                 Step{ DownloadStatus::Completed, 100, std::nullopt, State::Normal } }) {
            download->Set(step.status, step.percentage);
            QCOMPARE(entry.Progress(), step.progress);
            QCOMPARE(entry.State(), step.state);
        }
    }
};

KORVANE_TEST_MAIN(TestWindowsTaskbar)
#include "tst_windowstaskbar.moc"
