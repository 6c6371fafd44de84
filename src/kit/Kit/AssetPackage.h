#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace Kit {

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
//   data   the entries' bytes, back to back in entry order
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

    // The package holding `files` in the order given. Throws std::invalid_argument for an empty
    // or repeated path and std::length_error when the package would not fit the format's int32s.
    [[nodiscard]] static QByteArray Write(const QList<AssetFile> &files);

    // Reads a package. Every field is checked against the bytes at hand; on a truncated or
    // inconsistent package the result is empty and `error` says what is wrong.
    // The package shares `bytes` (implicitly, or as raw data when `bytes` was made that way).
    [[nodiscard]] static std::optional<AssetPackage> Read(const QByteArray &bytes, QString &error);

    [[nodiscard]] qint32 IndexLength() const { return m_indexLength; }
    [[nodiscard]] qsizetype Size() const { return m_bytes.size(); }
    [[nodiscard]] const std::vector<Entry> &Entries() const { return m_entries; }

    [[nodiscard]] bool Contains(const QString &path) const { return m_byPath.contains(path); }
    // A copy of the entry's bytes; nothing when there is no entry of that path.
    [[nodiscard]] std::optional<QByteArray> Data(const QString &path) const;

private:
    AssetPackage() = default;

    QByteArray m_bytes;
    qint32 m_indexLength = 0;
    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_byPath;
};

} // namespace Kit
