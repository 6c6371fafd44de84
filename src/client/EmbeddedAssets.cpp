#include "EmbeddedAssets.h"

#include <Kit/Assets/AssetLoader.h>

#include <QCoreApplication>

namespace Korvane::Client::EmbeddedAssets {

QUrl Root()
{
    return Kit::AssetLoader::Root(ModuleName.toString());
}

void Register()
{
    static const bool registered = [] {
        // The packages are part of the executable: one that does not read is a broken build.
        const auto read = [](QByteArrayView bytes, const char *what) {
            QString error;
            std::optional<Kit::AssetPackage> package =
                Kit::AssetPackage::Read(QByteArray::fromRawData(bytes.data(), bytes.size()), error);
            if (!package) {
                qFatal("The embedded %s is damaged: %ls", what, qUtf16Printable(error));
            }
            return std::move(*package);
        };
        Kit::AssetLoader::RegisterPackage(ModuleName.toString(), read(PackageBytes(), "asset package"),
            read(ImageCopyBytes(), "package of image copies"));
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
