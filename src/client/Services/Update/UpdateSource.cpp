#include "UpdateSource.h"

#include "FeedReader.h"
#include "HttpDownloadService.h"
#include "SignatureCheck.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

QByteArray BuiltInPublicKey()
{
#ifdef KORVANE_UPDATE_PUBLIC_KEY
    return QByteArray::fromBase64(QByteArrayLiteral(KORVANE_UPDATE_PUBLIC_KEY));
#else
    return {};
#endif
}

std::shared_ptr<HttpDownloadService> CreateUpdateDownload(const UpdateSource &source, QString &error)
{
    std::optional<UpdateFeed> feed = ReadUpdateFeed(source.feed, error);
    if (!feed) {
        return nullptr;
    }
    return CreateUpdateDownload(source, std::move(*feed), error);
}

std::shared_ptr<HttpDownloadService> CreateUpdateDownload(const UpdateSource &source, UpdateFeed feed, QString &error)
{
    std::unique_ptr<SignatureCheck> signatureCheck;
    // A key on the command line is one more key the file may be signed with, never one in place
    // of the key built in: that one keeps its word however the program is started.
    QList<QByteArray> publicKeys;
    for (const QByteArray &key : { BuiltInPublicKey(), source.publicKey }) {
        if (!key.isEmpty() && !publicKeys.contains(key)) {
            publicKeys << key;
        }
    }
    if (!publicKeys.isEmpty()) {
        signatureCheck = SignatureCheck::Create(publicKeys, error);
        if (!signatureCheck) {
            return nullptr;
        }
    }
    DownloadSettings settings;
    settings.feed = std::move(feed);
    settings.outputDirectory = source.outputDirectory;
    if (settings.outputDirectory.isEmpty()) {
        settings.outputDirectory = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    }
    if (settings.outputDirectory.isEmpty()) {
        settings.outputDirectory = QDir::currentPath();
    }
    return std::make_shared<HttpDownloadService>(std::move(settings), std::move(signatureCheck));
}

} // namespace Korvane::Client::Services::Update
