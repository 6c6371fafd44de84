// The Windows resources the program's executable carries: version information from the project's
// version, the application manifest and the icon. Checked in this test's own executable, which
// links the same resource object, and in the program's when it is built.
#include <ClientVersion.h>

#include <TestMain.h>

#include <QFile>

#include <qt_windows.h>

using namespace Qt::StringLiterals;

namespace {

// The module whose resources are looked at, loaded as data when it is not this process.
struct Module {
    HMODULE handle = nullptr;
    QString path;
};

QByteArray Resource(HMODULE module, LPCWSTR type, int id)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!found) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, found);
    return QByteArray(static_cast<const char *>(LockResource(loaded)), static_cast<qsizetype>(SizeofResource(module, found)));
}

// A string of the version information's first (US English, Unicode) table.
QString VersionString(const QByteArray &info, const QString &key)
{
    const std::wstring query = (u"\\StringFileInfo\\040904B0\\"_s + key).toStdWString();
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.constData(), query.c_str(), &value, &length) || !value) {
        return {};
    }
    return QString::fromWCharArray(static_cast<const wchar_t *>(value));
}

} // namespace

class TestWindowsResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void carriesVersionManifestAndIcon_data()
    {
        QTest::addColumn<QString>("path"); // empty: this test's own executable
        QTest::newRow("resource object") << QString();
#ifdef KORVANE_CLIENT_EXE
        QTest::newRow("korvane-client.exe") << QStringLiteral(KORVANE_CLIENT_EXE);
#endif
    }

    void carriesVersionManifestAndIcon()
    {
        QFETCH(QString, path);
        const QString file = path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
        HMODULE module = path.isEmpty() ? GetModuleHandleW(nullptr)
                                        : LoadLibraryExW(reinterpret_cast<const wchar_t *>(path.utf16()), nullptr,
                                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        QVERIFY(module);

        // Version information: 1.0.0.0 for project version 1.0.0, in the numbers and the strings.
        const QString version = QString::fromLatin1(Korvane::Client::ClientVersion) + u".0"_s;
        const std::wstring wideFile = file.toStdWString();
        const DWORD size = GetFileVersionInfoSizeW(wideFile.c_str(), nullptr);
        QVERIFY2(size > 0, "no version information");
        QByteArray info(static_cast<qsizetype>(size), '\0');
        QVERIFY(GetFileVersionInfoW(wideFile.c_str(), 0, size, info.data()));
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT fixedLength = 0;
        QVERIFY(VerQueryValueW(info.constData(), L"\\", reinterpret_cast<void **>(&fixed), &fixedLength));
        const QString numbers = u"%1.%2.%3.%4"_s.arg(HIWORD(fixed->dwFileVersionMS))
                                    .arg(LOWORD(fixed->dwFileVersionMS))
                                    .arg(HIWORD(fixed->dwFileVersionLS))
                                    .arg(LOWORD(fixed->dwFileVersionLS));
        QCOMPARE(numbers, version);
        QCOMPARE(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        QCOMPARE(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        QCOMPARE(VersionString(info, u"FileVersion"_s), version);
        QCOMPARE(VersionString(info, u"ProductVersion"_s), version);
        QCOMPARE(VersionString(info, u"ProductName"_s), u"Korvane Client"_s);

        // The manifest the loader reads: our identity, no elevation, Windows 10 and later.
        const QByteArray manifest = Resource(module, MAKEINTRESOURCEW(24), 1);
        QVERIFY2(!manifest.isEmpty(), "no application manifest");
        QVERIFY(manifest.contains(R"(name="Korvane.Client.Desktop")"));
        QVERIFY(manifest.contains(R"(level="asInvoker")"));
        QVERIFY(manifest.contains("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"));

        // The icon: one group holding every image of the logo's .ico file.
        QFile ico(QStringLiteral(KORVANE_LOGO_ICO));
        QVERIFY(ico.open(QIODevice::ReadOnly));
        const QByteArray icoHeader = ico.read(6);
        const QByteArray group = Resource(module, MAKEINTRESOURCEW(14), 1);
        QVERIFY2(group.size() >= 6, "no icon");
        QCOMPARE(group.mid(4, 2), icoHeader.mid(4, 2)); // the image count

        if (!path.isEmpty()) {
            FreeLibrary(module);
        }
    }
};

KORVANE_TEST_MAIN(TestWindowsResources)
#include "tst_windowsresources.moc"
