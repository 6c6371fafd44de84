#pragma once

#include <QByteArray>
#include <QIcon>
#include <QUrl>

namespace Kit {

// Opens the program's embedded assets.
class AssetLoader
{
public:
    // The asset's bytes; empty when there is no such asset.
    [[nodiscard]] static QByteArray Open(const QUrl &url);

    // A window icon with every image of an ICO asset; a null icon when the asset is missing.
    [[nodiscard]] static QIcon LoadIcon(const QUrl &url);
};

} // namespace Kit
