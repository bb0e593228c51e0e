// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's own parts: touch script, key model, pacing, command line,
// and the touch module running on the simulated board behind them.
#include "host/board.h"
#include "sim/keymodel.h"
#include "sim/pacer.h"
#include "sim/simoptions.h"
#include "sim/touchscript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace touchsim;

namespace {

// Checks the simulator's parts one by one and then together with the touch module on the simulated
// board. The helpers build a model configuration, run a KeyModel over the frame times i / rate and
// reduce its bytes to values, a hash or differences for the tests to compare. Scan frames have a
// 3-byte head and then 16-bit values with the low byte first, as read here, whereas debug frames
// carry theirs high byte first. Many expected values rest on the model's defaults: a 1M reference
// of 1400, a rest offset of 5, a spread of 2 per key and a depth of 60.
uint16_t le16(const std::vector<uint8_t> &f, size_t at) { return uint16_t(f[at] | (f[at + 1] << 8)); }

// The values of a debug frame, after checking its sync, count and checksum.
std::vector<uint16_t> decodeDebugFrame(const std::vector<uint8_t> &f)
{
    // EXPECT is used because gtest's ASSERT macros need a function that returns void; a failed
    // check is reported and the decoding goes on.
    EXPECT_GE(f.size(), 4u);
    EXPECT_EQ(f[0], 0xAA);
    EXPECT_EQ(f[1], 0x55);
    const size_t n = f[2];
    // Two sync bytes, the count, n values of two bytes and the checksum: 16 values make 2 * 16 + 4
    // = 36 bytes.
    EXPECT_EQ(f.size(), 2 * n + 4);
    uint8_t sum = 0;
    // The checksum is the sum of the bytes before it, modulo 256. Writing i + 1 < size avoids the
    // wrap-around that size - 1 would have on an empty frame.
    for (size_t i = 0; i + 1 < f.size(); ++i)
        sum = uint8_t(sum + f[i]);
    EXPECT_EQ(sum, f.back());
    std::vector<uint16_t> v;
    // The second condition keeps the loop inside the frame when the count claims more values than
    // there are.
    for (size_t j = 0; j < n && 4 + 2 * j < f.size(); ++j)
        v.push_back(uint16_t((f[3 + 2 * j] << 8) | f[4 + 2 * j]));
    return v;
}

// FNV-1a over the scan frames a model makes at `rate` frames a second.
uint64_t framesHash(KeyModel &m, int frames, double rate)
{
    // The hashes recorded in WithoutFaultsFramesAreUnchanged hold for this start value, this
    // multiplier and the order of xor before multiply; changing any of them means recording new
    // ones. The product wraps modulo 2^64, as unsigned arithmetic does.
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < frames; ++i)
        for (uint8_t b : m.scanFrame(i / rate)) {
            h ^= b;
            h *= 1099511628211ull;
        }
    return h;
}

// The key model the simulator builds from these arguments.
KeyModelConfig modelOf(const std::vector<std::string> &args)
{
    SimOptions o;
    const Result<std::string> parsed = parseOptions(args, &o);
    EXPECT_TRUE(parsed.ok()) << parsed.reason();
    return o.model;
}

// Channel 0 (key 0, 1M) of `frames` scan frames at `rate` frames a second.
std::vector<int> channel0(const KeyModelConfig &config, int frames, double rate)
{
    KeyModel m(config);
    std::vector<int> out;
    // Offset 3 is the first value after the head: key 0 in the first frequency block.
    for (int i = 0; i < frames; ++i)
        out.push_back(le16(m.scanFrame(i / rate), 3));
    return out;
}

// What the faults add to each value of each frame: the values of the board
// minus those of the same board without faults, frame by frame.
std::vector<std::vector<int>> faultShare(const KeyModelConfig &config, int frames, double rate)
{
    // The copy differs in its faults alone and keeps the seed, so both models make the same noise
    // and it cancels out in the subtraction. That works as long as faults do not disturb the noise
    // sequence, so tests on this share check that as well.
    KeyModelConfig clean = config;
    clean.faults = FaultConfig {};
    KeyModel faulty(config);
    KeyModel plain(clean);
    std::vector<std::vector<int>> out;
    for (int i = 0; i < frames; ++i) {
        const std::vector<uint8_t> a = faulty.scanFrame(i / rate);
        const std::vector<uint8_t> b = plain.scanFrame(i / rate);
        std::vector<int> share;
        for (size_t at = 3; at < a.size(); at += 2)
            share.push_back(le16(a, at) - le16(b, at));
        out.push_back(share);
    }
    return out;
}

} // namespace

TEST(TouchScript, ParsesKeySpanAndDepth)
{
    struct Row { const char *text; int key; double start, end; int depth, waver; };
    // A depth of -1 means that the text gave none and the default applies. That is not the same as
    // an explicit 0, as in the row with :0.
    const Row rows[] = {
        {"2@1.0-2.5", 2, 1.0, 2.5, -1, 0},
        {"0@0-1:80", 0, 0, 1, 80, 0},
        {"7@.5-3", 7, 0.5, 3, -1, 0},
        {"3@10-10.25:0", 3, 10, 10.25, 0, 0},
        {"1@2-4:40~15", 1, 2, 4, 40, 15},
        {"1@2-4~70", 1, 2, 4, -1, 70}, // checked against --depth once all options are read
        {"1@2-4:40~40", 1, 2, 4, 40, 40},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Touch t;
        const Result<std::string> parsed = parseTouch(r.text, &t);
        ASSERT_TRUE(parsed.ok()) << parsed.reason();
        EXPECT_EQ(t.key, r.key);
        EXPECT_DOUBLE_EQ(t.start, r.start);
        EXPECT_DOUBLE_EQ(t.end, r.end);
        EXPECT_EQ(t.depth, r.depth);
        EXPECT_EQ(t.waver, r.waver);
    }
}

TEST(TouchScript, RejectsMalformedText)
{
    // Among these are keys outside 0 to 7, spans that do not run forward, an exponent or nan as a
    // time, a leading blank, and a waver put before the depth. "2@1-2:10~20" fails because the
    // waver exceeds the depth given in the same text.
    const char *bad[] = {"", "2", "2@1.0", "x@1-2", "8@1-2", "-1@1-2", "2@2-1", "2@1-1", "2@1-2:x",
                         "2@1-2:-5", "2@a-2", "2@1-2-3", "2@1e3-2000", "2@1-nan", " 2@1-2", "2@1-2:",
                         "2@1-2~", "2@1-2~x", "2@1-2~-3", "2@1-2:10~20", "2@1-2~5:40", "2@1-2:40~15~3"};
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        Touch t;
        const Result<std::string> parsed = parseTouch(text, &t);
        EXPECT_FALSE(parsed.ok());
        EXPECT_NE(parsed.reason().find("bad touch"), std::string::npos);
    }
}

TEST(TouchScript, PressFollowsRampsAndLoop)
{
    const Touch t {1, 1.0, 2.0, -1};
    struct Row { double at, ramp, expect; };
    // The press rises over the ramp after the start and falls over the ramp before the end: 0.05 s
    // into a 0.1 s ramp is 0.5. Without a ramp the start belongs to the touch and the end does
    // not, so 1.0 gives 1 and 2.0 gives 0.
    const Row rows[] = {
        {0.99, 0.1, 0}, {1.0, 0.1, 0}, {1.05, 0.1, 0.5}, {1.1, 0.1, 1}, {1.5, 0.1, 1},
        {1.95, 0.1, 0.5}, {2.0, 0.1, 0}, {1.0, 0, 1}, {1.999, 0, 1}, {2.0, 0, 0},
        {1.5, 1.0, 0.5}, // a touch shorter than two ramps peaks lower
    };
    for (const Row &r : rows)
        EXPECT_NEAR(pressAt(t, r.at, r.ramp), r.expect, 1e-9) << "t=" << r.at << " ramp=" << r.ramp;

    // A period of 0 means no loop. With a period of 3, two whole rounds are taken off: 7.25 - 6 =
    // 1.25.
    EXPECT_DOUBLE_EQ(scriptTime(7.25, 0), 7.25);
    EXPECT_NEAR(scriptTime(7.25, 3), 1.25, 1e-12);
}

TEST(KeyModel, FrameLayoutOfBothModes)
{
    for (bool four : {true, false}) {
        SCOPED_TRACE(four ? "four frequencies" : "one frequency");
        KeyModelConfig c;
        c.keys = 3;
        c.fourFrequencies = four;
        // Noise and ramp are off so that the values can be compared exactly.
        c.noise = 0;
        c.restOffset = 5;
        c.keySpread = 2;
        c.ramp = 0;
        c.touches = {{1, 1.0, 2.0, -1}, {2, 1.0, 2.0, 100}};
        KeyModel m(c);
        const int blocks = four ? 4 : 1;
        EXPECT_EQ(m.frameBytes(), 3 + 2 * blocks * 3);

        for (double t : {0.5, 1.5}) {
            const std::vector<uint8_t> f = m.scanFrame(t);
            ASSERT_EQ(int(f.size()), m.frameBytes());
            for (int b = 0; b < blocks; ++b)
                for (int k = 0; k < 3; ++k) {
                    int expect = c.reference[b] - 5 - 2 * k;
                    // Key 1 has depth -1 and so drops by the default 60, key 2 by its own 100.
                    if (t > 1.0 && k == 1)
                        expect -= 60;
                    if (t > 1.0 && k == 2)
                        expect -= 100;
                    // Values are grouped by frequency, then by key: block 1, key 2 lies at 3 + 2 *
                    // (1 * 3 + 2) = 13.
                    EXPECT_EQ(le16(f, size_t(3 + 2 * (b * 3 + k))), expect) << "t=" << t << " b=" << b << " k=" << k;
                }
        }
    }
}

TEST(KeyModel, NoiseStaysWithinAmplitudeAndRepeatsWithSeed)
{
    KeyModelConfig c;
    c.keys = 8;
    c.noise = 4;
    c.keySpread = 0;
    KeyModel a(c);
    KeyModel b(c);
    int lo = 1 << 30;
    int hi = -1;
    for (int i = 0; i < 500; ++i) {
        const std::vector<uint8_t> fa = a.scanFrame(i * 0.02);
        ASSERT_EQ(fa, b.scanFrame(i * 0.02));
        for (int k = 0; k < 8; ++k) {
            const int v = le16(fa, size_t(3 + 2 * k)) - (1400 - 5);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // 500 frames of 8 keys give 4000 values in a range of nine, so both ends are met in practice
    // and the test can ask for the exact limits.
    EXPECT_EQ(lo, -4);
    EXPECT_EQ(hi, 4);

    c.seed = 2;
    KeyModel other(c);
    KeyModel first(KeyModelConfig{});
    EXPECT_NE(other.scanFrame(0), first.scanFrame(0));
}

TEST(KeyModel, LoopRepeatsTheScriptAndValuesClampAtZero)
{
    KeyModelConfig c;
    c.keys = 1;
    c.noise = 0;
    c.ramp = 0;
    c.loopPeriod = 4;
    c.touches = {{0, 1.0, 2.0, -1}};
    KeyModel m(c);
    EXPECT_EQ(m.pressDepth(0, 1.5), 60);
    // 5.5 is 1.5 in the second round of 4 seconds; 6.5 is 2.5, after the touch.
    EXPECT_EQ(m.pressDepth(0, 5.5), 60);
    EXPECT_EQ(m.pressDepth(0, 6.5), 0);

    // A depth far beyond the rest level would make the value negative; it has to stop at 0 and not
    // wrap round to a large 16-bit number.
    c.touches = {{0, 0, 1, 60000}};
    KeyModel deep(c);
    EXPECT_EQ(deep.value(0, 0, 0.5), 0);
}

TEST(Pacer, FramePeriodUnlessTheLineIsTooSlow)
{
    Pacer p(50, 115200);
    const double first = p.nextFrame();
    // A byte takes ten bits on the line with its start and stop bits, so 36 bytes are 360 bits,
    // and 360 / 115200 s is the time expected below.
    EXPECT_DOUBLE_EQ(first, 0.0);
    // 36 bytes at 115200 baud take 3.125 ms, well inside 20 ms.
    EXPECT_NEAR(p.send(first, 36), 0.003125, 1e-12);
    EXPECT_NEAR(p.nextFrame(), 0.02, 1e-12);
    EXPECT_EQ(p.frames(), 2);

    // 1000 frames a second cannot be carried: each frame waits for the line.
    Pacer slow(1000, 115200);
    double t = slow.nextFrame();
    for (int i = 0; i < 5; ++i) {
        // send returns the time at which the line is free again, and the next frame starts then,
        // because 3.125 ms of sending exceeds the 1 ms period. After five frames that is 15.625
        // ms.
        const double end = slow.send(t, 36);
        t = slow.nextFrame();
        EXPECT_NEAR(t, end, 1e-12);
    }
    EXPECT_NEAR(t, 5 * 0.003125, 1e-12);
}

TEST(Options, DefaultsAndValues)
{
    SimOptions o;
    ASSERT_TRUE(parseOptions({}, &o).ok());
    EXPECT_EQ(o.model.keys, 4);
    EXPECT_TRUE(o.model.fourFrequencies);
    EXPECT_EQ(o.baud, 115200u);
    EXPECT_EQ(o.debounce, 3);
    EXPECT_TRUE(o.waitReader);
    EXPECT_FALSE(o.fast);
    EXPECT_EQ(o.model.faults.drift, 0);
    EXPECT_EQ(o.model.faults.interference, 0);
    EXPECT_EQ(o.model.faults.burstRate, 0);

    // Mixes "--name value" with "--name=value". The same o serves for several parses: a success
    // replaces it whole, so nothing carries over.
    ASSERT_TRUE(parseOptions({"--keys", "8", "--mode=sensitivity", "--rate", "25.5", "--baud", "57600", "--noise", "0",
                            "--depth", "90", "--rest", "3", "--spread=0", "--ramp", "0", "--touch", "7@1-2",
                            "--touch=0@3-4:40", "--loop", "6", "--seed", "9", "--debounce", "1", "--frames", "300",
                            "--device", "/tmp/x", "--record", "/tmp/r", "--fast"},
                           &o)
                    .ok());
    EXPECT_EQ(o.model.keys, 8);
    EXPECT_FALSE(o.model.fourFrequencies);
    EXPECT_DOUBLE_EQ(o.frameRate, 25.5);
    EXPECT_EQ(o.baud, 57600u);
    EXPECT_EQ(o.model.noise, 0);
    EXPECT_EQ(o.model.depth, 90);
    EXPECT_EQ(o.model.restOffset, 3);
    EXPECT_EQ(o.model.keySpread, 0);
    EXPECT_EQ(o.model.ramp, 0);
    ASSERT_EQ(o.model.touches.size(), 2u);
    EXPECT_EQ(o.model.touches[1].depth, 40);
    EXPECT_EQ(o.model.loopPeriod, 6);
    EXPECT_EQ(o.model.seed, 9u);
    EXPECT_EQ(o.debounce, 1);
    EXPECT_EQ(o.frames, 300);
    EXPECT_EQ(o.device, "/tmp/x");
    EXPECT_EQ(o.record, "/tmp/r");
    EXPECT_TRUE(o.fast);
    EXPECT_FALSE(o.waitReader); // a device has no reader to wait for

    struct Faulty { std::vector<std::string> args; FaultConfig expect; };
    // The expected fields are drift, interference and its period, burst rate, size and frames, and
    // the key mask. The first row leaves out the burst frames and the keys and gets 3 and 0xFF; in
    // the second, keys 3 and 1 give 0x0A.
    const Faulty faulty[] = {
        {{"--drift", "-2.5", "--interference", "10@0.2", "--bursts", "0.2@150"}, {-2.5, 10, 0.2, 0.2, 150, 3, 0xFF}},
        {{"--drift=3", "--interference=0@7", "--bursts=12@40:1", "--fault-keys", "3,1"}, {3, 0, 7, 12, 40, 1, 0x0A}},
    };
    for (const Faulty &f : faulty) {
        const Result<std::string> parsed = parseOptions(f.args, &o);
        ASSERT_TRUE(parsed.ok()) << parsed.reason();
        EXPECT_DOUBLE_EQ(o.model.faults.drift, f.expect.drift);
        EXPECT_EQ(o.model.faults.interference, f.expect.interference);
        EXPECT_DOUBLE_EQ(o.model.faults.interferencePeriod, f.expect.interferencePeriod);
        EXPECT_DOUBLE_EQ(o.model.faults.burstRate, f.expect.burstRate);
        EXPECT_EQ(o.model.faults.burstSize, f.expect.burstSize);
        EXPECT_EQ(o.model.faults.burstFrames, f.expect.burstFrames);
        EXPECT_EQ(o.model.faults.keys, f.expect.keys);
    }

    ASSERT_TRUE(parseOptions({"--no-wait"}, &o).ok());
    EXPECT_FALSE(o.waitReader);
    EXPECT_FALSE(o.help);
    for (const std::vector<std::string> &asked : {std::vector<std::string>{"--keys", "2", "-h"}, {"--help"}}) {
        SimOptions h;
        EXPECT_TRUE(parseOptions(asked, &h).ok());
        EXPECT_TRUE(h.help);
    }
}

TEST(Options, BadInputIsNamed)
{
    struct Row { std::vector<std::string> args; const char *message; };
    // Each message is a part of the expected reason, so a row pins the option's name or the
    // telling words, not the full text. In the last row --depth comes after --touch, which shows
    // that the waver is held against the final depth.
    const Row rows[] = {
        {{"--keys", "0"}, "bad value '0' for --keys"},
        {{"--keys", "9"}, "bad value '9' for --keys"},
        {{"--keys"}, "option --keys needs a value"},
        {{"--mode", "fast"}, "expected reliability or sensitivity"},
        {{"--rate", "0"}, "for --rate"},
        {{"--rate", "-5"}, "for --rate"},
        {{"--baud", "abc"}, "for --baud"},
        {{"--noise", "1.5"}, "for --noise"},
        {{"--loop", "0"}, "for --loop"},
        {{"--touch", "2@3-1"}, "bad touch '2@3-1'"},
        {{"--touch", "5@1-2"}, "touch of key 5 but only keys 0 to 3 exist"},
        {{"--keys", "2", "--touch", "2@1-2"}, "touch of key 2 but only keys 0 to 1 exist"},
        {{"--fast=1"}, "option --fast takes no value"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--device", ""}, "for --device"},
        {{"--drift", "--2"}, "bad value '--2' for --drift"},
        {{"--drift", "1001"}, "for --drift"},
        {{"--drift", "+1"}, "for --drift"},
        {{"--interference", "10"}, "expected AMPLITUDE@PERIOD"},
        {{"--interference", "10@0"}, "for --interference"},
        {{"--interference", "-3@1"}, "for --interference"},
        {{"--interference", "2.5@1"}, "for --interference"},
        {{"--bursts", "0.2"}, "expected RATE@SIZE[:FRAMES]"},
        {{"--bursts", "0.2@150:0"}, "for --bursts"},
        {{"--bursts", "0.2@x"}, "for --bursts"},
        {{"--bursts", "-1@10"}, "for --bursts"},
        {{"--fault-keys", "1,,2"}, "for --fault-keys"},
        {{"--fault-keys", "8"}, "for --fault-keys"},
        {{"--fault-keys", "1,"}, "for --fault-keys"},
        {{"--keys", "2", "--fault-keys", "0,2"}, "fault on a key that is not scanned: only keys 0 to 1 exist"},
        {{"--touch", "1@1-2~61"}, "light touch of key 1 wavers 61 counts but is only 60 deep"},
        {{"--touch", "1@1-2~40", "--depth", "30"}, "light touch of key 1 wavers 40 counts but is only 30 deep"},
    };
    for (const Row &r : rows) {
        SimOptions o;
        const Result<std::string> parsed = parseOptions(r.args, &o);
        EXPECT_FALSE(parsed.ok()) << r.message;
        EXPECT_NE(parsed.reason().find(r.message), std::string::npos) << parsed.reason();
    }
}

TEST(Options, HelpNamesEveryOption)
{
    const std::string help = helpText("touchboard-sim");
    // The last entry is not an option but the waver part of a --touch value, which the help has to
    // mention too.
    for (const char *name : {"--keys", "--mode", "--debounce", "--rate", "--baud", "--rest", "--spread", "--noise",
                             "--depth", "--ramp", "--touch", "--loop", "--seed", "--device", "--no-wait", "--fast",
                             "--frames", "--record", "--help", "--drift", "--interference", "--bursts", "--fault-keys", "~W"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

// The module on the simulated board: every scan frame gives one debug frame
// carrying the raw caches, and a scripted touch is debounced into
// TouchResult.
TEST(Board, ScriptedTouchThroughTheModule)
{
    struct Row { bool reliability; int keys; int key; };
    const Row rows[] = {{true, 4, 2}, {false, 4, 1}, {true, 8, 3}, {false, 8, 2}, {false, 1, 0}, {true, 1, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.reliability ? "reliability" : "sensitivity") + " keys=" + std::to_string(r.keys));
        BoardConfig bc;
        bc.keys = r.keys;
        bc.reliability = r.reliability;
        ASSERT_EQ(Board::start(bc), 0);
        KeyModelConfig c;
        c.keys = r.keys;
        c.fourFrequencies = r.reliability;
        Board::references(c.reference);
        c.ramp = 0;
        // Touch frames 10 to 29 at 50 frames a second.
        c.touches = {{r.key, 0.19, 0.59, -1}};
        KeyModel m(c);
        ASSERT_EQ(Board::frameBytes(), m.frameBytes());

        const int per = r.reliability ? 4 : 1;
        std::vector<uint8_t> results;
        for (int i = 0; i < 40; ++i) {
            const double t = i * 0.02;
            const ScanResult s = Board::scan(m.scanFrame(t));
            const std::vector<uint16_t> sent = decodeDebugFrame(s.uart);
            ASSERT_EQ(int(sent.size()), r.keys * per);
            EXPECT_EQ(sent, s.values);
            // The touched key's values lie a full depth below the others'
            // rest level; the 1M value stands for all.
            const int v1m = s.values[size_t(r.key * per)];
            const int rest = 1400 - 5 - 2 * r.key;
            // The 4 counts leave room for noise. For key 2 the rest level is 1391, so touched
            // values must be at most 1335 and untouched ones at least 1387.
            if (i >= 10 && i < 30)
                EXPECT_LE(v1m, rest - 60 + 4) << i;
            else
                EXPECT_GE(v1m, rest - 4) << i;
            results.push_back(s.touchResult);
        }
        // Set on the third triggered scan, cleared on the first untouched one.
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(results[size_t(i)], (i >= 12 && i < 30) ? (1u << r.key) : 0u) << "frame " << i;
    }
}

TEST(Board, DebounceCountFollowsTheOption)
{
    for (int debounce : {1, 5}) {
        BoardConfig bc;
        bc.debounce = debounce;
        ASSERT_EQ(Board::start(bc), 0);
        KeyModelConfig c;
        c.ramp = 0;
        c.noise = 0;
        c.touches = {{3, 0, 10, -1}};
        KeyModel m(c);
        int first = -1;
        // 8 is the bit of key 3. If it never appears, first stays -1 and the check below fails.
        for (int i = 0; i < 10 && first < 0; ++i)
            if (Board::scan(m.scanFrame(i * 0.02)).touchResult == 8)
                first = i;
        // The bit comes with the scan that completes the count: frame 0 for a debounce of 1, frame
        // 4 for 5.
        EXPECT_EQ(first, debounce - 1) << "debounce " << debounce;
    }
}

// Without any fault the scan frames are those the key model has always made
// for the same seed, byte for byte: captures and scripts made before the
// faults existed stay reproducible. The hashes were taken from the model
// before faults were added (and depend on the standard library's
// uniform_int_distribution, as the noise itself does).
TEST(KeyModel, WithoutFaultsFramesAreUnchanged)
{
    struct Row { const char *name; std::vector<std::string> args; int frames; double rate; uint64_t hash; };
    // 400 frames at 50 a second cover 8 seconds, so the first row's 3-second script starts over
    // twice. A hash belongs to its arguments, frame count and rate together.
    const Row rows[] = {
        {"defaults with a looped script",
         {"--touch", "0@0.5-1.5", "--touch", "3@2-2.8:90", "--loop", "3"}, 400, 50, 0x95b22d39dd68d94dull},
        {"sensitivity, 8 keys, noisy and shallow",
         {"--keys", "8", "--mode", "sensitivity", "--noise", "15", "--depth", "40", "--ramp", "0.1", "--seed", "7",
          "--touch", "5@0.2-0.9", "--touch", "1@0.5-1.1:25"}, 600, 320, 0x4e1e19988aaa4050ull},
        {"one quiet key", {"--keys", "1", "--noise", "0", "--touch", "0@0.1-0.3"}, 100, 30, 0x3a2f92b375d5347dull},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SimOptions o;
        const Result<std::string> parsed = parseOptions(r.args, &o);
        ASSERT_TRUE(parsed.ok()) << parsed.reason();
        KeyModel m(o.model);
        const uint64_t hash = framesHash(m, r.frames, r.rate);
        EXPECT_EQ(hash, r.hash) << std::hex << "0x" << hash;
    }
}

// The rest level moves at the given slope: a straight line fitted to a
// noisy key's values over minutes rises or falls by C counts a minute, and a
// touch rides on the drifted level.
TEST(Faults, DriftMovesTheRestLevelAtItsSlope)
{
    struct Row { std::vector<std::string> args; double slope; int frames; double rate; };
    const Row rows[] = {
        {{"--drift", "-2"}, -2, 3000, 5},
        {{"--drift", "0.5"}, 0.5, 3000, 5},
        {{"--drift", "120", "--noise", "15"}, 120, 6000, 100},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.args[1]);
        const std::vector<int> v = channel0(modelOf(r.args), r.frames, r.rate);
        // Sums for a least-squares line. The values are whole counts with noise on top, so
        // comparing two single frames could not show a slope of 0.5 a minute.
        double st = 0, sv = 0, stt = 0, stv = 0;
        for (int i = 0; i < r.frames; ++i) {
            const double t = i / r.rate / 60; // minutes
            st += t;
            sv += v[size_t(i)];
            stt += t * t;
            stv += t * v[size_t(i)];
        }
        const double n = r.frames;
        // The allowance grows with the slope: 0.07 for -2 and 1.25 for 120 counts a minute.
        EXPECT_NEAR((n * stv - st * sv) / (n * stt - st * st), r.slope, 0.05 + 0.01 * std::abs(r.slope));
    }

    // Ten minutes down 3 counts a minute, a touch 40 deep is 40 below the
    // drifted rest level.
    const std::vector<int> v =
        channel0(modelOf({"--drift", "-3", "--noise", "0", "--ramp", "0", "--touch", "0@600-601:40"}), 601, 1);
    // Frame 599 comes before the touch: 599 s of drift is -29.95 counts, which rounds to -30.
    // Frame 600 adds the touch and gives 1325.
    EXPECT_EQ(v[599], 1395 - 30 + 0);
    EXPECT_EQ(v[600], 1395 - 30 - 40);
}

// A sine of the given amplitude and period on every value of a frame alike,
// or of the keys chosen.
TEST(Faults, InterferenceHasItsAmplitudeAndPeriod)
{
    struct Row { std::vector<std::string> args; int amplitude; double period; int frames; double rate; };
    const Row rows[] = {
        {{"--interference", "10@0.2"}, 10, 0.2, 1000, 100},
        {{"--interference", "3@2", "--noise", "15"}, 3, 2, 1200, 30},
        {{"--interference", "40@0.05", "--keys", "8", "--mode", "sensitivity"}, 40, 0.05, 4000, 1000},
        {{"--interference", "7@0.5", "--fault-keys", "0,5", "--keys", "8"}, 7, 0.5, 500, 50},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.args[1]);
        const KeyModelConfig config = modelOf(r.args);
        const std::vector<std::vector<int>> share = faultShare(config, r.frames, r.rate);
        int lo = 0, hi = 0;
        std::vector<int> upward; // frames where the sine crosses zero going up
        for (size_t i = 0; i < share.size(); ++i) {
            for (size_t c = 0; c < share[i].size(); ++c) {
                // Every value of a key with the fault alike, none of the others.
                const int key = int(c) % config.keys;
                // Values come in blocks of one per key, so c modulo the key count is the key.
                // Value 0 is the yardstick, so key 0 has to be among the faulty keys of a row;
                // "0,5" gives mask 0x21.
                ASSERT_EQ(share[i][c], (config.faults.keys >> key) & 1 ? share[i][0] : 0) << "frame " << i;
            }
            lo = std::min(lo, share[i][0]);
            hi = std::max(hi, share[i][0]);
            if (i > 0 && share[i - 1][0] < 0 && share[i][0] >= 0)
                upward.push_back(int(i));
        }
        EXPECT_EQ(hi, r.amplitude);
        EXPECT_EQ(lo, -r.amplitude);
        ASSERT_GE(upward.size(), 5u);
        // Several crossings enclose one period fewer than their number, and the check above keeps
        // that divisor above 0. A crossing is known to the frame, hence the tolerance of 1 / rate.
        const double period = (upward.back() - upward.front()) / r.rate / double(upward.size() - 1);
        EXPECT_NEAR(period, r.period, 1.0 / r.rate);
    }
}

// Bursts come at the given average rate, each the given number of frames
// long, with values up to the given size off; between bursts the board's
// white noise is exactly as without them.
TEST(Faults, BurstsHaveTheirRateSizeAndLength)
{
    struct Row { std::vector<std::string> args; double rate; int size, length, frames; double fps; };
    const Row rows[] = {
        {{"--bursts", "0.5@150"}, 0.5, 150, 3, 30000, 50},
        {{"--bursts", "2@40:1", "--noise", "15"}, 2, 40, 1, 32000, 320},
        {{"--bursts", "0.2@500:8", "--seed", "5"}, 0.2, 500, 8, 300000, 1000},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.args[1]);
        const std::vector<std::vector<int>> share = faultShare(modelOf(r.args), r.frames, r.fps);
        int bursts = 0, run = 0, biggest = 0;
        for (const std::vector<int> &frame : share) {
            const bool hit = std::any_of(frame.begin(), frame.end(), [](int s) { return s != 0; });
            for (int s : frame)
                biggest = std::max(biggest, std::abs(s));
            if (hit) {
                // Adds 1 on the first frame of a run, so a burst of several frames counts once.
                bursts += run == 0;
                ++run;
            } else if (run > 0) {
                // Bursts that start inside or right after one lengthen it.
                EXPECT_GE(run, r.length);
                // A run still open after the last frame is not checked for its length, as the end
                // of the series may have cut it short.
                run = 0;
            }
        }
        const double expected = r.rate * r.frames / r.fps;
        // The count of random arrivals strays by about its square root, and three times that is
        // allowed: 0.5 a second over 600 s gives 300, give or take 52. Bursts that overlap count
        // as one, which lowers the number a little.
        EXPECT_NEAR(bursts, expected, 3 * std::sqrt(expected)) << bursts << " bursts";
        EXPECT_EQ(biggest, r.size);
    }
}

// A light touch lands short of its depth and wavers between its shallowest
// and its full depth while it lasts.
TEST(Faults, LightTouchWaversBetweenShallowAndFullDepth)
{
    struct Row { const char *touch; std::vector<std::string> more; int shallowest, deepest; };
    // The shallowest depth is the depth minus the waver: 40 - 15 = 25, or 60 - 10 = 50 with the
    // default depth. Without a waver the two are equal.
    const Row rows[] = {
        {"0@1-4:40~15", {}, 25, 40},
        {"0@1-3~10", {}, 50, 60},
        {"0@1-3~30", {"--depth", "30"}, 0, 30},
        {"0@1-2.2:40", {}, 40, 40},
    };
    const double rate = 100;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.touch);
        std::vector<std::string> args = {"--noise", "0", "--ramp", "0", "--touch", r.touch};
        args.insert(args.end(), r.more.begin(), r.more.end());
        const KeyModelConfig config = modelOf(args);
        const Touch &touch = config.touches[0];
        // Ten frames more than the touch needs, so that the frame after the lift can be read
        // below.
        const std::vector<int> v = channel0(config, int(touch.end * rate) + 10, rate);
        int lo = 1 << 30, hi = -1;
        for (int i = int(touch.start * rate); i < int(touch.end * rate); ++i) {
            // 1395 is the rest level of key 0, 1400 - 5, so the difference is the depth of the
            // touch at that frame.
            lo = std::min(lo, 1395 - v[size_t(i)]);
            hi = std::max(hi, 1395 - v[size_t(i)]);
        }
        EXPECT_EQ(lo, r.shallowest);
        EXPECT_EQ(hi, r.deepest);
        EXPECT_EQ(1395 - v[size_t(touch.start * rate)], r.shallowest) << "lands at its shallowest";
        // Looks one frame past the end, so rounding in end * rate cannot leave the index inside
        // the touch.
        EXPECT_EQ(1395 - v[size_t(touch.end * rate) + 1], 0) << "lifts";
    }
}
