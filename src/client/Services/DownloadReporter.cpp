/*
 * Turns a download service's events into status lines on the error sink and, with jsonProgress,
 * into compact JSON lines on the progress sink. A Completed or Failed status is parked in
 * m_pendingEnd and written by whichever comes next: a message change, the completion event,
 * another status, or the destructor. A service that implements IDownloadResult has its end written
 * at once. ExitCode reports UpToDate once ReportUpToDate has run, and otherwise maps the service's
 * status.
 */
#include "DownloadReporter.h"

#include "IDownloadResult.h"
#include "IDownloadService.h"
#include "Models/DownloadStatistics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services {

namespace {

QString StatusName(DownloadStatus status)
{
    return QString::fromLatin1(QMetaEnum::fromType<DownloadStatus>().valueToKey(int(status)));
}

// Characters that change how the text around them is laid out or shown: the bidirectional
// marks, embeddings, overrides and isolates.
bool IsFormatting(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

DownloadReporter::DownloadReporter(IDownloadService &service, Options options, Sink errorLines, Sink progressLines)
    : m_service(service)
    , m_options(std::move(options))
    , m_errorLines(std::move(errorLines))
    , m_progressLines(std::move(progressLines))
{
    // Handlers capture this, so the service must outlive the reporter, whose destructor still
    // reads it through WriteEnd.
    m_subscriptions.push_back(
        m_service.StatusChanged().Subscribe([this](DownloadStatus status) { OnStatusChanged(status); }));
    // A message change flushes a pending end, so a message set after Completed or Failed is the
    // one its line shows.
    m_subscriptions.push_back(m_service.MessageChanged().Subscribe([this](const QString &) { WriteEnd(); }));
    m_subscriptions.push_back(m_service.DownloadCompleted().Subscribe([this] { WriteEnd(); }));
    if (m_options.jsonProgress) {
        m_subscriptions.push_back(m_service.ProgressChanged().Subscribe(
            [this](Models::DownloadStatistics *) { WriteProgress(StatusName(m_service.Status())); }));
    }
}

DownloadReporter::~DownloadReporter()
{
    WriteEnd();
}

QString DownloadReporter::PlainLine(const QString &text, qsizetype limit)
{
    QString line;
    // Working on code points keeps surrogate pairs whole while filtering.
    for (const char32_t c : QStringView(text).toUcs4()) {
        if (c == u'\n' || c == u'\r' || c == u'\t') {
            line += u' ';
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || IsFormatting(c)) {
            continue;
        } else {
            line += QChar::fromUcs4(c);
        }
        // Size counts UTF-16 units: with limit 100 and 99 units kept, a two-unit character makes
        // 101, truncation leaves a lone high surrogate, and it is chopped to 99.
        if (line.size() >= limit) {
            line.truncate(limit);
            if (line.back().isHighSurrogate()) {
                line.chop(1);
            }
            break;
        }
    }
    return line;
}

QString DownloadReporter::Version() const
{
    const Models::DownloadStatistics *statistics = m_service.Statistics();
    return statistics ? PlainLine(statistics->Version().toString(), 100) : QString();
}

void DownloadReporter::OnStatusChanged(DownloadStatus status)
{
    WriteEnd();
    const Models::DownloadStatistics *statistics = m_service.Statistics();
    switch (status) {
    case DownloadStatus::Downloading:
        // trimmed removes the trailing space when Version is empty, leaving just "downloading".
        WriteError(u"downloading %1"_s.arg(Version()).trimmed());
        break;
    case DownloadStatus::Paused:
        WriteError(u"paused at %1 of %2 bytes"_s.arg(statistics ? statistics->BytesReceived() : 0)
                .arg(statistics ? statistics->TotalBytesToReceive() : 0));
        break;
    case DownloadStatus::NotStarted:
        WriteError(u"stopped"_s);
        break;
    case DownloadStatus::Completed:
    case DownloadStatus::Failed:
        // Without IDownloadResult the path or reason is the service's message, which may change
        // only after this status, so the line waits.
        m_pendingEnd = status;
        // A service that tells its result outright has nothing more to say.
        if (dynamic_cast<const IDownloadResult *>(&m_service)) {
            WriteEnd();
        }
        // Returning skips the JSON below; WriteEnd writes the end's JSON itself, so it appears
        // once.
        return;
    }
    if (m_options.jsonProgress) {
        WriteProgress(StatusName(status));
    }
}

void DownloadReporter::WriteEnd()
{
    // Taking and clearing the pending end in one step writes each end at most once, however many
    // events follow.
    const std::optional<DownloadStatus> end = std::exchange(m_pendingEnd, std::nullopt);
    if (!end) {
        return;
    }
    const auto *result = dynamic_cast<const IDownloadResult *>(&m_service);
    // Example: Completed with saved path /tmp/a.tar.xz writes "completed: /tmp/a.tar.xz"; an empty
    // path writes "completed".
    if (*end == DownloadStatus::Completed) {
        const QString path = result ? result->SavedFilePath() : m_service.Message();
        WriteError(path.isEmpty() ? u"completed"_s : u"completed: "_s + PlainLine(path));
    } else {
        const QString reason = result ? result->FailureReason() : m_service.Message();
        WriteError(reason.isEmpty() ? u"failed"_s : u"failed: "_s + PlainLine(reason));
    }
    if (m_options.jsonProgress) {
        WriteProgress(StatusName(*end));
    }
}

void DownloadReporter::ReportUpToDate(const QString &offered, const QString &current)
{
    m_upToDate = true;
    WriteError(u"up to date: the update's version %1 is not newer than %2"_s.arg(
        PlainLine(offered, 100), PlainLine(current, 100)));
    if (m_options.jsonProgress) {
        WriteProgress(u"UpToDate"_s);
    }
}

int DownloadReporter::ExitCode() const
{
    if (m_upToDate) {
        return ExitCode::UpToDate;
    }
    // Paused, Downloading or NotStarted at exit all count as Cancelled.
    switch (m_service.Status()) {
    case DownloadStatus::Completed:
        return ExitCode::Completed;
    case DownloadStatus::Failed:
        return ExitCode::Failed;
    default:
        return ExitCode::Cancelled;
    }
}

void DownloadReporter::WriteError(const QString &text)
{
    if (m_errorLines) {
        // Lines go out prefixed with the program name and in the local 8-bit encoding; with no
        // error sink nothing is written.
        m_errorLines((m_options.program + u": "_s + text + u'\n').toLocal8Bit());
    }
}

void DownloadReporter::WriteProgress(const QString &status)
{
    if (!m_progressLines) {
        return;
    }
    const Models::DownloadStatistics *statistics = m_service.Statistics();
    QJsonObject object { { u"status"_s, status } };
    if (statistics) {
        // Speed is held in MiB per second and scaled back to bytes: 2.0 gives 2097152.
        const double bytesPerSecond = std::round(statistics->Speed() * 1024.0 * 1024.0);
        object.insert(u"version"_s, Version());
        object.insert(u"bytesReceived"_s, double(statistics->BytesReceived()));
        object.insert(u"totalBytes"_s, double(statistics->TotalBytesToReceive()));
        object.insert(u"bytesPerSecond"_s, std::isfinite(bytesPerSecond) ? bytesPerSecond : 0.0);
        object.insert(u"secondsLeft"_s, std::floor(statistics->Remaining().TotalSeconds()));
        object.insert(u"percentage"_s, statistics->ProgressPercentage());
    }
    object.insert(u"message"_s, PlainLine(m_service.Message()));
    // Compact output contains no newlines, so each object is exactly one line.
    m_progressLines(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace Korvane::Client::Services
