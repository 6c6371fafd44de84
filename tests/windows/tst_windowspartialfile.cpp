// The file a download grows in, on Windows under Wine: created new or opened only when its name
// leads to a regular file of this user with no other name, locked by its share mode while open,
// deleted and renamed through the open handle, never in place of another name. What is refused
// is left as it was.
#include <Services/Update/PartialFile.h>

#include <TestMain.h>

#include <QTemporaryDir>

#include <windows.h>

using namespace Qt::StringLiterals;
using Korvane::Client::Services::Update::PartialFile;

namespace {
const wchar_t *Wide(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class TestWindowsPartialFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void growsAcrossOpensAndGetsAFreeName()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(u"k.bin.part"_s);
        QString error;
        {
            PartialFile file(directory.path(), u"k.bin"_s);
            bool created = false;
            QVERIFY2(file.Open(error, &created), qPrintable(error));
            QVERIFY(created);
            QVERIFY2(file.Write("abc", 3, error), qPrintable(error));
        }
        PartialFile file(directory.path(), u"k.bin"_s);
        bool created = true;
        QVERIFY2(file.Open(error, &created), qPrintable(error));
        QVERIFY(!created);
        QCOMPARE(file.Size(), 3);
        QVERIFY2(file.Write("de", 2, error), qPrintable(error));
        char read[8] {};
        QCOMPARE(file.ReadAt(1, read, sizeof read), 4);
        QCOMPARE(QByteArray(read, 4), "bcde");

        // The final name is taken by another file, which stays as it is.
        WriteFile(directory.filePath(u"k.bin"_s), "theirs");
        QString target;
        QVERIFY2(file.Publish(target, error), qPrintable(error));
        QCOMPARE(QDir::toNativeSeparators(target), QDir::toNativeSeparators(directory.filePath(u"k (2).bin"_s)));
        QVERIFY(!file.IsOpen());
        QCOMPARE(Contents(target), "abcde");
        QCOMPARE(Contents(directory.filePath(u"k.bin"_s)), "theirs");
        QVERIFY(!QFileInfo::exists(path));
    }

    // While one has the file open, a second is turned away and no one else renames or deletes it;
    // Remove deletes it, and closing lets the next one in.
    void theShareModeIsTheLock()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(u"k.bin.part"_s);
        QString error;
        PartialFile first(directory.path(), u"k.bin"_s);
        QVERIFY2(first.Open(error), qPrintable(error));
        QVERIFY2(first.Write("abc", 3, error), qPrintable(error));

        PartialFile second(directory.path(), u"k.bin"_s);
        QVERIFY(!second.Open(error));
        QCOMPARE(error, u"another Korvane Client is writing this file: %1"_s.arg(QDir::toNativeSeparators(path)));
        QVERIFY(!::MoveFileW(Wide(QDir::toNativeSeparators(path)), Wide(QDir::toNativeSeparators(path + u"x"_s))));
        QVERIFY(!::DeleteFileW(Wide(QDir::toNativeSeparators(path))));
        char read[4] {};
        QCOMPARE(first.ReadAt(0, read, sizeof read), 3);
        QCOMPARE(QByteArray(read, 3), "abc");

        first.Close();
        QVERIFY2(second.Open(error), qPrintable(error));
        second.Remove();
        QVERIFY(!second.IsOpen());
        QVERIFY(!QFileInfo::exists(path));
    }

    // Names that lead elsewhere or to something that is not this user's file: refused, and left
    // as they were by Open and by Remove.
    void hostilePartialFilesAreLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");

        QTest::newRow("hard link to a file outside") << u"hard link"_s << u"has other names (hard links)"_s;
        QTest::newRow("symbolic link to a file outside") << u"symbolic link"_s << u"is a symbolic link"_s;
        QTest::newRow("folder") << u"folder"_s << u"is not a regular file"_s;
        QTest::newRow("another user's file") << u"other owner"_s << u"belongs to another user"_s;
    }

    void hostilePartialFilesAreLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir directory;
        const QString outside = directory.filePath(u"outside.txt"_s);
        WriteFile(outside, "precious");
        const QString part = QDir::toNativeSeparators(directory.filePath(u"k.bin.part"_s));
        if (kind == u"hard link"_s) {
            QVERIFY(::CreateHardLinkW(Wide(part), Wide(QDir::toNativeSeparators(outside)), nullptr));
        } else if (kind == u"symbolic link"_s) {
            const DWORD attributes = ::CreateSymbolicLinkW(Wide(part), Wide(QDir::toNativeSeparators(outside)), 0)
                ? ::GetFileAttributesW(Wide(part))
                : INVALID_FILE_ATTRIBUTES;
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                QSKIP("no symbolic link here (Wine 8 makes none, and shows a Unix link as its target)");
            }
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir(directory.path()).mkdir(u"k.bin.part"_s));
        } else {
            // Made by the test's wrapper, owned by another Unix user (Wine gives it that user's SID).
            const QString foreign = qEnvironmentVariable("KORVANE_FOREIGN_DIR");
            if (foreign.isEmpty()) {
                QSKIP("no file of another user (the wrapper makes one when it runs as root)");
            }
            QVERIFY(QFileInfo::exists(QDir(foreign).filePath(u"foreign.bin.part"_s)));
            QCOMPARE(Contents(QDir(foreign).filePath(u"foreign.bin.part"_s)), "theirs");
            PartialFile file(foreign, u"foreign.bin"_s);
            QString error;
            QVERIFY(!file.Open(error));
            QVERIFY2(error.contains(reason), qPrintable(error));
            file.Remove();
            QCOMPARE(Contents(QDir(foreign).filePath(u"foreign.bin.part"_s)), "theirs");
            return;
        }
        PartialFile file(directory.path(), u"k.bin"_s);
        QString error;
        QVERIFY(!file.Open(error));
        QVERIFY2(error.startsWith(part + u' ') && error.contains(reason) && error.endsWith(u"; it was left as it is"_s),
            qPrintable(error));
        QVERIFY(!file.IsOpen());
        file.Remove();
        QCOMPARE(Contents(outside), "precious");
        QVERIFY(QFileInfo::exists(part));
    }

    // A device name from a URL: older Windows opens "NUL.part" as the null device. Either it is
    // refused as no file, or what opens is a real file in the folder; never a device.
    void aDeviceIsNoFile()
    {
        QTemporaryDir directory;
        PartialFile file(directory.path(), u"NUL"_s);
        QString error;
        if (file.Open(error)) {
            QVERIFY2(file.Write("abc", 3, error), qPrintable(error));
            QCOMPARE(file.Size(), 3);
            QVERIFY(QDir(directory.path()).entryList(QDir::Files).contains(u"NUL.part"_s, Qt::CaseInsensitive));
        } else {
            QVERIFY2(error.contains(u"is not a regular file"_s), qPrintable(error));
        }
    }
};

KORVANE_TEST_MAIN(TestWindowsPartialFile)
#include "tst_windowspartialfile.moc"
