/*
 * Draws bounded integers from a Mersenne Twister engine seeded once by the system.
 */
#include "Random.h"

#include <stdexcept>

namespace Korvane::Kit {

namespace {
std::mt19937_64 SeededEngine()
{
    std::random_device device;
    // Eight device draws feed the seed sequence, not just one.
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
}
} // namespace

SystemRandom::SystemRandom()
    : m_engine(SeededEngine())
{
}

qint64 SystemRandom::Next(qint64 minInclusive, qint64 maxExclusive)
{
    if (maxExclusive < minInclusive) {
        throw std::invalid_argument("SystemRandom::Next: the upper bound is below the lower bound");
    }
    if (maxExclusive == minInclusive) {
        return minInclusive;
    }
    // The distribution's upper bound is inclusive, so Next(3, 7) draws from 3 to 6.
    std::uniform_int_distribution<qint64> distribution(minInclusive, maxExclusive - 1);
    return distribution(m_engine);
}

} // namespace Korvane::Kit
