#include "tune.h"

#include "board.h"
#include "capturestream.h"

extern "C" {
#include "NW6P040_tsc_config.h"
}

#include <QCommandLineParser>

namespace cli {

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
    if (reliability)
        return {4 * key, 4 * key + 2};
    return {key};
}

int TuneConfig::triggerLevel(int channel) const
{
    return references[channelFrequency(channel)] - (differences[channelKey(channel)] & 0xFF);
}

QString TuneConfig::describe() const
{
    QStringList difs;
    for (int k = 0; k < keys; ++k)
        difs << QString::number(differences[k]);
    QString s = QStringLiteral("--mode %1 --keys %2 --ths %3,%4,%5,%6 --dif %7 --debounce %8")
                    .arg(reliability ? QStringLiteral("reliability") : QStringLiteral("sensitivity"))
                    .arg(keys)
                    .arg(references[0])
                    .arg(references[1])
                    .arg(references[2])
                    .arg(references[3])
                    .arg(difs.join(QLatin1Char(',')))
                    .arg(debounce);
    if (!reliability)
        s += QStringLiteral(" --tkfs %1").arg(frequency);
    return s;
}

namespace {

bool toInt(const QString &text, int lo, int hi, int *out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

} // namespace

void addTuneOptions(QCommandLineParser *parser)
{
    const TuneConfig d = TuneConfig::moduleDefaults();
    parser->addOption({QStringLiteral("mode"),
                       QStringLiteral("reliability: frames of four values a key (1, 3, 7, 11 MHz), decided by the "
                                      "reliability handler; sensitivity: one value a key, decided by the "
                                      "sensitivity handler (default %1).")
                           .arg(d.reliability ? QStringLiteral("reliability") : QStringLiteral("sensitivity")),
                       QStringLiteral("MODE")});
    parser->addOption({QStringLiteral("keys"),
                       QStringLiteral("Number of keys, 1 to 8 (default %1). Every frame must carry 4 x N values "
                                      "(reliability) or N values (sensitivity).")
                           .arg(d.keys),
                       QStringLiteral("N")});
    parser->addOption({QStringLiteral("ths"),
                       QStringLiteral("Reference levels of the 1, 3, 7 and 11 MHz values, 0 to 65535 "
                                      "(default %1,%2,%3,%4).")
                           .arg(d.references[0])
                           .arg(d.references[1])
                           .arg(d.references[2])
                           .arg(d.references[3]),
                       QStringLiteral("1M,3M,7M,11M")});
    parser->addOption({QStringLiteral("dif"),
                       QStringLiteral("Touch difference, 0 to 255: one for every key, or one per key in key "
                                      "order (default %1 each). A key counts as touched when its value drops to "
                                      "the reference minus this.")
                           .arg(d.differences[0]),
                       QStringLiteral("D[,D1,...]")});
    parser->addOption({QStringLiteral("tkfs"),
                       QStringLiteral("Scan frequency of sensitivity mode: 0 1 MHz, 1 3 MHz, 2 7 MHz, 3 11 MHz "
                                      "(default %1); its reference level is the one compared.")
                           .arg(d.frequency),
                       QStringLiteral("F")});
    parser->addOption({QStringLiteral("debounce"),
                       QStringLiteral("Frames in a row a key must be triggered before it is reported, 0 to 255 "
                                      "(default %1).")
                           .arg(d.debounce),
                       QStringLiteral("N")});
}

QString tuneOptionsNote()
{
    return QStringLiteral(
        "The capture is replayed through the touch module itself (its host build on the simulated board): "
        "each frame is turned back into the scan frame that produced it, handed over by DMA, and decided by "
        "one call of TSC_Get_Result, starting from the module's power-on state.");
}

bool readTuneOptions(const QCommandLineParser &parser, TuneConfig *config, QString *error)
{
    TuneConfig c = TuneConfig::moduleDefaults();
    if (parser.isSet(QStringLiteral("mode"))) {
        const QString v = parser.value(QStringLiteral("mode"));
        if (v == QLatin1String("reliability"))
            c.reliability = true;
        else if (v == QLatin1String("sensitivity"))
            c.reliability = false;
        else {
            *error = QStringLiteral("--mode: '%1' is neither reliability nor sensitivity").arg(v);
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("keys")) && !toInt(parser.value(QStringLiteral("keys")), 1, 8, &c.keys)) {
        *error = QStringLiteral("--keys: expected 1 to 8, not '%1'").arg(parser.value(QStringLiteral("keys")));
        return false;
    }
    if (parser.isSet(QStringLiteral("ths"))) {
        const QString v = parser.value(QStringLiteral("ths"));
        const QStringList parts = v.split(QLatin1Char(','));
        bool ok = parts.size() == 4;
        for (int f = 0; ok && f < 4; ++f)
            ok = toInt(parts[f], 0, 65535, &c.references[f]);
        if (!ok) {
            *error = QStringLiteral("--ths: expected four levels 0 to 65535 (1M,3M,7M,11M), not '%1'").arg(v);
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("dif"))) {
        const QString v = parser.value(QStringLiteral("dif"));
        const QStringList parts = v.split(QLatin1Char(','));
        if (parts.size() != 1 && parts.size() != c.keys) {
            *error = QStringLiteral("--dif: expected one difference or %1 (one per key), not '%2'").arg(c.keys).arg(v);
            return false;
        }
        for (int k = 0; k < parts.size(); ++k) {
            int d = 0;
            if (!toInt(parts[k], 0, 255, &d)) {
                *error = QStringLiteral("--dif: expected differences 0 to 255 (the module keeps 8 bits), not '%1'")
                             .arg(v);
                return false;
            }
            if (parts.size() == 1)
                for (int j = 0; j < 8; ++j)
                    c.differences[j] = d;
            else
                c.differences[k] = d;
        }
    }
    if (parser.isSet(QStringLiteral("tkfs")) && !toInt(parser.value(QStringLiteral("tkfs")), 0, 3, &c.frequency)) {
        *error = QStringLiteral("--tkfs: expected 0 to 3, not '%1'").arg(parser.value(QStringLiteral("tkfs")));
        return false;
    }
    if (parser.isSet(QStringLiteral("debounce"))
        && !toInt(parser.value(QStringLiteral("debounce")), 0, 255, &c.debounce)) {
        *error = QStringLiteral("--debounce: expected 0 to 255, not '%1'").arg(parser.value(QStringLiteral("debounce")));
        return false;
    }
    *config = c;
    return true;
}

bool Replayer::start(const TuneConfig &config, QString *error)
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
    if (touchsim::Board::start(bc) != 0) {
        *error = QStringLiteral("the touch module did not start on the simulated board");
        return false;
    }
    const int bytes = 3 + 2 * config.valuesPerFrame();
    if (touchsim::Board::frameBytes() != bytes) {
        *error = QStringLiteral("the module expects scan frames of %1 bytes, not %2")
                     .arg(touchsim::Board::frameBytes())
                     .arg(bytes);
        return false;
    }
    m_frame.assign(size_t(bytes), 0);
    m_sequence = 0;
    return true;
}

uint8_t Replayer::step(const uint16_t *values)
{
    // The TSC's scan frame: 3 leading bytes the module does not read, then
    // the values low byte first, one block per frequency (1M, 3M, 7M, 11M)
    // of one value a key. The debug frame has them key after key instead.
    const int n = m_config.keys;
    const int blocks = m_config.reliability ? 4 : 1;
    uint8_t *f = m_frame.data();
    f[0] = m_sequence++;
    f[1] = uint8_t(n);
    f[2] = uint8_t(blocks);
    for (int k = 0; k < n; ++k) {
        for (int b = 0; b < blocks; ++b) {
            const uint16_t v = values[k * blocks + b];
            uint8_t *p = f + 3 + 2 * (b * n + k);
            p[0] = uint8_t(v & 0xFF);
            p[1] = uint8_t(v >> 8);
        }
    }
    return touchsim::Board::scan(m_frame).touchResult;
}

QString frameFitReason(const TuneConfig &config, int count)
{
    return QStringLiteral("the frame holds %1 values; %2 mode with %3 keys needs %4 (see --mode and --keys)")
        .arg(count)
        .arg(config.reliability ? QStringLiteral("reliability") : QStringLiteral("sensitivity"))
        .arg(config.keys)
        .arg(config.valuesPerFrame());
}

bool replayStream(CaptureStream *stream, const TuneConfig &config,
                  const std::function<void(qint64, const uint16_t *, uint8_t)> &onFrame)
{
    Replayer replayer;
    QString error;
    if (!replayer.start(config, &error))
        return stream->failFile(error);
    CaptureFrame frame;
    uint16_t values[64];
    const int want = config.valuesPerFrame();
    while (stream->next(&frame)) {
        int count = 0;
        if (!frameValues(frame.bytes, values, &count, &error))
            return stream->fail(frame.line, error);
        if (count != want)
            return stream->fail(frame.line, frameFitReason(config, count));
        onFrame(frame.number, values, replayer.step(values));
    }
    return !stream->failed();
}

bool parseFrameRange(const QString &text, qint64 *first, qint64 *last)
{
    const int dash = text.indexOf(QLatin1Char('-'));
    if (dash <= 0)
        return false;
    bool ok1 = false, ok2 = false;
    const qint64 a = text.left(dash).trimmed().toLongLong(&ok1);
    const qint64 b = text.mid(dash + 1).trimmed().toLongLong(&ok2);
    if (!ok1 || !ok2 || a < 1 || b < a)
        return false;
    *first = a;
    *last = b;
    return true;
}

} // namespace cli
