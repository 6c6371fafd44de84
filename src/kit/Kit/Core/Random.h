#pragma once

#include <QtGlobal>

#include <random>

namespace Korvane::Kit {

// A source of random integers.
class IRandom
{
public:
    virtual ~IRandom() = default;

    // A uniformly distributed integer with minInclusive <= n < maxExclusive; minInclusive when the
    // range is empty. Throws std::invalid_argument when maxExclusive < minInclusive.
    [[nodiscard]] virtual qint64 Next(qint64 minInclusive, qint64 maxExclusive) = 0;
};

// Random integers from a generator seeded by the system once, when it is made (never a fixed seed).
class SystemRandom final : public IRandom
{
public:
    SystemRandom();

    [[nodiscard]] qint64 Next(qint64 minInclusive, qint64 maxExclusive) override;

private:
    std::mt19937_64 m_engine;
};

} // namespace Korvane::Kit
