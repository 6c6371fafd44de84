/*
 * Runs the update without a window. Run makes a QCoreApplication, creates the download from the
 * command line's update source, and checks the offered version against the current one. It then
 * starts the download and runs the event loop until the download completes or fails, or a signal
 * arrives. A DownloadReporter attached to the download writes the progress lines and decides the
 * exit code that Run returns. On Unix, SIGINT, SIGTERM and SIGHUP become a quit through a pipe
 * read in the event loop.
 */
#include "MachineMode.h"

#include "Models/DownloadStatistics.h"
#include "Services/DownloadReporter.h"
#include "Services/IDownloadService.h"
#include "Services/Update/HttpDownloadService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace Korvane::Client {

namespace {

Services::DownloadReporter::Sink WriteTo(FILE *stream)
{
    return [stream](const QByteArray &line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stream);
        std::fflush(stream);
    };
}

#ifdef Q_OS_UNIX
// A signal becomes a byte on this pipe, read in the event loop.
int s_signalPipe[2] = { -1, -1 };

// The handler only writes one byte; the quit itself happens in the event loop once the notifier
// sees the byte.
void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
}
#endif

} // namespace

int MachineMode::Run(int &argc, char **argv, const CommandLine::Result &commandLine)
{
    QCoreApplication application(argc, argv);
    const QString program = QFileInfo(QCoreApplication::arguments().value(0)).fileName();
    Services::DownloadReporter::Options options { program.isEmpty() ? u"korvane-client"_s : program,
        commandLine.jsonProgress };
    const auto errors = WriteTo(stderr);

    QString error;
    const std::shared_ptr<Services::IDownloadService> download
        = Services::Update::CreateUpdateDownload(*commandLine.update, error);
    // A download that cannot be made ends the run with Failed before any reporter exists;
    // PlainLine turns the error into a single line.
    if (!download) {
        errors((options.program + u": failed: "_s + Services::DownloadReporter::PlainLine(error) + u'\n').toLocal8Bit());
        return Services::ExitCode::Failed;
    }
    Services::DownloadReporter reporter(
        *download, options, errors, commandLine.jsonProgress ? WriteTo(stdout) : Services::DownloadReporter::Sink());

    const QString offered = download->Statistics()->Version().toString();
    // The version is checked before Start, so an up-to-date or malformed feed never downloads
    // anything; when up to date, the reporter records the result and supplies the exit code.
    switch (Services::Update::CheckVersion(offered, commandLine.currentVersion)) {
    case Services::Update::VersionCheck::Malformed:
        errors((options.program + u": failed: the update feed's version \"%1\" is not a version\n"_s.arg(
                    Services::DownloadReporter::PlainLine(offered, 100)))
                .toLocal8Bit());
        return Services::ExitCode::Failed;
    case Services::Update::VersionCheck::UpToDate:
        reporter.ReportUpToDate(offered, commandLine.currentVersion->ToString());
        return reporter.ExitCode();
    case Services::Update::VersionCheck::Newer:
        break;
    }

#ifdef Q_OS_UNIX
    std::unique_ptr<QSocketNotifier> signals;
    // If the pipe cannot be made, no handlers are installed and the signals keep their default
    // action. O_NONBLOCK means a write from the signal handler never blocks, even when the pipe is
    // full.
    if (::pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        signals = std::make_unique<QSocketNotifier>(s_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signals.get(), &QSocketNotifier::activated, &application, [] { QCoreApplication::quit(); });
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
            ::sigaction(signal, &action, nullptr);
        }
    }
#endif

    // Completed or Failed ends the loop through a queued call, so the quit runs only after this
    // emission has reached every subscriber, the reporter included.
    const Kit::Subscription ended = download->StatusChanged().Subscribe([](Services::DownloadStatus status) {
        if (status == Services::DownloadStatus::Completed || status == Services::DownloadStatus::Failed) {
            // After the reporter and every other subscriber have seen it.
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        }
    });
    download->Start();
    QCoreApplication::exec();
    const int exitCode = reporter.ExitCode();
    // Taking the Cancelled path means the loop ended, for example by a signal, before the download
    // completed, so the reporter's code is Cancelled and one extra line says so.
    if (exitCode == Services::ExitCode::Cancelled) {
        errors((options.program + u": cancelled\n"_s).toLocal8Bit());
    }
    return exitCode;
}

} // namespace Korvane::Client
