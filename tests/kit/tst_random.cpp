/*
 * Tests a system-seeded random source. Each draw falls in the half-open range [low, high), two
 * sources produce different sequences, and a three-value range comes out roughly even. Equal
 * bounds return that bound, and a reversed range throws.
 */
#include <Kit/Core/Random.h>

#include <TestMain.h>

#include <stdexcept>

class TestRandom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawsEvenlyFromTheHalfOpenRange()
    {
        Korvane::Kit::SystemRandom random;
        Korvane::Kit::SystemRandom other;
        QList<qint64> first;
        QList<qint64> second;
        for (int i = 0; i < 1000; ++i) {
            // The range holds 0x100000 values, so two separately seeded sources matching on all
            // 1000 draws would be vanishingly unlikely.
            const qint64 n = random.Next(0x200000, 0x300000);
            QVERIFY(n >= 0x200000 && n < 0x300000);
            first << n;
            second << other.Next(0x200000, 0x300000);
        }
        QVERIFY2(first != second, "two sources seeded by the system draw different sequences");
        // Each of three values about a third of the time (the bounds are some 20 deviations wide).
        QMap<qint64, int> counts;
        for (int i = 0; i < 3000; ++i) {
            // Next(-1, 2) can return only -1, 0 and 1.
            ++counts[random.Next(-1, 2)];
        }
        QCOMPARE(counts.keys(), (QList<qint64>{-1, 0, 1}));
        for (const int count : counts) {
            QVERIFY2(count > 500 && count < 1500, qPrintable(QString::number(count)));
        }
        // Equal bounds return the bound instead of throwing. Only a low bound above the high one
        // raises std::invalid_argument.
        QCOMPARE(random.Next(5, 5), 5);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, (void)random.Next(5, 4));
    }
};

KORVANE_TEST_MAIN(TestRandom)
#include "tst_random.moc"
