#include "EmbeddedAssets.h"

#include <Kit/AssetLoader.h>

#include <QCoreApplication>

namespace Korvane::Client::EmbeddedAssets {

QUrl Root()
{
    return Kit::AssetLoader::Root(ModuleName.toString());
}

void Register()
{
    static const bool registered = [] {
        // The package is part of the executable: a package that does not read is a broken build.
        const QByteArrayView bytes = PackageBytes();
        QString error;
        std::optional<Kit::AssetPackage> package =
            Kit::AssetPackage::Read(QByteArray::fromRawData(bytes.data(), bytes.size()), error);
        if (!package) {
            qFatal("The embedded asset package is damaged: %ls", qUtf16Printable(error));
        }
        Kit::AssetLoader::RegisterPackage(ModuleName.toString(), std::move(*package));
        Kit::AssetLoader::SetDocumentRoot(Root());
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace Korvane::Client::EmbeddedAssets

namespace {
// The package is part of the program from its start, before the application object exists.
void RegisterEmbeddedAssets()
{
    Korvane::Client::EmbeddedAssets::Register();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(RegisterEmbeddedAssets)
