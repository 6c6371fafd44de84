#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

namespace Korvane::Fuzz {

// Takes fixed-size fields off the front of a fuzz input; past its end, fields read as zero.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t *data, std::size_t size)
        : m_data(reinterpret_cast<const char *>(data))
        , m_size(qsizetype(size))
    {
    }

    template <typename T>
    T Take()
    {
        char bytes[sizeof(T)] = {};
        for (std::size_t i = 0; i < sizeof(T) && m_at < m_size; ++i) {
            bytes[i] = m_data[m_at++];
        }
        return qFromLittleEndian<T>(bytes);
    }

    // The bytes up to the next `separator` (taken off with it), or all that is left.
    QByteArray TakeUntil(char separator)
    {
        qsizetype end = m_at;
        while (end < m_size && m_data[end] != separator) {
            ++end;
        }
        const QByteArray part(m_data + m_at, end - m_at);
        m_at = end < m_size ? end + 1 : end;
        return part;
    }

    // What is left, not copied: valid while the input is.
    QByteArray Rest()
    {
        const QByteArray rest = QByteArray::fromRawData(m_data + m_at, m_size - m_at);
        m_at = m_size;
        return rest;
    }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
};

} // namespace Korvane::Fuzz
