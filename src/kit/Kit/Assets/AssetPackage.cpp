/*
 * Writes and reads the asset package format declared in the header. Write lays out the index
 * first, then each file's bytes padded to the alignment, all in one buffer. Read checks that
 * layout field by field before it keeps the buffer. It parses the index through IndexReader, which
 * refuses any read past the index's end, and builds the entry list and a path-to-entry hash. Data
 * and View then look up an entry by path and find its bytes at 4 + index length + offset from the
 * start of the kept buffer, so they depend on those shared bytes.
 */
#include "AssetPackage.h"

#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <limits>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

namespace {

// Every length, offset, size and count in the format is an int32, and both Write and Read bound
// their 64-bit arithmetic by this value.
constexpr qint64 Int32Max = std::numeric_limits<qint32>::max();
// Version and entry count, the fixed part of the index.
constexpr qint64 IndexHeaderLength = 8;
// The least an entry can take: a one-byte length, a one-byte path, offset and size.
constexpr qint64 SmallestEntryLength = 1 + 1 + 8;
// 7 bits per byte: five bytes carry any int32.
constexpr int MaxVarIntBytes = 5;

// The number of bytes AppendVarInt writes for `value`: one per started group of 7 bits. For
// example, 127 takes 1 byte, while 128 and 300 take 2. Write sums these lengths so it can write
// the index length before the index itself.
int VarIntLength(quint32 value)
{
    int length = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++length;
    }
    return length;
}

// Writes the low 7 bits first and sets the high bit on every byte but the last, so 300 becomes
// 0xAC 0x02 (44 with the flag set, then 2).
void AppendVarInt(QByteArray &out, quint32 value)
{
    while (value >= 0x80) {
        out.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

void AppendInt32(QByteArray &out, qint32 value)
{
    char bytes[4];
    // Always little-endian whatever the host's byte order, as the format prescribes.
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Reads the index field by field; every read checks that its bytes lie inside the index.
class IndexReader
{
public:
    // `begin` points just past the leading index-length field, so positions count from the version
    // field.
    IndexReader(const char *begin, qint64 length)
        : m_data(begin)
        , m_length(length)
    {
    }

    [[nodiscard]] qint64 Remaining() const { return m_length - m_position; }

    [[nodiscard]] bool ReadInt32(qint32 &value)
    {
        if (Remaining() < 4) {
            return false;
        }
        value = qFromLittleEndian<qint32>(m_data + m_position);
        m_position += 4;
        return true;
    }

    enum class VarIntResult { Ok, Unterminated, Invalid };

    // Decodes the groups AppendVarInt writes, low group first. A value above the int32 maximum, or
    // a fifth byte that still has its high bit set, is Invalid. Running out of index before the
    // final byte is Unterminated. The quint64 accumulator holds all 35 bits that five bytes can
    // carry, so the range check sees the true value.
    [[nodiscard]] VarIntResult ReadVarInt(qint32 &value)
    {
        quint64 result = 0;
        for (int i = 0; i < MaxVarIntBytes; ++i) {
            if (Remaining() < 1) {
                return VarIntResult::Unterminated;
            }
            const auto byte = static_cast<quint8>(m_data[m_position++]);
            result |= quint64(byte & 0x7F) << (7 * i);
            if ((byte & 0x80) == 0) {
                if (result > quint64(Int32Max)) {
                    return VarIntResult::Invalid;
                }
                value = qint32(result);
                return VarIntResult::Ok;
            }
        }
        return VarIntResult::Invalid;
    }

    // Returns the start of the next `length` bytes and steps past them, or returns null without
    // moving when fewer bytes remain.
    [[nodiscard]] const char *Take(qint64 length)
    {
        if (length > Remaining()) {
            return nullptr;
        }
        const char *start = m_data + m_position;
        m_position += length;
        return start;
    }

private:
    const char *m_data;
    qint64 m_length;
    qint64 m_position = 0;
};

} // namespace

QByteArray AssetPackage::Write(const QList<AssetFile> &files, int alignment)
{
    if (alignment < 1) {
        throw std::invalid_argument("asset package: alignment " + std::to_string(alignment) + " is below 1");
    }
    QList<QByteArray> paths;
    // Duplicates are detected on the QString path, before it is converted to UTF-8.
    QSet<QString> seen;
    qint64 indexLength = IndexHeaderLength;
    for (const AssetFile &file : files) {
        if (file.path.isEmpty()) {
            throw std::invalid_argument("asset package: an entry has an empty path");
        }
        if (seen.contains(file.path)) {
            throw std::invalid_argument("asset package: path \"" + file.path.toStdString() + "\" appears twice");
        }
        seen.insert(file.path);
        paths.append(file.path.toUtf8());
        // Each entry takes the varint of its UTF-8 byte length, the path bytes, and 8 bytes for
        // offset and size. For "a.png" that is 1 + 5 + 8 = 14.
        indexLength += VarIntLength(quint32(paths.last().size())) + paths.last().size() + 8;
    }
    if (indexLength > Int32Max || files.size() > Int32Max) {
        throw std::length_error("asset package: the index does not fit an int32 length");
    }
    // Data begins after the 4-byte length field and the index. With entries "a.png" and "b", the
    // index is 8 + 14 + 10 = 32 bytes and data starts at 36.
    const qint64 dataStart = 4 + indexLength;
    QList<qint64> offsets;
    qint64 dataLength = 0;
    for (const AssetFile &file : files) {
        // Padding that brings the entry's absolute position to a multiple of `alignment`. With
        // alignment 4 and data starting at 36, a 3-byte first entry sits at offset 0. The next
        // entry needs (4 - 39 % 4) % 4 = 1 byte, so it lands at offset 4, absolute 40. The outer %
        // gives 0 when the position is already aligned, and alignment 1 always gives 0.
        dataLength += (alignment - (dataStart + dataLength) % alignment) % alignment;
        if (dataLength > Int32Max || file.data.size() > Int32Max) {
            throw std::length_error("asset package: \"" + file.path.toStdString() + "\" lies beyond an int32 offset");
        }
        offsets.append(dataLength);
        dataLength += file.data.size();
    }

    QByteArray out;
    out.reserve(dataStart + dataLength);
    // The header goes in the order Read takes it: index length, then version, then entry count.
    AppendInt32(out, qint32(indexLength));
    AppendInt32(out, FormatVersion);
    AppendInt32(out, qint32(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        AppendVarInt(out, quint32(paths[i].size()));
        out.append(paths[i]);
        AppendInt32(out, qint32(offsets[i]));
        AppendInt32(out, qint32(files[i].data.size()));
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Filling with '\0' writes the padding computed above, bringing `out` to dataStart +
        // offsets[i] before the entry's bytes are appended.
        out.resize(dataStart + offsets[i], '\0');
        out.append(files[i].data);
    }
    return out;
}

std::optional<AssetPackage> AssetPackage::Read(const QByteArray &bytes, QString &error)
{
    const qint64 total = bytes.size();
    if (total < 4) {
        error = u"the package is %1 bytes long, too short for its index length"_s.arg(total);
        return std::nullopt;
    }
    const qint32 indexLength = qFromLittleEndian<qint32>(bytes.constData());
    if (indexLength < 0) {
        error = u"index length %1 is negative"_s.arg(indexLength);
        return std::nullopt;
    }
    if (indexLength < IndexHeaderLength) {
        error = u"index length %1 is too short for the version and the entry count"_s.arg(indexLength);
        return std::nullopt;
    }
    // Once this check passes, every index read below stays inside `bytes`.
    if (indexLength > total - 4) {
        error = u"index length %1 runs past the end of the package (%2 bytes)"_s.arg(indexLength).arg(total);
        return std::nullopt;
    }

    IndexReader index(bytes.constData() + 4, indexLength);
    // The two ReadInt32 calls below cannot fail, because indexLength was checked to be at least
    // IndexHeaderLength, the 8 bytes they take.
    qint32 version = 0;
    qint32 count = 0;
    (void)index.ReadInt32(version);
    (void)index.ReadInt32(count);
    if (version != FormatVersion) {
        error = u"version %1 is not supported (expected %2)"_s.arg(version).arg(FormatVersion);
        return std::nullopt;
    }
    if (count < 0) {
        error = u"entry count %1 is negative"_s.arg(count);
        return std::nullopt;
    }
    // Bounds the count by what the rest of the index could hold (at least 10 bytes per entry)
    // before the reserve below uses it. For example, a 32-byte index has 24 bytes left after the
    // header and admits at most 2 entries.
    if (count > index.Remaining() / SmallestEntryLength) {
        error = u"entry count %1 does not fit in an index of %2 bytes"_s.arg(count).arg(indexLength);
        return std::nullopt;
    }

    // The bytes after the index; every entry's offset + size must stay within them.
    const qint64 dataLength = total - 4 - indexLength;
    AssetPackage package;
    package.m_entries.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i) {
        // The prefix for error messages, e.g. "entry 3: path is empty".
        const QString entry = u"entry %1"_s.arg(i);
        qint32 pathLength = 0;
        switch (index.ReadVarInt(pathLength)) {
        case IndexReader::VarIntResult::Ok:
            break;
        case IndexReader::VarIntResult::Unterminated:
            error = entry + u": path length runs past the end of the index"_s;
            return std::nullopt;
        case IndexReader::VarIntResult::Invalid:
            error = entry + u": path length is not a valid 7-bit encoded int32"_s;
            return std::nullopt;
        }
        // Write refuses empty paths, so Read rejects a zero path length as well.
        if (pathLength == 0) {
            error = entry + u": path is empty"_s;
            return std::nullopt;
        }
        const char *pathBytes = index.Take(pathLength);
        if (!pathBytes) {
            error = entry + u": path of %1 bytes runs past the end of the index"_s.arg(pathLength);
            return std::nullopt;
        }
        // Stateless, so each path is decoded on its own, and hasError reports an invalid UTF-8
        // sequence in this path alone.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString path = utf8(QByteArrayView(pathBytes, pathLength));
        if (utf8.hasError()) {
            error = entry + u": path is not valid UTF-8"_s;
            return std::nullopt;
        }
        const QString named = entry + u" (\"%1\")"_s.arg(path);
        // This check runs before offset and size are read, so a repeated path is reported as
        // repeated even when its fields are also bad.
        if (package.m_byPath.contains(path)) {
            error = named + u": the path appears twice"_s;
            return std::nullopt;
        }
        qint32 offset = 0;
        qint32 size = 0;
        if (!index.ReadInt32(offset) || !index.ReadInt32(size)) {
            error = named + u": offset and size run past the end of the index"_s;
            return std::nullopt;
        }
        if (offset < 0) {
            error = named + u": offset %1 is negative"_s.arg(offset);
            return std::nullopt;
        }
        if (size < 0) {
            error = named + u": size %1 is negative"_s.arg(size);
            return std::nullopt;
        }
        // The sum is taken in 64 bits, since two int32 values near their maximum would overflow in
        // 32.
        if (qint64(offset) + qint64(size) > dataLength) {
            error = named
                + u": data (offset %1, size %2) runs past the end of the package (%3 data bytes)"_s.arg(offset)
                      .arg(size)
                      .arg(dataLength);
            return std::nullopt;
        }
        package.m_byPath.insert(path, qsizetype(package.m_entries.size()));
        package.m_entries.push_back(Entry { path, offset, size });
    }
    // The entries must use up the index exactly; bytes left over mean the index length and the
    // entries disagree.
    if (index.Remaining() != 0) {
        error = u"the index has %1 bytes left after its last entry"_s.arg(index.Remaining());
        return std::nullopt;
    }

    package.m_bytes = bytes;
    package.m_indexLength = indexLength;
    return package;
}

std::optional<QByteArray> AssetPackage::Data(const QString &path) const
{
    // Data copies the bytes that View points at.
    const std::optional<QByteArrayView> view = View(path);
    if (!view) {
        return std::nullopt;
    }
    return view->toByteArray();
}

std::optional<QByteArrayView> AssetPackage::View(const QString &path) const
{
    const auto found = m_byPath.constFind(path);
    if (found == m_byPath.cend()) {
        return std::nullopt;
    }
    const Entry &entry = m_entries[size_t(*found)];
    // Offsets count from the first data byte, which follows the 4-byte length field and the index,
    // as Write laid them out.
    return QByteArrayView(m_bytes.constData() + 4 + m_indexLength + entry.offset, entry.size);
}

} // namespace Korvane::Kit
