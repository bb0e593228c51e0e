// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuneconfig.h"

#include "host/board.h"
#include "host/scanframe.h"

extern "C" {
#include "NW6P040_tsc_config.h"
}


namespace tuning {

// Reads the firmware's configuration record into a TuneConfig, and replays captured frames through
// the simulated board under such a configuration. Starting a Replayer hands the board its settings
// and sizes one scan frame buffer; each step then lays the values out in that buffer and has the
// board decide on it. Buffer and sequence number carry over from step to step, so a successful
// start must come before the first step.
TuneConfig TuneConfig::moduleDefaults()
{
    // The firmware's own filling of its configuration record.
    TSC_LIB_Parameter();
    TuneConfig c;
    c.reliability = TSC_INIT.TSC_RELIABILITY_MODE_EN == 1;
    c.keys = TSC_INIT.TSC_NUM;
    c.references[0] = TSC_INIT.TSC_THS_1M;
    c.references[1] = TSC_INIT.TSC_THS_3M;
    c.references[2] = TSC_INIT.TSC_THS_7M;
    c.references[3] = TSC_INIT.TSC_THS_11M;
    const uint16_t difs[8] = {TSC_INIT.TOUCH0_DIF, TSC_INIT.TOUCH1_DIF, TSC_INIT.TOUCH2_DIF, TSC_INIT.TOUCH3_DIF,
                              TSC_INIT.TOUCH4_DIF, TSC_INIT.TOUCH5_DIF, TSC_INIT.TOUCH6_DIF, TSC_INIT.TOUCH7_DIF};
    for (int k = 0; k < 8; ++k)
        c.differences[k] = difs[k];
    c.frequency = TSC_INIT.TSC_TKFS_SET;
    c.debounce = TSC_INIT.TSC_REMOVE_JITTER_TIMS;
    return c;
}

std::vector<int> TuneConfig::decisionChannels(int key) const
{
    // A key's four channels lie together in frequency order, so key 2 has channels 8 to 11 and is
    // decided on 8 (1M) and 10 (7M).
    if (reliability)
        return {4 * key, 4 * key + 2};
    return {key};
}

int TuneConfig::triggerLevel(int channel) const
{
    // Just the low byte of the difference counts: a reference of 1000 with a difference of 300
    // gives 1000 - 44 = 956. The level goes negative when the reference is below that byte.
    return references[channelFrequency(channel)] - (differences[channelKey(channel)] & 0xFF);
}

Result<QString> Replayer::start(const TuneConfig &config)
{
    m_config = config;
    touchsim::BoardConfig bc;
    bc.keys = config.keys;
    bc.reliability = config.reliability;
    bc.debounce = config.debounce;
    for (int f = 0; f < 4; ++f)
        bc.references[f] = config.references[f];
    for (int k = 0; k < 8; ++k)
        bc.differences[k] = config.differences[k];
    bc.frequency = config.frequency;
    // The debug frame is the capture itself; sending it again changes no
    // decision.
    bc.debugLink = false;
    if (touchsim::Board::start(bc) != 0)
        return Result<QString>::failure(QStringLiteral("the touch module did not start on the simulated board"));
    // Must be the same layout as in buildFrame, which writes into a buffer of this size.
    const int bytes = touchsim::ScanFrameLayout(config.keys, config.reliability ? 4 : 1).bytes();
    if (touchsim::Board::frameBytes() != bytes)
        return Result<QString>::failure(QStringLiteral("the module expects scan frames of %1 bytes, not %2")
                                            .arg(touchsim::Board::frameBytes())
                                            .arg(bytes));
    m_frame.assign(size_t(bytes), 0);
    m_sequence = 0;
    return Result<QString>::success();
}

uint8_t Replayer::step(const uint16_t *values)
{
    buildFrame(values);
    return stepBuilt();
}

const std::vector<uint8_t> &Replayer::buildFrame(const uint16_t *values)
{
    // The debug frame has the values key after key, one a block; the scan
    // frame block after block.
    const touchsim::ScanFrameLayout layout(m_config.keys, m_config.reliability ? 4 : 1);
    uint8_t *f = m_frame.data();
    layout.putHeader(f, m_sequence);
    // Exactly keys times blocks values are read, unchecked: with four blocks, key 2's block 1
    // comes from values[9].
    for (int k = 0; k < layout.keys(); ++k)
        for (int b = 0; b < layout.blocks(); ++b)
            layout.putValue(f, k, b, values[k * layout.blocks() + b]);
    return m_frame;
}

uint8_t Replayer::stepBuilt()
{
    // Counted here and not in buildFrame, so a frame built again before its step keeps its number.
    // It wraps from 255 to 0.
    ++m_sequence;
    uint32_t triggered = 0;
    const uint8_t result = touchsim::Board::decide(m_frame.data(), m_frame.size(), &triggered);
    m_triggered = uint8_t(triggered);
    return result;
}

QString frameFitReason(const TuneConfig &config, int count)
{
    return QStringLiteral("the frame holds %1 values; %2 mode with %3 keys needs %4")
        .arg(count)
        .arg(config.reliability ? QStringLiteral("reliability") : QStringLiteral("sensitivity"))
        .arg(config.keys)
        .arg(config.valuesPerFrame());
}

QString frequencyName(int frequency)
{
    // Masking keeps the index inside the table: 5 gives "3M".
    static const char *names[4] = {"1M", "3M", "7M", "11M"};
    return QString::fromLatin1(names[frequency & 3]);
}

} // namespace tuning
