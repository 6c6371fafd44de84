#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace Korvane::Kit {

// One file to be stored in a package: its path under the package's root and its bytes.
struct AssetFile
{
    QString path;
    QByteArray data;
};

// A package of embedded assets, all integers little-endian:
//
//   int32  index length    bytes of index that follow this field
//   int32  version         2
//   int32  entry count
//   per entry:
//     path as UTF-8, prefixed by its byte length as a 7-bit variable-length integer
//     (low group first, high bit set while another byte follows)
//     int32 offset, int32 size
//   data   the entries' bytes in entry order: back to back, or each preceded by the zero bytes
//          that bring it to a multiple of the alignment it was written with
//
// Offsets count from the first byte after the index, that is 4 + index length bytes from the
// start of the package. QtCore only: the build-time packer shares this code.
class AssetPackage
{
public:
    static constexpr qint32 FormatVersion = 2;

    struct Entry
    {
        QString path;
        qint32 offset = 0;
        qint32 size = 0;
    };

    // The package holding `files` in the order given, each entry's bytes starting a multiple of
    // `alignment` bytes from the start of the package. Throws std::invalid_argument for an empty
    // or repeated path or an alignment below 1, and std::length_error when the package would not
    // fit the format's int32s.
    [[nodiscard]] static QByteArray Write(const QList<AssetFile> &files, int alignment = 1);

    // Reads a package. Every field is checked against the bytes at hand; on a truncated or
    // inconsistent package the result is empty and `error` says what is wrong.
    // The package shares `bytes` (implicitly, or as raw data when `bytes` was made that way).
    [[nodiscard]] static std::optional<AssetPackage> Read(const QByteArray &bytes, QString &error);

    [[nodiscard]] qint32 IndexLength() const { return m_indexLength; }
    [[nodiscard]] qsizetype Size() const { return m_bytes.size(); }
    // The bytes read, shared: the package's entries stay where they are while a copy lives.
    [[nodiscard]] const QByteArray &Bytes() const { return m_bytes; }
    [[nodiscard]] const std::vector<Entry> &Entries() const { return m_entries; }

    [[nodiscard]] bool Contains(const QString &path) const { return m_byPath.contains(path); }
    // A copy of the entry's bytes; nothing when there is no entry of that path.
    [[nodiscard]] std::optional<QByteArray> Data(const QString &path) const;
    // The entry's bytes where they lie in Bytes(), without a copy; nothing when there is no entry.
    [[nodiscard]] std::optional<QByteArrayView> View(const QString &path) const;

private:
    AssetPackage() = default;

    QByteArray m_bytes;
    qint32 m_indexLength = 0;
    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_byPath;
};

} // namespace Korvane::Kit
