/*
 * Checks the asset package format by writing packages with AssetPackage::Write, reading them back
 * with AssetPackage::Read, and comparing both against bytes built by hand. The helpers Le32,
 * Package and Entry assemble the little-endian layout field by field, so each malformed row can
 * break exactly one field. ExactCopy puts every input in a heap block of exactly its size, so the
 * sanitizer flags any read past the end. Read signals failure with an empty result and an error
 * string, which the malformed rows match word for word. Write signals bad input by throwing
 * std::invalid_argument.
 */
#include <Kit/Assets/AssetPackage.h>

#include <TestMain.h>

#include <QtEndian>

#include <limits>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Korvane::Kit::AssetFile;
using Korvane::Kit::AssetPackage;

namespace {

// Encodes one signed 32-bit field as four little-endian bytes, the form used for the index length,
// version, count, offsets and sizes.
QByteArray Le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A package by hand: index length, version, count, then the index's entries and the data as given.
QByteArray Package(qint32 indexLength, qint32 version, qint32 count, const QByteArray &entries,
    const QByteArray &data = {})
{
    // The index length counts only what follows it up to the data: version, count and entries, but
    // not itself. For SmallPackage that is 31 = 8 + 11 + 12, and the whole package is 4 + 31 + 3 =
    // 38 bytes.
    return Le32(indexLength) + Le32(version) + Le32(count) + entries + data;
}

QByteArray Entry(const QByteArray &path, qint32 offset, qint32 size)
{
    // Writes the path length as a single byte, which matches the 7-bit encoding only below 128;
    // the "two-byte length" row needs two bytes for 128. An entry is then length byte, path and 8
    // bytes of offset and size, so "/a" takes 1 + 2 + 8 = 11 bytes.
    return char(path.size()) + path + Le32(offset) + Le32(size);
}

// Reads from a heap block of exactly the package's size, so that the address sanitizer sees any
// read past its end.
struct ExactCopy
{
    // Allocates at least one byte, so even empty input gets its own block, while size stays 0.
    explicit ExactCopy(const QByteArray &bytes)
        : storage(new char[size_t(qMax<qsizetype>(bytes.size(), 1))])
        , size(bytes.size())
    {
        std::copy(bytes.cbegin(), bytes.cend(), storage.get());
    }
    // fromRawData wraps the block without copying, so the reader works on this exact allocation
    // and an overread leaves the block.
    [[nodiscard]] QByteArray View() const { return QByteArray::fromRawData(storage.get(), size); }

    std::unique_ptr<char[]> storage;
    qsizetype size;
};

// "/a" holding "xyz" and "/bc" holding nothing, written out by hand.
const QByteArray SmallPackage = QByteArray::fromHex("1f000000" // index length 31
                                                    "02000000" // version 2
                                                    "02000000" // 2 entries
                                                    "022f61" // "/a"
                                                    "00000000" "03000000" // offset 0, size 3
                                                    "032f6263" // "/bc"
                                                    "03000000" "00000000" // offset 3, size 0
                                                    "78797a"); // "xyz"

} // namespace

class TestAssetPackage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesTheExactBytes()
    {
        // With no alignment argument the data is packed back to back, matching the hand-built
        // offsets 0 and 3. Comparing as hex makes a mismatch readable in the failure output.
        QCOMPARE(AssetPackage::Write({ { u"/a"_s, "xyz" }, { u"/bc"_s, {} } }).toHex(), SmallPackage.toHex());
    }

    void roundTrip()
    {
        // A 200-byte path takes a two-byte length; a UTF-8 path is stored as its bytes.
        const QString longPath = u'/' + QString(199, u'p');
        const QList<AssetFile> files {
            { u"/Assets/ä€.txt"_s, "unicode" },
            { u"/empty"_s, {} },
            { longPath, QByteArray(70000, 'x') },
            { u"/z"_s, QByteArray("\0\1\2", 3) },
        };
        const QByteArray bytes = AssetPackage::Write(files);
        const ExactCopy copy(bytes);
        QString error;
        const auto package = AssetPackage::Read(copy.View(), error);
        QVERIFY2(package, qPrintable(error));

        // "/Assets/ä€.txt" is 17 UTF-8 bytes (8 + 2 for ä + 3 for € + 4), and the 200-byte path
        // takes a 2-byte length. That gives 8 + 26 + 15 + 210 + 11 = 270.
        const qint32 expectedIndex = 8 + (1 + 17 + 8) + (1 + 6 + 8) + (2 + 200 + 8) + (1 + 2 + 8);
        QCOMPARE(package->IndexLength(), expectedIndex);
        // A 4-byte length field, a 270-byte index, then 7 + 0 + 70000 + 3 data bytes, for 70284 in
        // all.
        QCOMPARE(package->Size(), 4 + expectedIndex + 7 + 0 + 70000 + 3);
        QCOMPARE(package->Entries().size(), size_t(files.size()));
        qint32 offset = 0;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const auto &entry = package->Entries()[size_t(i)];
            QCOMPARE(entry.path, files[i].path);
            QCOMPARE(entry.offset, offset); // back to back, in the order written
            QCOMPARE(package->Data(files[i].path), files[i].data);
            // Offsets accumulate the sizes, so the zero-size "/empty" shares offset 7 with the
            // long-path entry that follows it.
            offset += entry.size;
        }
        // A zero-size entry still counts as present; Contains tests for the path, not for data.
        QVERIFY(package->Contains(u"/empty"_s));
        QVERIFY(!package->Contains(u"/missing"_s));
        QCOMPARE(package->Data(u"/missing"_s), std::nullopt);
    }

    // Each entry starts at a multiple of the alignment from the start of the package, zeros
    // filling the gaps, and a view of it is the package's own bytes.
    void writesEntriesAligned_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::newRow("1: back to back") << 1;
        QTest::newRow("4") << 4;
        QTest::newRow("8") << 8;
        // 64 exceeds every file here, so most gaps are long runs of zeros.
        QTest::newRow("larger than an entry") << 64;
    }

    void writesEntriesAligned()
    {
        QFETCH(int, alignment);
        const QList<AssetFile> files { { u"/a"_s, "xyz" }, { u"/bc"_s, {} }, { u"/d"_s, "12345" }, { u"/e"_s, "!" } };
        const QByteArray bytes = AssetPackage::Write(files, alignment);
        QString error;
        const auto package = AssetPackage::Read(bytes, error);
        QVERIFY2(package, qPrintable(error));
        // Offsets are relative to the first byte after the index, so the first gap is measured
        // from 4 + IndexLength.
        qint64 end = 4 + package->IndexLength();
        for (qsizetype i = 0; i < files.size(); ++i) {
            const qint64 start = 4 + package->IndexLength() + package->Entries()[size_t(i)].offset;
            QCOMPARE(start % alignment, 0);
            // The gap must be shorter than the alignment, so the writer pads only up to the next
            // multiple.
            QVERIFY2(start - end < alignment, "no more padding than needed");
            QCOMPARE(bytes.sliced(end, start - end), QByteArray(start - end, '\0'));
            const std::optional<QByteArrayView> view = package->View(files[i].path);
            QVERIFY(view);
            // Pointer equality shows that View points into the package's bytes rather than into a
            // copy.
            QVERIFY(view->data() == package->Bytes().constData() + start);
            QCOMPARE(view->toByteArray(), files[i].data);
            // The zero-size "/bc" leaves end at its own start, so the padding before "/d" is
            // measured from there.
            end = start + files[i].data.size();
        }
        // Size equal to the end of the last entry means no padding follows the final file.
        QCOMPARE(package->Size(), end);
        QCOMPARE(package->View(u"/missing"_s), std::nullopt);
    }

    void writeRejectsEmptyAndRepeatedPathsAndNoAlignment()
    {
        // The cast drops the result; each call must throw instead of returning a package.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, (void)AssetPackage::Write({ { QString(), "x" } }));
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument, (void)AssetPackage::Write({ { u"/a"_s, "x" }, { u"/a"_s, "y" } }));
        // An alignment of 0 is rejected in the same way as a bad path.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, (void)AssetPackage::Write({ { u"/a"_s, "x" } }, 0));
    }

    void rejectsMalformedPackages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");

        // Max drives the reader's sums (4 + length, offset + size) past the int32 range.
        constexpr qint32 Max = std::numeric_limits<qint32>::max();
        const QByteArray a = Entry("/a", 0, 3);
        const QByteArray bc = Entry("/bc", 3, 0);
        const QByteArray data = "xyz";

        // Without 4 bytes there is no index length to read at all.
        QTest::newRow("empty") << QByteArray() << u"the package is 0 bytes long, too short for its index length"_s;
        QTest::newRow("truncated index length")
            << SmallPackage.first(3) << u"the package is 3 bytes long, too short for its index length"_s;
        QTest::newRow("negative index length") << Package(-1, 2, 0, {}) << u"index length -1 is negative"_s;
        // 7 is below the 8 bytes that the version and count fields need.
        QTest::newRow("index too short for its header")
            << (Le32(7) + Le32(2) + Le32(0)) << u"index length 7 is too short for the version and the entry count"_s;
        // 38 = 4 + 31 + 3, the true size of the package built from the two entries and "xyz".
        QTest::newRow("index longer than the package")
            << Package(1000, 2, 2, a + bc, data) << u"index length 1000 runs past the end of the package (38 bytes)"_s;
        // 4 + Max overflows int32, so the check must not wrap around and accept it.
        QTest::newRow("largest index length")
            << Package(Max, 2, 2, a + bc, data) << u"index length %1 runs past the end of the package (38 bytes)"_s.arg(Max);
        // Package(8, 2, 0, {}) is 12 bytes; cut to 10, it ends inside the count, while 4 + 8 needs
        // 12.
        QTest::newRow("truncated header") << Package(8, 2, 0, {}).first(10)
                                          << u"index length 8 runs past the end of the package (10 bytes)"_s;
        QTest::newRow("unknown version") << Package(31, 1, 2, a + bc, data) << u"version 1 is not supported (expected 2)"_s;
        QTest::newRow("negative entry count") << Package(31, 2, -1, a + bc, data) << u"entry count -1 is negative"_s;
        QTest::newRow("entry count beyond the index")
            << Package(31, 2, 3, a + bc, data) << u"entry count 3 does not fit in an index of 31 bytes"_s;
        // The largest count must be rejected before any per-entry work begins.
        QTest::newRow("largest entry count")
            << Package(31, 2, Max, a + bc, data) << u"entry count %1 does not fit in an index of 31 bytes"_s.arg(Max);
        // After the one 11-byte entry, 31 - 8 - 11 = 12 bytes remain, exactly the unread "/bc"
        // entry.
        QTest::newRow("entry count short of the entries")
            << Package(31, 2, 1, a + bc, data) << u"the index has 12 bytes left after its last entry"_s;
        // An index of 8 + 19 + 2 = 29 bytes ends in the middle of entry 1's length, whose two
        // bytes both ask for more.
        QTest::newRow("unterminated path length")
            << Package(8 + 19 + 2, 2, 2, Entry("/123456789", 0, 0) + "\x80\x80")
            << u"entry 1: path length runs past the end of the index"_s;
        // All ten bytes lie inside the index, so the failure comes from the encoding being too
        // long, not from running out of index.
        QTest::newRow("overlong path length")
            << Package(8 + 10, 2, 1, QByteArray(10, '\x80')) << u"entry 0: path length is not a valid 7-bit encoded int32"_s;
        QTest::newRow("path length beyond int32")
            << Package(8 + 10, 2, 1, QByteArray::fromHex("ffffffff0f") + QByteArray(5, 'x'))
            << u"entry 0: path length is not a valid 7-bit encoded int32"_s;
        // A length of 127 with only 9 path bytes left in the index.
        QTest::newRow("path past the index")
            << Package(8 + 10, 2, 1, "\x7f" + QByteArray(9, '/')) << u"entry 0: path of 127 bytes runs past the end of the index"_s;
        // The same overrun, with the length taking two bytes (128 per the expected message).
        QTest::newRow("path past the index, two-byte length")
            << Package(8 + 11, 2, 1, QByteArray::fromHex("8001") + QByteArray(9, '/'))
            << u"entry 0: path of 128 bytes runs past the end of the index"_s;
        QTest::newRow("empty path") << Package(8 + 10, 2, 1, Entry("", 0, 0) + "x") << u"entry 0: path is empty"_s;
        // 1 + 2 + 8 = 11 bytes: a length byte, two path bytes, offset and size.
        QTest::newRow("path not UTF-8") << Package(8 + 11, 2, 1, Entry("\xff\xfe", 0, 0))
                                        << u"entry 0: path is not valid UTF-8"_s;
        // Two 11-byte entries. The second has offset 3 and size 0, which fits the data, so only
        // the repeated path can fail.
        QTest::newRow("repeated path") << Package(8 + 22, 2, 2, a + Entry("/a", 3, 0), data)
                                       << u"entry 1 (\"/a\"): the path appears twice"_s;
        // After the 6 bytes of length and "/abcd", only 4 of the 8 offset-and-size bytes remain.
        QTest::newRow("offset and size past the index")
            << Package(8 + 10, 2, 1, "\x05/abcd" + Le32(0)) << u"entry 0 (\"/abcd\"): offset and size run past the end of the index"_s;
        QTest::newRow("negative offset") << Package(31, 2, 2, Entry("/a", -1, 3) + bc, data)
                                         << u"entry 0 (\"/a\"): offset -1 is negative"_s;
        QTest::newRow("negative size") << Package(31, 2, 2, Entry("/a", 0, -5) + bc, data)
                                       << u"entry 0 (\"/a\"): size -5 is negative"_s;
        // 3 data bytes = 38 - 4 - 31.
        QTest::newRow("size past the data")
            << Package(31, 2, 2, Entry("/a", 0, 4) + bc, data)
            << u"entry 0 (\"/a\"): data (offset 0, size 4) runs past the end of the package (3 data bytes)"_s;
        // Size 0 at offset 3 is valid in SmallPackage, but offset 4 already lies past the 3 data
        // bytes.
        QTest::newRow("offset past the data")
            << Package(31, 2, 2, a + Entry("/bc", 4, 0), data)
            << u"entry 1 (\"/bc\"): data (offset 4, size 0) runs past the end of the package (3 data bytes)"_s;
        // Max + Max wraps negative in int32, yet the entry must still be found past the end.
        QTest::newRow("offset plus size overflows int32")
            << Package(31, 2, 2, Entry("/a", Max, Max) + bc, data)
            << u"entry 0 (\"/a\"): data (offset %1, size %1) runs past the end of the package (3 data bytes)"_s.arg(Max);
        // Dropping the last byte leaves 2 data bytes, so "/a" with size 3 is the first entry to
        // fail.
        QTest::newRow("truncated data")
            << SmallPackage.chopped(1)
            << u"entry 0 (\"/a\"): data (offset 0, size 3) runs past the end of the package (2 data bytes)"_s;
    }

    void rejectsMalformedPackages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        // Reading from an exact-size copy lets the sanitizer catch any overread on these malformed
        // inputs.
        const ExactCopy copy(bytes);
        QString actual;
        QVERIFY(!AssetPackage::Read(copy.View(), actual));
        QCOMPARE(actual, error);
    }

    // Every truncation of a package, and every value of every index byte, either reads or gives an
    // error; none reads outside the bytes (the sanitizer build checks this).
    void survivesEveryTruncationAndIndexByte()
    {
        // Every prefix from 0 to 37 bytes fails: below 35 the index is cut, and from 35 to 37 "/a"
        // lacks its 3 data bytes.
        for (qsizetype length = 0; length < SmallPackage.size(); ++length) {
            const ExactCopy copy(SmallPackage.first(length));
            QString error;
            QVERIFY2(!AssetPackage::Read(copy.View(), error), qPrintable(u"prefix of %1 bytes"_s.arg(length)));
            QVERIFY(!error.isEmpty());
        }
        // Covers the length field and the whole index (4 + 31 positions), 256 values each, so 8960
        // reads; the data bytes are left unchanged.
        for (qsizetype position = 0; position < 4 + 31; ++position) {
            for (int value = 0; value < 256; ++value) {
                QByteArray bytes = SmallPackage;
                bytes[position] = char(value);
                const ExactCopy copy(bytes);
                QString error;
                if (const auto package = AssetPackage::Read(copy.View(), error)) {
                    for (const auto &entry : package->Entries()) {
                        // An accepted package must give each entry exactly its recorded size, so
                        // any bounds it accepts lie inside the bytes.
                        QCOMPARE(package->Data(entry.path)->size(), entry.size);
                    }
                } else {
                    QVERIFY(!error.isEmpty());
                }
            }
        }
    }
};

KORVANE_TEST_MAIN(TestAssetPackage)
#include "tst_assetpackage.moc"
