#include "DownloadFile.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
constexpr qint64 ReadChunkBytes = 256 * 1024;
// What one step of a digest reads at most, so the window's tick keeps its second.
constexpr qint64 BytesPerStep = 4 * 1024 * 1024;
} // namespace

DownloadFile::DownloadFile(QString directory, QString fileName, SignatureCheck *signatureCheck)
    : m_file(std::move(directory), std::move(fileName))
    , m_hasher(signatureCheck)
{
}

DownloadFile::~DownloadFile() = default;

bool DownloadFile::Open(QString &error)
{
    return m_file.Open(error);
}

qint64 DownloadFile::Size() const
{
    return m_file.Size();
}

QDateTime DownloadFile::ModificationTime() const
{
    return m_file.ModificationTime();
}

bool DownloadFile::Truncate(qint64 size, QString &error)
{
    return m_file.Truncate(size, error);
}

bool DownloadFile::Append(QByteArrayView bytes, QString &error, bool *noSpace)
{
    return m_file.Write(bytes.constData(), bytes.size(), error, noSpace);
}

void DownloadFile::Digest(qint64 size, QByteArray signature, Digested done)
{
    const quint64 serial = ++m_digestSerial;
    m_hasher.Reset();
    m_digestSize = size;
    m_signature = std::move(signature);
    m_digested = std::move(done);
    m_buffer.resize(ReadChunkBytes);
    QMetaObject::invokeMethod(&m_steps, [this, serial] { DigestStep(serial); }, Qt::QueuedConnection);
}

void DownloadFile::DigestStep(quint64 serial)
{
    if (serial != m_digestSerial) {
        return;
    }
    // What is checked is what the partial file holds now, read back from the disk, not the bytes
    // as they went by: a file changed meanwhile (by hand while paused, by a program that ignores
    // the lock) shows here.
    const qint64 total = m_digestSize;
    for (qint64 step = 0; step < BytesPerStep && m_hasher.Size() < total;) {
        const qint64 offset = m_hasher.Size();
        const qint64 read = m_file.ReadAt(offset, m_buffer.data(), std::min(ReadChunkBytes, total - offset));
        if (read < 0) {
            ++m_digestSerial;
            m_digested(std::nullopt);
            return;
        }
        if (read == 0) {
            break;
        }
        m_hasher.Add(QByteArrayView(m_buffer.constData(), read));
        step += read;
    }
    const qint64 hashed = m_hasher.Size();
    if (hashed < total && m_file.Size() >= total) {
        // The next piece on the next turn of the event loop, after whatever else waits (the tick).
        QMetaObject::invokeMethod(&m_steps, [this, serial] { DigestStep(serial); }, Qt::QueuedConnection);
        return;
    }
    ++m_digestSerial;
    const qint64 size = hashed == m_file.Size() ? hashed : -1;
    m_digested(m_hasher.Result(size, m_signature));
}

void DownloadFile::Suspend(const QDateTime &time)
{
    ++m_digestSerial;
    if (m_file.IsOpen() && time.isValid()) {
        m_file.SetModificationTime(time);
    }
}

void DownloadFile::Close()
{
    ++m_digestSerial;
    m_file.Close();
}

void DownloadFile::Remove()
{
    ++m_digestSerial;
    m_file.Remove();
}

bool DownloadFile::Publish(QString &target, QString &error)
{
    ++m_digestSerial;
    return m_file.Publish(target, error);
}

} // namespace Korvane::Client::Services::Update
