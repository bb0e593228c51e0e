// SPDX-License-Identifier: GPL-3.0-or-later
// Replays run at once in child processes give what each gives alone in
// this process: the module's state is not shared between them, answers
// larger than a pipe holds arrive whole and in order, and a failing job is
// named as it would be alone.
#include "simrecording.h"
#include "tuning/replaycheck.h"
#include "tuning/replayjobs.h"

#include <QtTest>

using namespace tuning;

class TestReplayJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsAlone_data();
    void sameAsAlone();
    void firstFailureNamed_data();
    void firstFailureNamed();

private:
    ValueStore m_values;
    TuneConfig m_config;
};

void TestReplayJobs::initTestCase()
{
    // A busy board at 1,000 frames a second: more results than a pipe holds.
    simrecording::Script s;
    s.rate = 1000;
    s.seconds = 100;
    s.loop = 2;
    s.touches = {{0, 0.3, 0.8, -1}, {1, 0.9, 1.1, 25}, {2, 1.2, 1.9, 40}, {3, 1.5, 1.7, -1}};
    s.extra = QStringList{QStringLiteral("--noise"), QStringLiteral("9")};
    simrecording::Recording r;
    QString error;
    QVERIFY2(simrecording::record(s, &r, &error), qPrintable(error));
    QVERIFY(r.frames.size() > 70000);
    m_values.reset(r.frames.first().size());
    for (const QVector<quint16> &f : r.frames)
        m_values.append(f.constData());
    m_config = TuneConfig::moduleDefaults();
}

void TestReplayJobs::sameAsAlone_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("workers");
    QTest::newRow("one job") << 1 << 4;
    QTest::newRow("more jobs than workers") << 9 << 3;
    QTest::newRow("more workers than jobs") << 3 << 8;
    QTest::newRow("in this process") << 5 << 1;
    QTest::newRow("no job") << 0 << 4;
}

void TestReplayJobs::sameAsAlone()
{
    QFETCH(int, jobs);
    QFETCH(int, workers);
    // Each job its own differences and debounce, so that a state carried
    // over from another job would show in the results.
    const auto probe = [this](int job) {
        TuneConfig c = m_config;
        for (int k = 0; k < c.keys; ++k)
            c.differences[k] = 10 + 7 * job + 3 * k;
        c.debounce = 1 + job % 4;
        return c;
    };
    std::vector<std::vector<uint8_t>> answers;
    const Result<QString> ran = runReplayJobs(
        jobs, [&](int job, std::vector<uint8_t> *answer) { return replayValues(m_values, probe(job), answer); },
        &answers, workers);
    QVERIFY2(ran, qPrintable(ran.reason()));
    QCOMPARE(int(answers.size()), jobs);
    for (int job = 0; job < jobs; ++job) {
        std::vector<uint8_t> alone;
        QVERIFY(replayValues(m_values, probe(job), &alone));
        QCOMPARE(answers[size_t(job)].size(), size_t(m_values.frames()));
        QVERIFY2(answers[size_t(job)] == alone, qPrintable(QStringLiteral("job %1").arg(job)));
    }
}

void TestReplayJobs::firstFailureNamed_data()
{
    QTest::addColumn<int>("workers");
    QTest::newRow("in child processes") << 4;
    QTest::newRow("in this process") << 1;
}

void TestReplayJobs::firstFailureNamed()
{
    QFETCH(int, workers);
    std::vector<std::vector<uint8_t>> answers;
    const Result<QString> ran = runReplayJobs(
        8,
        [](int job, std::vector<uint8_t> *answer) {
            if (job == 3 || job == 6)
                return Result<QString>::failure(QStringLiteral("job %1 failed: 模块").arg(job));
            *answer = answerBytes(std::vector<int>{job, -job});
            return Result<QString>::success();
        },
        &answers, workers);
    QVERIFY(!ran);
    QCOMPARE(ran.reason(), QStringLiteral("job 3 failed: 模块"));
}

QTEST_GUILESS_MAIN(TestReplayJobs)
#include "tst_replayjobs.moc"
