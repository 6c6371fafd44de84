// The asset package reader and the image copies read over it: any bytes either read as a package
// whose every entry lies within them, or are refused; the copies of any entry are made or refused
// without reading outside the package, whatever size they are asked for.
//   input: int32 width, int32 height (the size to draw at), then the package
#include "FuzzApplication.h"
#include "FuzzInput.h"

#include <Kit/Assets/AssetPackage.h>
#include <Kit/Assets/ImageCopies.h>

using Korvane::Kit::AssetPackage;
using Korvane::Kit::ImageCopies;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Korvane::Fuzz::FuzzInput input(data, size);
    const QSize target(input.Take<qint32>(), input.Take<qint32>());
    QString error;
    const std::optional<AssetPackage> package = AssetPackage::Read(input.Rest(), error);
    if (!package) {
        return 0;
    }
    std::size_t sum = 0;
    for (const AssetPackage::Entry &entry : package->Entries()) {
        const std::optional<QByteArrayView> view = package->View(entry.path);
        for (const char byte : *view) {
            sum += std::uint8_t(byte);
        }
    }
    const ImageCopies copies(*package);
    for (const AssetPackage::Entry &entry : package->Entries()) {
        if (const std::optional<QSize> original = copies.Original(entry.path)) {
            for (const QSize size : ImageCopies::Sizes(*original)) {
                const QImage copy = copies.Copy(entry.path, size);
                sum += copy.isNull() ? 0 : std::size_t(copy.pixel(copy.width() - 1, copy.height() - 1));
            }
            const QImage best = copies.Best(entry.path, *original, target);
            sum += best.isNull() ? 0 : std::size_t(best.pixel(0, 0));
        }
        for (const QImage &image : copies.IconImages(entry.path)) {
            sum += std::size_t(image.pixel(image.width() - 1, image.height() - 1));
        }
    }
    // Kept, so that every byte above is read.
    __asm__ volatile("" : : "g"(sum) : "memory");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Korvane::Fuzz::SilenceMessages();
    Korvane::Fuzz::EnsureApplication();
    return 0;
}
