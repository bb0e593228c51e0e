// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a seeded random stream of test vectors (see vector_runner.h) that
// drives the decision, debug frame and debounce through their branches:
// calm runs long enough for the recovery count, one- and two-key presses,
// values on each bound of the decision and one either side, both modes,
// every scan-frequency selector and several out-of-range ones, 0 to 9 keys,
// several debounce counts, reference levels and touch differences.
// Usage: fw_vector_gen SEED SEGMENTS > vectors
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

std::mt19937 rng;

// Own mapping of the generator's words, so that a seed gives the same
// stream with any standard library.
uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng() % n); }
int32_t between(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(pick(uint32_t(hi - lo + 1))); }

struct Config {
    unsigned num = 4, rel = 1, sens = 0, tkfs = 0, jitter = 3, debug = 1;
    int32_t t[4] = {1400, 1800, 2200, 3600};
    unsigned dif[8] = {30, 30, 30, 30, 30, 30, 30, 30};
};

// Offsets from a reference level, in units of the key's difference D plus
// a constant, at which the decision compares: {band, multiple of D, constant}.
struct Bound {
    int band, d, c;
};
const Bound kBounds[] = {
    {0, 0, 25},   {2, 0, 30},    {3, 0, 900},  {1, 0, 25},    {0, -4, 0},    {2, -4, -30},
    {1, -4, 0},   {3, -20, 0},   {0, -1, 0},   {2, -1, 0},    {2, 0, 50},    {1, 0, 30},
    {3, 0, 600},  {0, -6, 0},    {3, 0, -1600}, {0, -11, 0},  {0, -10, 0},   {2, 0, -500},
    {0, 13, 0},   {1, 0, 60},    {3, 0, 30},   {3, 0, -1800}, {0, 12, 0},    {2, 0, 25},
    {0, -8, 0},   {3, -8, 0},    {3, 0, 25},   {2, 0, -800},  {2, 0, -600},  {0, -14, 0},
    {2, 0, 200},  {0, -1, -30},  {2, -1, -20}, {0, -2, -30},  {0, 0, 100},   {3, -2, 0},
    {2, -6, 0},   {3, -2, 10},   {1, -1, -10}, {0, -1, -20},  {2, -1, 10},   {0, 0, 20},
    {1, 0, 20},   {3, 0, -300},  {0, -2, 0},   {3, -1, -20},  {3, -3, -20},  {3, 0, -800},
};

// Tests of the decision that join bounds of one key with "and": all of a
// row's bounds are met, one of them is moved by -1, 0 or +1.
const Bound kJoined[][3] = {
    {{3, 0, 600}, {0, -6, 0}, {0, 0, 0}},      {{3, 0, -1600}, {0, -11, 0}, {0, 0, 0}},
    {{0, -10, 0}, {2, 0, -500}, {0, 0, 0}},    {{3, 0, -1800}, {0, 12, 0}, {0, 0, 0}},
    {{0, -8, 0}, {3, -8, 0}, {0, 0, 0}},       {{3, 0, -800}, {2, 0, -600}, {0, 0, 0}},
    {{0, -14, 0}, {1, 0, 30}, {0, 0, 0}},      {{0, -14, 0}, {2, 0, 200}, {0, 0, 0}},
    {{2, 0, -600}, {0, -11, 0}, {0, 0, 0}},    {{2, -1, -20}, {0, -2, -30}, {0, 0, 0}},
    {{0, 0, 100}, {3, -2, 0}, {0, 0, 0}},      {{2, -6, 0}, {3, -8, 0}, {0, 0, 0}},
    {{2, -1, -20}, {3, -2, 10}, {0, 0, 0}},    {{1, -1, -10}, {0, -1, -20}, {2, -1, 10}},
    {{0, -1, 0}, {2, -1, 0}, {0, 0, 0}},       {{0, 0, 20}, {1, 0, 20}, {2, 0, 30}},
};

int32_t clampValue(int32_t v) { return v < 0 ? 0 : v > 65535 ? 65535 : v; }

struct Frame {
    std::vector<int32_t> v[4]; // per band, per key
};

Frame calmFrame(const Config &c, int32_t noise)
{
    Frame f;
    for (int b = 0; b < 4; ++b)
        for (unsigned k = 0; k < 8; ++k)
            f.v[b].push_back(c.t[b] + between(-noise, noise));
    return f;
}

// A press of key k of depth m differences at every frequency.
void press(Frame &f, const Config &c, unsigned k, int32_t m)
{
    for (int b = 0; b < 4; ++b)
        f.v[b][k] = c.t[b] - m * int32_t(c.dif[k]) + between(-2, 2);
}

void onBound(Frame &f, const Config &c, unsigned k)
{
    const Bound &b = kBounds[pick(sizeof kBounds / sizeof kBounds[0])];
    f.v[b.band][k] = c.t[b.band] + b.d * int32_t(c.dif[k]) + b.c + between(-1, 1);
}

void onJoinedBounds(Frame &f, const Config &c, unsigned k, const Bound *row)
{
    const unsigned moved = pick(3);
    for (unsigned i = 0; i < 3; ++i) {
        const Bound &b = row[i];
        if (b.d == 0 && b.c == 0)
            continue;
        f.v[b.band][k] = c.t[b.band] + b.d * int32_t(c.dif[k]) + b.c +
                         (i == moved ? between(-1, 1) : 0);
    }
}

void writeCfg(const Config &c)
{
    std::printf("cfg %u %u %u %u %u %u %d %d %d %d", c.num, c.rel, c.sens, c.tkfs, c.jitter,
                c.debug, c.t[0], c.t[1], c.t[2], c.t[3]);
    for (unsigned d : c.dif)
        std::printf(" %u", d);
    std::printf("\n");
}

void writeFrame(const Config &c, const Frame &f)
{
    const unsigned n = c.num > 8 ? 8 : c.num;
    std::vector<uint8_t> bytes = {0x5A, 0xA5, uint8_t(n)};
    auto put = [&](int32_t v) {
        v = clampValue(v);
        bytes.push_back(uint8_t(v & 0xFF));
        bytes.push_back(uint8_t(v >> 8));
    };
    if (c.rel == 1 && c.sens == 0) {
        for (int b = 0; b < 4; ++b)
            for (unsigned k = 0; k < n; ++k)
                put(f.v[b][k]);
    } else {
        const int b = c.tkfs < 4 ? int(c.tkfs) : 0;
        for (unsigned k = 0; k < n; ++k)
            put(f.v[b][k]);
    }
    std::printf("frame ");
    for (uint8_t x : bytes)
        std::printf("%02x", x);
    std::printf("\n");
}

Config randomConfig(unsigned segment)
{
    Config c;
    // Every key count 1..8 in turn, now and then 0 or more than the eight
    // the records hold.
    c.num = 1 + segment % 8;
    if (pick(20) == 0)
        c.num = pick(2) ? 0 : 9 + pick(3);
    const unsigned mode = pick(10);
    c.rel = mode < 5 ? 1 : mode < 9 ? 0 : pick(2);
    c.sens = mode < 5 ? 0 : mode < 9 ? 1 : c.rel;
    c.tkfs = pick(6);
    c.jitter = pick(5);
    c.debug = pick(2);
    switch (pick(4)) {
    case 0: // small levels: bounds below zero
        for (int32_t &t : c.t)
            t = between(0, 150);
        break;
    case 1:
        for (int32_t &t : c.t)
            t = between(500, 4000);
        break;
    default:
        break;
    }
    if (pick(2))
        for (unsigned &d : c.dif)
            d = unsigned(between(1, 80));
    return c;
}

void writeRandomState()
{
    // Kept state as an earlier frame may have left it, e.g. the recovery
    // count just below its limit.
    std::printf("state %u %u %u %u %u %u 0 0 0 0 0 0 0 0 0 0 0 0\n", pick(2), pick(2), pick(2),
                pick(2), pick(2), 25 + pick(6));
}

// One frame of a randomly chosen scenario.
Frame scenarioFrame(const Config &c)
{
    Frame f = calmFrame(c, int32_t(pick(3) * 10));
    const unsigned n = c.num == 0 ? 1 : c.num > 8 ? 8 : c.num;
    switch (pick(12)) {
    case 0: // calm frame, for the recovery count
        break;
    case 1: // one key pressed, held over a few frames by repetition
    case 2:
        press(f, c, pick(n), between(0, 15));
        break;
    case 3: // two keys pressed
        press(f, c, pick(n), between(1, 12));
        press(f, c, pick(n), between(1, 12));
        break;
    case 4: // one value on a bound of the decision
    case 5:
        onBound(f, c, pick(n));
        break;
    case 6: { // several bounds at once on one key (tests joined by "and")
        const unsigned k = pick(n);
        for (unsigned j = 0; j < 1 + pick(4); ++j)
            onBound(f, c, k);
        break;
    }
    case 7: // bounds joined by "and" on one key, beside another bound
        onJoinedBounds(f, c, pick(n), kJoined[pick(sizeof kJoined / sizeof kJoined[0])]);
        if (pick(2))
            onBound(f, c, pick(n));
        if (pick(2)) // another key's A11 above T11+25
            f.v[3][pick(n)] = c.t[3] + 26 + between(0, 10);
        break;
    case 8: // the test that needs another key's A11 above T11+25
        onJoinedBounds(f, c, pick(n), kJoined[13]);
        f.v[3][pick(n)] = c.t[3] + 26 + between(0, 10);
        break;
    case 9: // every key high at 1M, one near T1+12D..T1+13D with A11 low
        for (unsigned k = 0; k < 8; ++k)
            f.v[0][k] = c.t[0] + 12 * int32_t(c.dif[k]) + between(0, 2 * int32_t(c.dif[k]));
        f.v[3][pick(n)] = c.t[3] - between(1790, 1810);
        break;
    case 10: // two of keys 0..3 pressed alike: the tie rule decides
        for (unsigned j = 0; j < 2; ++j) {
            const unsigned k = pick(n < 4 ? n : 4);
            const int32_t d = int32_t(c.dif[k]);
            f.v[0][k] = c.t[0] - 3 * d + between(-2, 2);
            f.v[2][k] = c.t[2] - d - 20 - between(0, 5);
            f.v[3][k] = c.t[3] - between(0, 4 * d + 40);
        }
        break;
    default: // a press beside a bound value
        press(f, c, pick(n), between(1, 10));
        onBound(f, c, pick(n));
        break;
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SEED SEGMENTS\n", argv[0]);
        return 2;
    }
    rng.seed(static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)));
    const unsigned segments = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    std::printf("# seeded random stream: seed %s, %u segments\n", argv[1], segments);
    for (unsigned s = 0; s < segments; ++s) {
        Config c = randomConfig(s);
        writeCfg(c);
        if (pick(4) == 0)
            writeRandomState();
        const unsigned frames = 20 + pick(40);
        for (unsigned i = 0; i < frames; ++i) {
            const Frame f = scenarioFrame(c);
            // Repeat the frame a few times: the debounce sees a steady press.
            const unsigned repeat = 1 + pick(4);
            for (unsigned r = 0; r < repeat; ++r)
                writeFrame(c, f);
        }
        // A long calm run lets the recovery count pass its limit.
        if (pick(3) == 0) {
            c.rel = 1;
            c.sens = 0;
            writeCfg(c);
            for (unsigned i = 0; i < 35; ++i)
                writeFrame(c, calmFrame(c, 5));
        }
    }
    return 0;
}
