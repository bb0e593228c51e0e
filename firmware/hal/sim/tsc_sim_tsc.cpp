// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * The TSC model of the simulated board: it takes the 5-byte requests that
 * UART2 transmits, answers them at once from its register table, goes to
 * sleep or stop, runs the calibration exchange, and misbehaves as the
 * faults script it.
 */
#include "sim_board.h"

#include "tsc_device.h"

#include <cstring>

namespace simboard {

namespace {

const uint8_t kAck[TSC_MSG_BYTES] = TSC_REPLY_ACK;
const uint8_t kCalDone[TSC_MSG_BYTES] = TSC_REPLY_CAL_DONE;
const uint8_t kCalFailed[TSC_MSG_BYTES] = TSC_REPLY_CAL_FAILED;

/* A reply onto the line, as the faults shape it: a stray byte before it,
 * replaced by a scripted one, or held back. */
void tsc_reply(const uint8_t *bytes, size_t n)
{
    // Each one-shot fault drops its flag as it is used. They combine: a stray byte also goes
    // before a scripted reply.
    Faults &f = b.faults;
    std::vector<uint8_t> out;
    if (f.stray_pending) {
        f.stray_pending = false;
        out.push_back(f.stray_byte);
    }
    if (f.next_reply_pending) {
        f.next_reply_pending = false;
        out.insert(out.end(), f.next_reply.begin(), f.next_reply.end());
    } else {
        out.insert(out.end(), bytes, bytes + n);
    }
    // Comes last so that the finished bytes are held, stray or scripted ones included. With 40 ISR
    // reads so far and a delay of 3, release_at is 43.
    if (f.delay_armed) {
        f.delay_armed = false;
        b.delay_holding = true;
        b.release_at = b.uart2_isr_reads + f.delay_reads;
        b.held = out;
        return;
    }
    deliver(out.data(), out.size());
}

void answer_read(uint8_t r)
{
    uint8_t value = tsc_read_value(r);
    auto rb = b.faults.readback.find(r);
    if (rb != b.faults.readback.end())
        value = rb->second;
    // Changes only the register number in the reply; the value is still the one found for r, and
    // the log names r too.
    uint8_t answered_reg = r;
    auto other = b.faults.other_reg.find(r);
    if (other != b.faults.other_reg.end())
        answered_reg = other->second;
    log_entry(SIM_LOG_READ, r, value, 1);
    const uint8_t reply[TSC_MSG_BYTES] = {TSC_REPLY_SYNC0, TSC_REPLY_SYNC1, answered_reg, TSC_OP_READ,
                                          value};
    tsc_reply(reply, TSC_MSG_BYTES);
}

/* Register 0: sleep or stop, without acknowledge. */
void power_write(uint8_t r, uint8_t v)
{
    // Sleep also turns the scan bit off, stop leaves it as it was, and any other value is stored
    // without a change of state.
    b.tsc[r] = v;
    log_entry(SIM_LOG_WRITE, r, v, 0);
    if (v == TSC_POWER_SLEEP) {
        b.tsc_state = SIM_TSC_SLEEPING;
        b.tsc[TSC_REG_SCAN] &= (uint8_t)~TSC_SCAN_ON;
    } else if (v == TSC_POWER_STOP) {
        b.tsc_state = SIM_TSC_STOPPED;
    }
}

// The mode is taken from the table, so it must have been written before the scan bit; in any other
// mode the same write is an ordinary one.
bool starts_calibration(uint8_t r, uint8_t v)
{
    return r == TSC_REG_SCAN && (v & TSC_SCAN_ON) && b.tsc[TSC_REG_MODE] == TSC_MODE_CALIBRATION;
}

/* Scan on in calibration mode: the acknowledge, then the scripted outcome. */
void calibrate(uint8_t r, uint8_t v)
{
    // Stored with the scan bit off whatever the outcome, so a later read finds the scan off even
    // after a failed or silent calibration.
    b.tsc[r] = (uint8_t)(v & ~TSC_SCAN_ON); /* calibration ends by itself */
    int outcome = b.faults.calibration;
    log_entry(SIM_LOG_WRITE, r, v, outcome != SIM_CAL_SILENT);
    if (outcome == SIM_CAL_SILENT)
        return;
    // Acknowledge and outcome leave as one reply, so a one-shot fault covers both: a delay holds
    // all 10 bytes and a scripted reply replaces them all. Sent apart, the fault would be used up
    // by the acknowledge.
    uint8_t reply[2 * TSC_MSG_BYTES];
    std::memcpy(reply, kAck, TSC_MSG_BYTES);
    size_t n = TSC_MSG_BYTES;
    if (outcome == SIM_CAL_DONE || outcome == SIM_CAL_FAILED) {
        std::memcpy(reply + TSC_MSG_BYTES, outcome == SIM_CAL_DONE ? kCalDone : kCalFailed, TSC_MSG_BYTES);
        n = 2 * TSC_MSG_BYTES;
    }
    tsc_reply(reply, n);
}

void answer_write(uint8_t r, uint8_t v)
{
    if (r == TSC_REG_POWER) {
        power_write(r, v);
    } else if (starts_calibration(r, v)) {
        calibrate(r, v);
    } else {
        b.tsc[r] = v;
        log_entry(SIM_LOG_WRITE, r, v, 1);
        tsc_reply(kAck, TSC_MSG_BYTES);
    }
}

void tsc_request(const uint8_t *m)
{
    uint8_t r = m[TSC_MSG_REG];
    bool is_write = m[TSC_MSG_OP] == TSC_OP_WRITE;
    bool is_read = m[TSC_MSG_OP] == TSC_OP_READ;
    // Returns before the wake-up below, so such a message leaves a stopped TSC stopped.
    if (!is_write && !is_read) {
        log_entry(SIM_LOG_OTHER, r, m[TSC_MSG_VALUE], 0);
        return;
    }
    /* The halted TSC only wakes up on this request. */
    bool waking = b.tsc_state == SIM_TSC_STOPPED;
    // Only stop is tested: a sleeping TSC still takes requests and stays asleep.
    if (waking)
        b.tsc_state = SIM_TSC_RUNNING;
    // A request lost here does not reach the table, so a write has no effect; a lost read is
    // logged with value 0.
    if (waking || b.faults.silent || b.faults.ignored.count(r)) {
        log_entry(is_write ? SIM_LOG_WRITE : SIM_LOG_READ, r, is_write ? m[TSC_MSG_VALUE] : 0, 0);
        return;
    }
    if (is_read)
        answer_read(r);
    else
        answer_write(r, m[TSC_MSG_VALUE]);
}

} // namespace

void tsc_power_on_table(uint8_t *table)
{
    std::memset(table, 0, kTscRegisters);
    table[TSC_REG_CLOCK] = SIM_TSC_POWER_ON_CLOCK;
    table[TSC_REG_M0_FILTER] = SIM_TSC_POWER_ON_M0_FILTER;
    table[TSC_REG_M1_FILTER] = SIM_TSC_POWER_ON_M1_FILTER;
}

uint8_t tsc_read_value(uint8_t r)
{
    // The ready bit is added to the answer only; the table keeps the value as written.
    if (r == TSC_REG_CHANNEL_BLOCK)
        return (uint8_t)(b.tsc[r] | TSC_CHANNEL_BLOCK_READY);
    return b.tsc[r];
}

void tsc_byte(uint8_t byte)
{
    // Between calls the buffer is empty or begins as a request does. When the second byte is wrong
    // only the first is dropped and the search goes on, because the second may itself start a
    // request: SYNC0, SYNC0, SYNC1 is taken up from the second byte.
    std::vector<uint8_t> &rx = b.tsc_rx;
    rx.push_back(byte);
    /* Resynchronise on the two-byte start of a request. */
    while (!rx.empty() && rx[0] != TSC_REQUEST_SYNC0)
        rx.erase(rx.begin());
    if (rx.size() >= 2 && rx[1] != TSC_REQUEST_SYNC1) {
        rx.erase(rx.begin());
        while (!rx.empty() && rx[0] != TSC_REQUEST_SYNC0)
            rx.erase(rx.begin());
    }
    if (rx.size() == TSC_MSG_BYTES) {
        uint8_t m[TSC_MSG_BYTES];
        std::memcpy(m, rx.data(), TSC_MSG_BYTES);
        // Emptied before the request is handled, which works on its own copy; the buffer therefore
        // cannot grow past one message.
        rx.clear();
        tsc_request(m);
    }
}

} // namespace simboard

using namespace simboard;

extern "C" {

int sim_tsc_state(void) { return b.tsc_state; }

uint8_t sim_tsc_get_register(uint8_t r) { return tsc_read_value(r); }

// Goes past the protocol: no log entry, no reply, and a sleep or stop value put in register 0
// leaves the state alone.
void sim_tsc_set_register(uint8_t r, uint8_t value) { b.tsc[r] = value; }

void sim_tsc_wake(void)
{
    // A stopped TSC is not woken here, though the byte below is sent in every state.
    if (b.tsc_state == SIM_TSC_SLEEPING) {
        b.tsc_state = SIM_TSC_RUNNING;
        // Needed although going to sleep cleared the bit, as a write taken during sleep can set it
        // again.
        b.tsc[TSC_REG_SCAN] &= (uint8_t)~TSC_SCAN_ON;
    }
    /* Any byte: it only has to reach the core. */
    line_byte(0x00);
}

// A reply already held back is kept in the Board, not in Faults, so it stays held.
void sim_fault_clear(void) { b.faults = Faults(); }

void sim_fault_silent(int on) { b.faults.silent = on != 0; }
void sim_fault_ignore_register(uint8_t r) { b.faults.ignored.insert(r); }
void sim_fault_readback(uint8_t r, uint8_t value) { b.faults.readback[r] = value; }
void sim_fault_other_register(uint8_t r, uint8_t other) { b.faults.other_reg[r] = other; }

void sim_fault_stray_byte(uint8_t byte)
{
    b.faults.stray_pending = true;
    b.faults.stray_byte = byte;
}

void sim_fault_next_reply(const uint8_t *bytes, size_t n)
{
    if (n > kNextReplyMax)
        n = kNextReplyMax;
    // With n at 0 the next reply is used up and puts nothing of its own on the line, while the log
    // still counts the request as answered.
    b.faults.next_reply.assign(bytes, bytes + n);
    b.faults.next_reply_pending = true;
}

void sim_fault_calibration(int outcome) { b.faults.calibration = outcome; }

void sim_fault_reply_delay(unsigned long isr_reads)
{
    // Counting starts when the next reply is made, not at this call.
    b.faults.delay_armed = true;
    b.faults.delay_reads = isr_reads;
}

} // extern "C"
