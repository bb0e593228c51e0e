// SPDX-License-Identifier: GPL-3.0-or-later
// The rest level's window quantiles, kept in order as the window slides,
// are those of taking each window's block medians afresh: every width and
// stride, blocks that do not count (a long touch left out) anywhere,
// windows widened where too few count, and ties.
#include "tuning/restlevel.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>

using namespace tuning;

class TestRestLevel : public QObject
{
    Q_OBJECT

private slots:
    void windowsAsTakenAfresh_data();
    void windowsAsTakenAfresh();
};

namespace {

// Each block's window as the definition takes it.
std::vector<double> afresh(const std::vector<double> &med, qint64 half, double quantile)
{
    const qint64 blocks = qint64(med.size());
    std::vector<double> out(size_t(blocks), NAN);
    for (qint64 b = 0; b < blocks; ++b) {
        std::vector<double> w;
        for (qint64 h = std::max<qint64>(1, half);; h *= 4) {
            const qint64 stride = std::max<qint64>(1, (2 * h + 1) / 101);
            w.clear();
            for (qint64 j = std::max<qint64>(0, b - h); j <= std::min(blocks - 1, b + h); j += stride)
                if (!std::isnan(med[size_t(j)]))
                    w.push_back(med[size_t(j)]);
            if (w.size() >= 3 || (b - h <= 0 && b + h >= blocks - 1))
                break;
        }
        if (w.empty())
            continue;
        std::sort(w.begin(), w.end());
        out[size_t(b)] = w[std::min(w.size() - 1, size_t(std::lround(quantile * double(w.size() - 1))))];
    }
    return out;
}

} // namespace

void TestRestLevel::windowsAsTakenAfresh_data()
{
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("half");
    QTest::addColumn<double>("quantile");
    QTest::addColumn<double>("gaps"); // share of blocks that do not count
    QTest::newRow("narrow, every block counts") << 5000 << 10 << 0.5 << 0.0;
    QTest::newRow("narrow, gaps") << 5000 << 10 << 0.5 << 0.2;
    QTest::newRow("wide: stride 8, upper quantile") << 20000 << 409 << 0.75 << 0.1;
    QTest::newRow("wide, long gaps widen the window") << 20000 << 409 << 0.75 << 0.9;
    QTest::newRow("window wider than the blocks") << 300 << 409 << 0.5 << 0.1;
    QTest::newRow("half of 0 and 1 block") << 1 << 0 << 0.5 << 0.0;
}

void TestRestLevel::windowsAsTakenAfresh()
{
    QFETCH(int, blocks);
    QFETCH(int, half);
    QFETCH(double, quantile);
    QFETCH(double, gaps);
    std::mt19937 rng(uint32_t(blocks + half));
    // A wandering rest level with integer noise (ties) and the half
    // counts of an even block's median.
    std::uniform_int_distribution<int> noise(-4, 4), step(-1, 1);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> med(static_cast<size_t>(blocks));
    int rest = 1390;
    for (int b = 0; b < blocks; ++b) {
        rest += step(rng);
        // Gaps in runs, as a touch leaves them.
        const bool gap = u(rng) < gaps && (b == 0 || std::isnan(med[size_t(b - 1)]) || u(rng) < 0.2);
        med[size_t(b)] = gap ? NAN : rest + noise(rng) + (u(rng) < 0.5 ? 0.0 : 0.5);
    }
    const std::vector<double> got = windowLevels(med, half, quantile);
    const std::vector<double> want = afresh(med, half, quantile);
    QCOMPARE(got.size(), want.size());
    for (size_t b = 0; b < got.size(); ++b)
        QVERIFY2(got[b] == want[b] || (std::isnan(got[b]) && std::isnan(want[b])),
                 qPrintable(QStringLiteral("block %1: %2, afresh %3").arg(b).arg(got[b]).arg(want[b])));
}

QTEST_GUILESS_MAIN(TestRestLevel)
#include "tst_restlevel.moc"
