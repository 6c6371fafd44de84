// The ICO icon: any bytes either make an icon, whose every image then decodes or shows as
// nothing at any size asked, or are refused with a reason.
#include "FuzzApplication.h"
#include "FuzzInput.h"

#include <Kit/Assets/IcoIconEngine.h>

#include <QPixmap>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::unique_ptr<Korvane::Kit::IcoIconEngine> engine =
        Korvane::Kit::IcoIconEngine::TryCreate(bytes, QStringLiteral("fuzz.ico"), error);
    if (!engine) {
        if (error.isEmpty()) {
            std::abort();
        }
        return 0;
    }
    QList<QSize> sizes = engine->availableSizes(QIcon::Normal, QIcon::Off);
    sizes << QSize(1, 1) << QSize(16, 16) << QSize(48, 24) << QSize(300, 300);
    for (const QSize wanted : std::as_const(sizes)) {
        (void)engine->actualSize(wanted, QIcon::Normal, QIcon::Off);
        (void)engine->pixmap(wanted, QIcon::Normal, QIcon::Off);
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Korvane::Fuzz::SilenceMessages();
    Korvane::Fuzz::EnsureApplication();
    return 0;
}
