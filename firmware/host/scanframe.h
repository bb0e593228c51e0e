// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The TSC's scan frame, as the module's DMA takes it in (tsc_device.h): 3
// leading bytes (here a running sequence number, then the key count and
// the block count), then one block per scanned frequency (1M, 3M, 7M, 11M
// in reliability mode, the one frequency otherwise) of one value a key, low
// byte first. The simulated board builds frames so, and the tuning
// replay turns captured values back into them.

#include "tsc_device.h"

#include <cstdint>

namespace touchsim {

class ScanFrameLayout
{
public:
    ScanFrameLayout(int keys, int blocks) : m_keys(keys), m_blocks(blocks) {}

    int keys() const { return m_keys; }
    int blocks() const { return m_blocks; }
    // Bytes of one frame, as many as the module sets its DMA pass to.
    int bytes() const { return int(TSC_SCAN_FRAME_BYTES(unsigned(m_keys), unsigned(m_blocks))); }

    void putHeader(uint8_t *frame, uint8_t sequence) const
    {
        frame[0] = sequence;
        frame[1] = uint8_t(m_keys);
        frame[2] = uint8_t(m_blocks);
    }
    void putValue(uint8_t *frame, int key, int block, uint16_t value) const
    {
        uint8_t *p = frame + offset(key, block);
        p[0] = uint8_t(value & 0xFF);
        p[1] = uint8_t(value >> 8);
    }
    uint16_t value(const uint8_t *frame, int key, int block) const
    {
        const uint8_t *p = frame + offset(key, block);
        return uint16_t(p[0] | (p[1] << 8));
    }

private:
    int offset(int key, int block) const { return int(TSC_SCAN_LEAD_BYTES) + 2 * (block * m_keys + key); }

    int m_keys;
    int m_blocks;
};

} // namespace touchsim
