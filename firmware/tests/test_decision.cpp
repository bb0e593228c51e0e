// SPDX-License-Identifier: GPL-3.0-or-later
// Touch decision: scan frames in the frame buffer -> trigger word and kept
// state. The records are set directly and the handlers called; no board
// simulation is involved.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "NW6P040_tsc_config.h"
#include "tsc_decision.h"
#include "tsc_sim_power_on.h"

namespace {

// Reference levels used throughout (the module's defaults).
constexpr uint16_t kT1 = 1400, kT3 = 1800, kT7 = 2200, kT11 = 3600;

enum Band { F1 = 0, F3 = 1, F7 = 2, F11 = 3 };

struct KeyValues {
    uint16_t v[4] = {kT1, kT3, kT7, kT11};
};

// One key's value at one frequency, differing from the reference level.
struct Ov {
    uint8_t key;
    Band band;
    uint16_t value;
};

// Kept state of the reliability decision.
struct State {
    uint8_t transition = 0;
    uint8_t transition_3M = 0;
    uint8_t transition_7M_11M = 0;
    uint8_t value_7M_temp = 0;
    uint8_t recover_counter = 0;
    uint8_t transition_11M = 0;

    bool operator==(const State &o) const
    {
        return transition == o.transition && transition_3M == o.transition_3M &&
               transition_7M_11M == o.transition_7M_11M &&
               value_7M_temp == o.value_7M_temp &&
               recover_counter == o.recover_counter &&
               transition_11M == o.transition_11M;
    }
};

std::ostream &operator<<(std::ostream &os, const State &s)
{
    return os << "{transition=" << int(s.transition)
              << " transition_3M=" << int(s.transition_3M)
              << " transition_7M_11M=" << int(s.transition_7M_11M)
              << " value_7M_temp=" << int(s.value_7M_temp)
              << " recover_counter=" << int(s.recover_counter)
              << " transition_11M=" << int(s.transition_11M) << "}";
}

State st(uint8_t tr, uint8_t t3, uint8_t t711, uint8_t v7, uint8_t rc)
{
    State s;
    s.transition = tr;
    s.transition_3M = t3;
    s.transition_7M_11M = t711;
    s.value_7M_temp = v7;
    s.recover_counter = rc;
    return s;
}

State keptState()
{
    State s;
    s.transition = transition;
    s.transition_3M = transition_3M;
    s.transition_7M_11M = transition_7M_11M;
    s.value_7M_temp = value_7M_temp;
    s.recover_counter = recover_counter;
    s.transition_11M = transition_11M;
    return s;
}

void setState(const State &s)
{
    transition = s.transition;
    transition_3M = s.transition_3M;
    transition_7M_11M = s.transition_7M_11M;
    value_7M_temp = s.value_7M_temp;
    recover_counter = s.recover_counter;
    transition_11M = s.transition_11M;
}

// Zeroes every record the decision reads or writes, then sets the default
// configuration: 4 keys, reference levels 1400/1800/2200/3600, difference 30,
// reliability mode, frame read from tsc_data.
void resetRecords()
{
    sim_records_zero();

    TSC_INIT.TSC_NUM = 4;
    TSC_INIT.TSC_THS_1M = kT1;
    TSC_INIT.TSC_THS_3M = kT3;
    TSC_INIT.TSC_THS_7M = kT7;
    TSC_INIT.TSC_THS_11M = kT11;
    TSC_INIT.TSC_RELIABILITY_MODE_EN = 1;
    TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN = 0;
    for (auto &d : CapDif)
        d = 30;
    dma_addr = reinterpret_cast<uintptr_t>(tsc_data);
}

void putValue(uint8_t *frame, unsigned index, uint16_t v)
{
    frame[3 + 2 * index] = static_cast<uint8_t>(v & 0xFF);
    frame[3 + 2 * index + 1] = static_cast<uint8_t>(v >> 8);
}

uint8_t *frameBytes() { return reinterpret_cast<uint8_t *>(tsc_data); }

// Writes a four-frequency frame of n keys into `frame`: every key at the
// reference levels except the overrides. Value of key k at block b sits at
// offset 3 + 2*(b*n + k), low byte first.
void buildReliabilityFrame(uint8_t *frame, unsigned n, const std::vector<Ov> &ovs)
{
    std::vector<KeyValues> keys(n);
    for (const Ov &o : ovs)
        keys.at(o.key).v[o.band] = o.value;
    frame[0] = 0x5A;
    frame[1] = 0xA5;
    frame[2] = static_cast<uint8_t>(n);
    for (unsigned b = 0; b < 4; b++)
        for (unsigned k = 0; k < n; k++)
            putValue(frame, b * n + k, keys[k].v[b]);
}

uint32_t runReliability(const std::vector<Ov> &ovs)
{
    buildReliabilityFrame(frameBytes(), TSC_INIT.TSC_NUM, ovs);
    TSC_RELIABILITY_Handle();
    EXPECT_EQ(Cap_Finger_Trigger_state_1M, Cap_Finger_Trigger_state_7M);
    return Cap_Finger_Trigger_state;
}

// A key pattern that direct detection alone takes (A1 = T1 - D, A7 = T7 - D).
std::vector<Ov> direct(uint8_t key)
{
    return {{key, F1, 1370}, {key, F7, 2170}};
}

std::vector<Ov> join(std::initializer_list<std::vector<Ov>> parts)
{
    std::vector<Ov> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class Decision : public ::testing::Test {
protected:
    void SetUp() override { resetRecords(); }
    void TearDown() override { resetRecords(); }
};

// ---------------------------------------------------------------------------
// Single frames: trigger word and kept state after one call.

struct Row {
    const char *name;
    std::vector<Ov> frame;
    State before;
    uint32_t word;
    State after;
};

void runTable(const std::vector<Row> &rows)
{
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        resetRecords();
        setState(r.before);
        EXPECT_EQ(runReliability(r.frame), r.word);
        EXPECT_EQ(keptState(), r.after);
    }
}

TEST_F(Decision, DirectDetectionAndOneKeyRule)
{
    runTable({
        {"all keys at reference", {}, State(), 0, State()},
        {"key 2 at T1-D and T7-D", direct(2), State(), 4, State()},
        {"A1 one below, A7 one above", {{2, F1, 1369}, {2, F7, 2171}}, State(), 0, State()},
        {"A1 one above the bound", {{2, F1, 1371}, {2, F7, 2170}}, State(), 0, State()},
        {"two keys dropped, no per-key test holds", join({direct(0), direct(1)}), State(), 0,
         State()},
        // Dropped before the tie rule, which would otherwise keep key 0.
        {"two keys dropped before the tie rule", join({direct(0), {{0, F11, 3480}}, direct(1)}),
         State(), 0, State()},
        // Direct detection clears transition_3M ...
        {"direct detection clears transition_3M", direct(3), st(0, 1, 0, 0, 0), 8, State()},
        // ... but not while transition is set: then only the 1M bound of the
        // per-key decision applies (T1-D-30 = 1340), and the frame is calm.
        {"no direct detection under transition", direct(2), st(1, 1, 0, 0, 0), 0,
         st(1, 1, 0, 0, 1)},
    });
}

// Each out-of-range condition on key 0, at its bound and one past it. Key 2
// carries a direct-detection pattern: it is taken (4) only while the flag
// stays clear, and no per-key test picks anything up once it is set.
TEST_F(Decision, OutOfRangeFlagBounds)
{
    struct Bound {
        const char *name;
        Band band;
        uint16_t inside;  // flag stays 0
        uint16_t outside; // flag becomes 1
        State after_outside;
    };
    const std::vector<Bound> bounds = {
        {"A1 > T1+25", F1, 1425, 1426, State()},
        {"A7 > T7+30", F7, 2230, 2231, st(0, 1, 0, 0, 0)},
        {"A11 > T11+900", F11, 4500, 4501, State()},
        {"A3 > T3+25", F3, 1825, 1826, st(0, 1, 0, 0, 0)},
        {"A1 <= T1-4D", F1, 1281, 1280, State()},
        {"A7 <= T7-4D-30", F7, 2051, 2050, State()},
        {"A3 <= T3-4D", F3, 1681, 1680, State()},
        {"A11 <= T11-20D", F11, 3001, 3000, State()},
    };
    for (const Bound &b : bounds) {
        SCOPED_TRACE(b.name);
        resetRecords();
        EXPECT_EQ(runReliability(join({{{0, b.band, b.inside}}, direct(2)})), 4u);
        resetRecords();
        EXPECT_EQ(runReliability(join({{{0, b.band, b.outside}}, direct(2)})), 0u);
        EXPECT_EQ(keptState(), b.after_outside);
    }
}

TEST_F(Decision, FlagsSetAndClear)
{
    runTable({
        // transition: each of its five patterns.
        {"A7 >= T7+50", {{0, F7, 2250}}, State(), 0, st(1, 1, 0, 0, 0)},
        {"A3 >= T3+30", {{0, F3, 1830}}, State(), 0, st(1, 1, 0, 0, 0)},
        {"A3 = T3+29 sets only transition_3M", {{0, F3, 1829}}, State(), 0, st(0, 1, 0, 0, 0)},
        // A11 >= T11+600 with A1 <= T1-6D: transition set, key 0 passes the
        // 1M bound T1-D-30 and the frame counts as calm.
        {"A11 high with A1 low", {{0, F11, 4200}, {0, F1, 1220}}, State(), 1, st(1, 0, 0, 0, 1)},
        {"A11 high, A1 one above", {{0, F11, 4200}, {0, F1, 1221}}, State(), 0, State()},
        // A11 <= T11-1600 with A1 <= T1-11D: the selection flag tightens the
        // bound to T1-8D, which key 0 still meets.
        {"A11 low with A1 very low", {{0, F11, 2000}, {0, F1, 1070}}, State(), 1,
         st(1, 1, 0, 0, 0)},
        {"A1 <= T1-10D with A7 <= T7-500", {{0, F1, 1100}, {0, F7, 1700}}, State(), 1,
         st(1, 0, 0, 0, 1)},
        // transition_7M_11M: set, then cleared within the same frame.
        {"A11 < T11-1600 sets 7M_11M", {{0, F11, 1999}}, State(), 0, st(0, 0, 1, 0, 0)},
        {"A11 = T11-1600 does not", {{0, F11, 2000}}, State(), 0, State()},
        {"set and clear in one frame leaves 0", {{0, F11, 1999}, {1, F11, 3630}}, State(), 0,
         State()},
        {"7M_11M kept by a neutral frame", {}, st(0, 0, 1, 0, 0), 0, st(0, 0, 1, 0, 0)},
        {"A3 > T3+60 clears 7M_11M", {{0, F3, 1861}}, st(0, 0, 1, 0, 0), 0, st(1, 1, 0, 0, 0)},
        {"A11 >= T11+30 clears 7M_11M", {{2, F11, 3630}}, st(0, 0, 1, 0, 0), 0, State()},
        // A1 >= T1+13D sets the flag, and test 3 of the same frame then takes key 0.
        {"A1 >= T1+13D sets 7M_11M and triggers", {{0, F1, 1790}}, State(), 1,
         st(0, 0, 1, 0, 0)},
        {"A1 <= T1-4D under 7M_11M", {{1, F1, 1280}}, st(0, 0, 1, 0, 0), 2, st(0, 0, 1, 0, 0)},
        // "S still 0" sees key 0 taken earlier in the same step: key 1 is
        // not added (which would leave two keys and, after the tie rule, none).
        {"S still 0 sees earlier keys", {{0, F1, 1790}, {1, F1, 1280}}, st(0, 0, 1, 0, 0), 1,
         st(0, 0, 1, 0, 0)},
        {"A7 <= T7-6D and A11 <= T11-8D under 7M_11M", {{1, F7, 2020}, {1, F11, 3360}},
         st(0, 0, 1, 0, 0), 2, st(0, 0, 1, 0, 0)},
        {"... not after an earlier key", {{0, F1, 1790}, {1, F7, 2020}, {1, F11, 3360}},
         st(0, 0, 1, 0, 0), 1, st(0, 0, 1, 0, 0)},
        // Test 2: T1+100 <= A1 < T1+13D with A11 <= T11-2D. Key 0's A11 keeps
        // transition_7M_11M clear, so A1 = T1+13D is not taken by test 3.
        {"test 2 at A1 = T1+100", {{1, F1, 1500}, {1, F11, 3540}}, State(), 2, State()},
        {"test 2 at A1 = T1+99", {{1, F1, 1499}, {1, F11, 3540}}, State(), 0, State()},
        {"test 2 at A1 = T1+13D-1", {{0, F11, 3630}, {1, F1, 1789}, {1, F11, 3540}}, State(), 2,
         State()},
        {"test 2 at A1 = T1+13D", {{0, F11, 3630}, {1, F1, 1790}, {1, F11, 3540}}, State(), 0,
         State()},
        // value_7M_temp: any key with A1 <= T1+12D clears it; once clear,
        // test 2 takes key 0 (A11 <= T11-2D, A1 >= T1+100).
        {"value_7M_temp set",
         {{0, F1, 1761}, {1, F1, 1761}, {2, F1, 1761}, {3, F1, 1761}, {0, F11, 1800}}, State(), 0,
         st(0, 0, 1, 1, 0)},
        {"value_7M_temp cleared by A1 <= T1+12D",
         {{0, F1, 1761}, {1, F1, 1761}, {2, F1, 1760}, {3, F1, 1761}, {0, F11, 1800}}, State(), 1,
         st(0, 0, 1, 0, 0)},
        {"value_7M_temp kept", {{0, F1, 1761}, {1, F1, 1761}, {2, F1, 1761}, {3, F1, 1761}},
         st(0, 0, 0, 1, 0), 0, st(0, 0, 0, 1, 0)},
        // transition_11M: set by A11 > T11+25, used by test 4, cleared at the end.
        {"transition_11M enables test 4",
         {{0, F11, 3626}, {3, F3, 1760}, {3, F1, 1350}, {3, F7, 2180}}, State(), 8, State()},
        {"A11 = T11+25 does not", {{0, F11, 3625}, {3, F3, 1760}, {3, F1, 1350}, {3, F7, 2180}},
         State(), 0, State()},
        {"test 4 A1 bound T1-D-20", {{0, F11, 3626}, {3, F3, 1760}, {3, F1, 1351}, {3, F7, 2180}},
         State(), 0, State()},
        {"test 4 A3 bound T3-D-10", {{0, F11, 3626}, {3, F3, 1761}, {3, F1, 1350}, {3, F7, 2180}},
         State(), 0, State()},
        {"test 4 A7 bound T7-D+10", {{0, F11, 3626}, {3, F3, 1760}, {3, F1, 1350}, {3, F7, 2181}},
         State(), 0, State()},
    });
}

TEST_F(Decision, TransitionBoundAndRecovery)
{
    runTable({
        {"bound T1-D-30 met", {{1, F1, 1340}}, st(1, 0, 0, 0, 0), 2, st(1, 0, 0, 0, 1)},
        {"bound T1-D-30 missed", {{1, F1, 1341}}, st(1, 0, 0, 0, 0), 0, st(1, 0, 0, 0, 1)},
        // A1 <= T1-8D selects the bound T1-8D: key 1 at 1200 no longer passes.
        {"bound T1-8D", {{0, F1, 1160}, {1, F1, 1200}}, st(1, 0, 0, 0, 0), 1, st(1, 0, 0, 0, 1)},
        // A11 <= T11-800 alone does not select: the bound stays T1-D-30.
        {"A11 low without A7 low", {{0, F11, 2800}, {1, F1, 1340}}, st(1, 0, 0, 0, 0), 2,
         st(1, 0, 0, 0, 0)},
        {"A11 and A7 low: bound T1-8D", {{0, F11, 2800}, {0, F7, 1600}, {1, F1, 1340}},
         st(1, 0, 0, 0, 0), 0, st(1, 0, 0, 0, 0)},
        // Both selection flags: bound T1-11D.
        {"bound T1-11D", {{0, F1, 980}, {0, F3, 1830}, {1, F1, 1100}}, st(1, 0, 0, 0, 0), 1,
         st(1, 1, 0, 0, 0)},
        // Recovery: exactly four calm keys count the frame.
        {"counter passes 30: transition cleared", {}, st(1, 0, 0, 0, 30), 0, st(0, 0, 0, 0, 31)},
        {"counter reset when transition is 0", {}, st(0, 0, 0, 0, 31), 0, State()},
        {"A1 = T1+20 calm", {{0, F1, 1420}}, st(1, 0, 0, 0, 7), 0, st(1, 0, 0, 0, 8)},
        {"A1 = T1+21 not calm", {{0, F1, 1421}}, st(1, 0, 0, 0, 7), 0, st(1, 0, 0, 0, 7)},
        {"A3 = T3+20 calm", {{0, F3, 1820}}, st(1, 0, 0, 0, 7), 0, st(1, 0, 0, 0, 8)},
        {"A3 = T3+21 not calm", {{0, F3, 1821}}, st(1, 0, 0, 0, 7), 0, st(1, 0, 0, 0, 7)},
        {"A7 = T7+30 calm", {{0, F7, 2230}}, st(1, 1, 0, 0, 7), 0, st(1, 1, 0, 0, 8)},
        {"A7 = T7+31 not calm", {{0, F7, 2231}}, st(1, 1, 0, 0, 7), 0, st(1, 1, 0, 0, 7)},
        {"A11 = T11-299 calm", {{0, F11, 3301}}, st(1, 0, 0, 0, 7), 0, st(1, 0, 0, 0, 8)},
        {"A11 = T11-300 not calm", {{0, F11, 3300}}, st(1, 0, 0, 0, 7), 0, st(1, 0, 0, 0, 7)},
        {"A11 = T11+900 calm", {{0, F11, 4500}}, st(1, 0, 0, 0, 7), 0, st(1, 0, 0, 0, 8)},
        {"A11 = T11+901 not calm", {{0, F11, 4501}}, st(1, 0, 0, 0, 7), 0, st(1, 0, 0, 0, 7)},
    });
}

// The working word shows which keys passed the per-key bound before the
// tie rule: T1-8D with the first selection flag, T1-11D with both.
TEST_F(Decision, TransitionBoundSelection)
{
    struct Case {
        const char *name;
        std::vector<Ov> frame;
        uint32_t working;
    };
    const std::vector<Case> cases = {
        {"T1-8D", {{0, F1, 1070}, {1, F1, 1100}, {2, F1, 1161}}, 0x3},
        {"T1-11D via A7 <= T7-600", {{0, F1, 1070}, {0, F7, 1600}, {1, F1, 1100}}, 0x1},
        {"T1-11D via A3 >= T3+30", {{0, F1, 980}, {0, F3, 1830}, {1, F1, 1071}}, 0x1},
        {"A1 <= T1-14D alone: T1-8D", {{0, F1, 980}, {1, F1, 1160}}, 0x3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetRecords();
        setState(st(1, 0, 0, 0, 0));
        EXPECT_EQ(runReliability(c.frame), 1u);
        EXPECT_EQ(Cap_Finger_Trigger_state_1M, c.working);
    }
}

// Step 11: several of keys 0..3 triggered are resolved by the lowest value.
TEST_F(Decision, TieResolution)
{
    // Keys 0 and 1 both pass tests 1 and 3 of the per-key decision.
    auto pair = [](uint16_t a11_0, uint16_t a11_1) {
        return std::vector<Ov>{{0, F1, 1310}, {0, F7, 2150}, {0, F11, a11_0},
                               {1, F1, 1310}, {1, F7, 2150}, {1, F11, a11_1}};
    };
    runTable({
        {"lowest A11 wins (key 0)", pair(3480, 3500), State(), 1, State()},
        {"lowest A11 wins (key 1)", pair(3500, 3480), State(), 2, State()},
        {"equal minima keep both", pair(3480, 3480), State(), 3, State()},
        // Key 0's A11 misses T11-D-20 after the word was cleared: nothing left.
        {"first key fails its test: 0", pair(3560, 3500), State(), 0, State()},
        {"... even with a lower second key", pair(3560, 3480), State(), 0, State()},
        // The minimum must also be <= T11-3D-20 = 3490.
        {"minimum above T11-3D-20: 0", pair(3495, 3500), State(), 0, State()},
        // The minimum is taken over all keys, triggered or not.
        {"untriggered key holds the minimum", join({pair(3480, 3500), {{2, F11, 3400}}}), State(),
         4, State()},
        // Under transition the 1M minimum decides, with bound T1-10D.
        {"transition: lowest A1 wins", {{0, F1, 980}, {0, F3, 1830}, {1, F1, 1070}},
         st(1, 0, 0, 0, 0), 1, st(1, 1, 0, 0, 0)},
        {"transition: equal A1 keep both", {{0, F1, 980}, {0, F3, 1830}, {1, F1, 980}},
         st(1, 0, 0, 0, 0), 3, st(1, 1, 0, 0, 0)},
        {"transition: minimum above T1-10D: 0", {{0, F1, 1300}, {1, F1, 1310}},
         st(1, 0, 0, 0, 0), 0, st(1, 0, 0, 0, 1)},
    });
}

// Under transition a key whose A1 is above T1-2D(k) leaves the word as it is;
// with D = 40 the per-key bound T1-D-30 = 1330 lies above T1-2D = 1320.
TEST_F(Decision, TieUnderTransitionLeftAsIs)
{
    for (auto &d : CapDif)
        d = 40;
    setState(st(1, 0, 0, 0, 0));
    EXPECT_EQ(runReliability({{0, F1, 1325}, {1, F1, 1325}}), 3u);
    EXPECT_EQ(keptState(), st(1, 0, 0, 0, 1));
}

// The difference of the key whose bit was found applies to the other keys
// too. Keys 1 and 2 are triggered; key 1 (D = 10) is found first and the
// untriggered key 0 holds the lowest A11 = 3500, which passes
// T11 - 3*10 - 20 = 3550 though key 0's own D = 30 would give 3490.
TEST_F(Decision, TieUsesDifferenceOfFoundKey)
{
    CapDif[1] = 10;
    EXPECT_EQ(runReliability({{0, F11, 3500},
                              {1, F1, 1340}, {1, F7, 2160}, {1, F11, 3560},
                              {2, F1, 1310}, {2, F7, 2150}}),
              1u);
    EXPECT_EQ(Cap_Finger_Trigger_state_1M, 6u);
}

// Key counts other than four: frame blocks of n values, the calm count of
// exactly four keys, keys above 3, no keys, and more than the records hold.
struct KeyCountRow {
    const char *id;
    uint8_t num;          // TSC_NUM
    unsigned frame_keys;  // keys of the frame built (0: none built)
    State before;
    std::vector<Ov> frame;
    uint32_t word;
    bool check_state;
    State after;
    std::vector<Ov> caches; // expected cache values afterwards
};

class KeyCountOtherThanFour : public Decision,
                              public ::testing::WithParamInterface<KeyCountRow> {};

TEST_P(KeyCountOtherThanFour, WordStateAndCaches)
{
    const KeyCountRow &r = GetParam();
    TSC_INIT.TSC_NUM = r.num;
    setState(r.before);
    Cap_Finger_Trigger_state = 0xFF; // a stale word from an earlier frame
    if (r.frame_keys != 0)
        buildReliabilityFrame(frameBytes(), r.frame_keys, r.frame);
    TSC_RELIABILITY_Handle();
    EXPECT_EQ(Cap_Finger_Trigger_state, r.word);
    EXPECT_EQ(Cap_Finger_Trigger_state_1M, Cap_Finger_Trigger_state_7M);
    if (r.check_state)
        EXPECT_EQ(keptState(), r.after);
    uint16_t *caches[] = {Cap_Raw_Cache_1M, Cap_Raw_Cache_3M, Cap_Raw_Cache_7M,
                          Cap_Raw_Cache_11M};
    for (const Ov &c : r.caches)
        EXPECT_EQ(caches[c.band][c.key], c.value) << "key " << int(c.key) << " band " << c.band;
}

INSTANTIATE_TEST_SUITE_P(
    Decision, KeyCountOtherThanFour,
    ::testing::ValuesIn(std::vector<KeyCountRow>{
        // Three keys: frame blocks of three values, calm count never 4.
        {"three_calm_no_count", 3, 3, st(1, 0, 0, 0, 30), {}, 0, true, st(1, 0, 0, 0, 30), {}},
        // Five calm keys are not "exactly four": no count either ...
        {"five_calm_no_count", 5, 5, st(1, 0, 0, 0, 7), {}, 0, true, st(1, 0, 0, 0, 7), {}},
        // ... but four calm beside one that is not are.
        {"five_one_not_calm_counts", 5, 5, st(1, 0, 0, 0, 7), {{4, F1, 1421}}, 0, true,
         st(1, 0, 0, 0, 8), {}},
        {"three_direct", 3, 3, State(), direct(2), 4, false, State(),
         {{2, F1, 1370}, {2, F7, 2170}, {2, F11, kT11}}},
        {"one_direct", 1, 1, State(), direct(0), 1, false, State(), {}},
        // No keys: nothing read, nothing triggered.
        {"none", 0, 0, State(), {}, 0, false, State(), {{0, F1, 0}}},
        // Six keys: a key above 3 alone is dropped by the one-key rule and
        // by the final check; beside one of keys 0..3 it passes.
        {"six_key5_alone_dropped", 6, 6, State(), direct(5), 0, false, State(), {}},
        {"six_key4_beside_key1", 6, 6, State(),
         {{1, F1, 1310}, {1, F7, 2150}, {4, F1, 1310}, {4, F7, 2150}}, 0x12u, false, State(),
         {{4, F7, 2150}, {5, F11, kT11}}},
        // A key count above the eight the records hold is taken as eight.
        {"nine_taken_as_eight", 9, 8, State(), direct(2), 4, false, State(), {}},
    }),
    [](const ::testing::TestParamInfo<KeyCountRow> &row) { return std::string(row.param.id); });

// Bounds below zero are never met: with T1 = 20 and D = 30 the bounds
// T1-D, T1-4D, T1-8D ... are negative and a value of 0 must not pass them.
TEST_F(Decision, NegativeBoundsNeverMet)
{
    TSC_INIT.TSC_THS_1M = 20;
    EXPECT_EQ(runReliability({{0, F1, 0}, {1, F1, 0}, {2, F1, 0}, {3, F1, 0}}), 0u);
    EXPECT_EQ(keptState(), State());

    // Direct detection: A1 = 0 does not pass T1-D = -10.
    resetRecords();
    TSC_INIT.TSC_THS_1M = 20;
    EXPECT_EQ(runReliability({{0, F1, 20}, {1, F1, 20}, {2, F1, 0}, {2, F7, 2170},
                              {3, F1, 20}}),
              0u);

    // With a small T1 the direct bound T1-D = 70 still works, and the
    // negative bound T1-4D = -20 does not raise the out-of-range flag.
    resetRecords();
    TSC_INIT.TSC_THS_1M = 100;
    EXPECT_EQ(runReliability({{0, F1, 100}, {1, F1, 100}, {2, F1, 70}, {2, F7, 2170},
                              {3, F1, 100}}),
              4u);
}

TEST_F(Decision, FrameReadThroughDmaAddrLowByteFirst)
{
    alignas(2) uint8_t other[128] = {};
    buildReliabilityFrame(other, 4, join({direct(1), {{3, F3, 0x07AB}}}));
    buildReliabilityFrame(frameBytes(), 4, direct(2));
    dma_addr = reinterpret_cast<uintptr_t>(other);
    TSC_RELIABILITY_Handle();
    EXPECT_EQ(Cap_Raw_Cache_3M[3], 0x07AB);
    EXPECT_EQ(Cap_Raw_Cache_1M[1], 1370);
    EXPECT_EQ(Cap_Raw_Cache_11M[0], kT11);
    // Key 3's A3 = 1963 raises transition and the out-of-range flag.
    EXPECT_EQ(Cap_Finger_Trigger_state, 0u);
    EXPECT_EQ(transition, 1);
}

// ---------------------------------------------------------------------------
// Sequences: the kept state changes the decision of later frames.

struct Step {
    std::vector<Ov> frame;
    uint32_t word;
    State after;
};

void runSequence(const std::vector<Step> &steps)
{
    int i = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE("frame " + std::to_string(i++));
        EXPECT_EQ(runReliability(s.frame), s.word);
        EXPECT_EQ(keptState(), s.after);
    }
}

TEST_F(Decision, SequenceTransitionAndRecovery)
{
    setState(st(0, 0, 0, 0, 0));
    std::vector<Step> steps = {
        {{{0, F7, 2250}}, 0, st(1, 1, 0, 0, 0)},     // sets transition
        {direct(2), 0, st(1, 1, 0, 0, 1)},           // direct detection off
        {{{2, F1, 1340}}, 4, st(1, 1, 0, 0, 2)},     // 1M bound only
        {{{0, F1, 1421}}, 0, st(1, 1, 0, 0, 2)},     // not calm: no count
    };
    // Calm frames, consecutive or not, count up to 31.
    for (uint8_t c = 3; c <= 30; c++)
        steps.push_back({{}, 0, st(1, 1, 0, 0, c)});
    steps.push_back({{}, 0, st(0, 1, 0, 0, 31)});     // transition cleared
    steps.push_back({direct(2), 4, st(0, 0, 0, 0, 0)}); // counter reset, direct back
    runSequence(steps);
}

TEST_F(Decision, SequenceValue7MBlocksTest2)
{
    const std::vector<Ov> all1761 = {{0, F1, 1761}, {1, F1, 1761}, {2, F1, 1761},
                                     {3, F1, 1761}};
    std::vector<Ov> probe = all1761;
    probe.push_back({1, F11, 3540}); // test 2 takes key 1 unless value_7M_temp

    // Fresh state: key 1 taken.
    runSequence({{probe, 2, State()}});

    // After a frame that sets value_7M_temp (and transition_7M_11M), the
    // same frame takes nothing.
    resetRecords();
    std::vector<Ov> setter = all1761;
    setter.push_back({0, F11, 1800});
    runSequence({
        {setter, 0, st(0, 0, 1, 1, 0)},
        {probe, 0, st(0, 0, 1, 1, 0)},
        // A frame with a key at A1 <= T1+12D clears value_7M_temp.
        {{}, 0, st(0, 0, 1, 0, 0)},
    });
}

TEST_F(Decision, SequenceTransition3MBlocksTest3)
{
    const std::vector<Ov> probe = {{2, F7, 2150}, {2, F11, 3550}};
    runSequence({{probe, 4, State()}});

    resetRecords();
    runSequence({
        {{{0, F7, 2226}}, 0, st(0, 1, 0, 0, 0)}, // A7 > T7+25
        {probe, 0, st(0, 1, 0, 0, 0)},           // test 3 off
        {direct(2), 4, State()},                 // direct detection clears it
        {probe, 4, State()},
    });
}

// ---------------------------------------------------------------------------
// One-frequency frames.

void buildSensitivityFrame(const std::vector<uint16_t> &values)
{
    uint8_t *f = frameBytes();
    f[0] = 0x5A;
    f[1] = 0xA5;
    f[2] = static_cast<uint8_t>(values.size());
    for (unsigned k = 0; k < values.size(); k++)
        putValue(f, k, values[k]);
}

class Sensitivity : public Decision {
protected:
    void SetUp() override
    {
        Decision::SetUp();
        TSC_INIT.TSC_RELIABILITY_MODE_EN = 0;
        TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN = 1;
    }
};

TEST_F(Sensitivity, BoundAndKeyRule)
{
    struct Case {
        const char *name;
        uint8_t n;
        std::vector<uint16_t> values;
        uint32_t word;
    };
    const std::vector<Case> cases = {
        {"at T1-D triggers", 4, {1400, 1400, 1370, 1400}, 4},
        {"at T1-D+1 does not", 4, {1400, 1400, 1371, 1400}, 0},
        {"three keys stay together", 4, {1370, 1000, 1400, 0}, 0x0B},
        {"key above 3 alone dropped", 6, {1400, 1400, 1400, 1400, 1400, 1300}, 0},
        {"key above 3 kept beside key 0", 6, {1300, 1400, 1400, 1400, 1400, 1300}, 0x21},
        {"high byte above 0x80 is not negative", 2, {0x8001, 0xFFFF}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetRecords();
        TSC_INIT.TSC_NUM = c.n;
        Cap_Finger_Trigger_state = 0xFF; // stale word from an earlier frame
        buildSensitivityFrame(c.values);
        TSC_SENSITIVITY_Handle();
        EXPECT_EQ(Cap_Finger_Trigger_state, c.word);
        for (unsigned k = 0; k < c.n; k++)
            EXPECT_EQ(Cap_Raw_Cache_1M[k], c.values[k]) << "key " << k;
    }
}

TEST_F(Sensitivity, DifferencePerKeyAndNegativeBound)
{
    CapDif[1] = 100;
    buildSensitivityFrame({1370, 1370, 1300, 1400});
    TSC_SENSITIVITY_Handle();
    EXPECT_EQ(Cap_Finger_Trigger_state, 0x5u);

    // T1 - D = -10: a value of 0 does not pass.
    resetRecords();
    TSC_INIT.TSC_THS_1M = 20;
    buildSensitivityFrame({0, 0, 0, 0});
    TSC_SENSITIVITY_Handle();
    EXPECT_EQ(Cap_Finger_Trigger_state, 0u);
}

// The scan frequency picks both the cache the frame fills and the reference
// level the decision compares with; the other caches stay untouched.
TEST_F(Sensitivity, ScanFrequencyPicksCacheAndLevel)
{
    struct Case {
        uint8_t tkfs;
        uint16_t ths;
        uint16_t *cache;
    };
    const std::vector<Case> cases = {
        {0, kT1, Cap_Raw_Cache_1M},
        {1, kT3, Cap_Raw_Cache_3M},
        {2, kT7, Cap_Raw_Cache_7M},
        {3, kT11, Cap_Raw_Cache_11M},
    };
    uint16_t *caches[] = {Cap_Raw_Cache_1M, Cap_Raw_Cache_3M, Cap_Raw_Cache_7M,
                          Cap_Raw_Cache_11M};
    for (const Case &c : cases) {
        SCOPED_TRACE("TKFS " + std::to_string(c.tkfs));
        resetRecords();
        TSC_INIT.TSC_TKFS_SET = c.tkfs;
        for (uint16_t *cache : caches)
            for (unsigned k = 0; k < TSC_KEYS_MAX; k++)
                cache[k] = 0xBEEF;
        const uint16_t at = static_cast<uint16_t>(c.ths - 30);
        buildSensitivityFrame({c.ths, at, static_cast<uint16_t>(at + 1), c.ths});
        TSC_SENSITIVITY_Handle();
        EXPECT_EQ(Cap_Finger_Trigger_state, 2u);
        EXPECT_EQ(c.cache[1], at);
        EXPECT_EQ(c.cache[2], at + 1);
        for (uint16_t *cache : caches)
            if (cache != c.cache)
                EXPECT_EQ(cache[0], 0xBEEF);
    }

    // A selector outside 0..3 fills no cache, so nothing can be triggered
    // (stale 1M values must not decide).
    resetRecords();
    TSC_INIT.TSC_TKFS_SET = 4;
    Cap_Finger_Trigger_state = 0xF;
    buildSensitivityFrame({0, 0, 0, 0});
    TSC_SENSITIVITY_Handle();
    EXPECT_EQ(Cap_Finger_Trigger_state, 0u);
    for (uint16_t *cache : caches)
        EXPECT_EQ(cache[0], 0);
}

} // namespace
