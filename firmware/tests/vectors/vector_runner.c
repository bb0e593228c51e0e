// SPDX-License-Identifier: GPL-3.0-or-later
#include "vector_runner.h"

#include "NW6P040_tsc_config.h"
#include "tsc_module.h"
#include "tsc_step.h"

// The longest usual line is a frame of 128 bytes: 6 characters for the keyword and space plus 256
// hex digits, 262 in all.
#define LINE_MAX_CHARS 400u

// Input arrives in chunks, of which buf[pos..len) is still unread. Each line is copied to its own
// buffer, since it may straddle two chunks and the parsers need it NUL-terminated.
typedef struct {
    const vr_io *io;
    char buf[256];
    uint32_t pos, len;
    int eof;
    uint32_t line_no;
    char line[LINE_MAX_CHARS + 2u];
    const char *p; /* parse position in line */
} reader;

// One output line, built here and handed to a callback in a single call. It has no terminating
// NUL; n is its length.
typedef struct {
    char s[600];
    uint32_t n;
} text;

// Characters beyond the buffer's 600 are dropped, so the other put functions need no length check.
static void put_char(text *t, char c)
{
    if (t->n < sizeof t->s)
        t->s[t->n++] = c;
}

static void put_str(text *t, const char *s)
{
    while (*s)
        put_char(t, *s++);
}

// Digits come out lowest first and are then emitted in reverse. The do-while gives "0" for zero,
// and ten digits hold the largest 32-bit value.
static void put_dec(text *t, uint32_t v)
{
    char d[10];
    int n = 0;
    do {
        d[n++] = (char)('0' + v % 10u);
        v /= 10u;
    } while (v != 0u);
    while (n > 0)
        put_char(t, d[--n]);
}

// Fixed width with leading zeros: 0x2A with 4 digits gives "002a". Bits above that width are not
// shown.
static void put_hex(text *t, uint32_t v, int digits)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i)
        put_char(t, hex[(v >> (4 * i)) & 0xFu]);
}

/* Next line into r->line: 1 read, 0 end, -1 too long, -2 read error. */
static int next_line(reader *r)
{
    uint32_t n = 0;
    int too_long = 0;
    int any = 0;
    for (;;) {
        char c;
        if (r->pos == r->len) {
            int got;
            if (r->eof)
                break;
            got = r->io->read(r->io->ctx, r->buf, sizeof r->buf);
            if (got < 0)
                return -2;
            // The end is remembered so that a last line without a newline is still returned, and
            // the next call reports the end without reading again.
            if (got == 0) {
                r->eof = 1;
                break;
            }
            r->pos = 0;
            r->len = (uint32_t)got;
        }
        c = r->buf[r->pos++];
        // Set for the newline too, which keeps an empty line (1) apart from the end of input (0).
        any = 1;
        if (c == '\n')
            break;
        if (c == '\r')
            continue;
        // The rest of an overlong line is still consumed up to its newline, but not stored.
        if (n < LINE_MAX_CHARS)
            r->line[n++] = c;
        else
            too_long = 1;
    }
    if (!any)
        return 0;
    r->line[n] = '\0';
    ++r->line_no;
    return too_long ? -1 : 1;
}

static void skip_spaces(reader *r)
{
    while (*r->p == ' ' || *r->p == '\t')
        ++r->p;
}

// The parse position moves only on a whole-word match, so vr_run can try one keyword after another
// at the same place. "cfgs" does not match "cfg".
static int is_word(reader *r, const char *w)
{
    const char *q = r->p;
    while (*w)
        if (*q++ != *w++)
            return 0;
    if (*q != ' ' && *q != '\t' && *q != '\0')
        return 0;
    r->p = q;
    return 1;
}

/* A decimal number no larger than `max`; 0 when there is none. */
static int parse_number(reader *r, uint32_t max, uint32_t *v)
{
    uint32_t x = 0;
    skip_spaces(r);
    if (*r->p < '0' || *r->p > '9')
        return 0;
    while (*r->p >= '0' && *r->p <= '9') {
        uint32_t d = (uint32_t)(*r->p++ - '0');
        // Tests x * 10 + d > max without overflowing. With max 255 and x 25, digit 5 passes (250 /
        // 10 = 25) and digit 6 fails (249 / 10 = 24). It needs max to be at least 9, or max - d
        // could wrap.
        if (x > (max - d) / 10u)
            return 0;
        x = x * 10u + d;
    }
    if (*r->p != ' ' && *r->p != '\t' && *r->p != '\0')
        return 0;
    *v = x;
    return 1;
}

// Exactly `count` numbers must fill the rest of the line; one too few or one too many fails.
static int parse_numbers(reader *r, uint32_t *v, uint32_t count, const uint32_t *max)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!parse_number(r, max[i], &v[i]))
            return 0;
    skip_spaces(r);
    return *r->p == '\0';
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The numbers are all parsed before the first is stored, so a bad line leaves the configuration
// untouched. A good one holds for every frame until the next cfg line.
static int parse_cfg(reader *r)
{
    static const uint32_t max[18] = {255, 255, 255, 255, 255, 255, 65535, 65535, 65535,
                                     65535, 255, 255, 255, 255, 255, 255, 255, 255};
    uint32_t v[18];
    if (!parse_numbers(r, v, 18, max))
        return 0;
    TSC_INIT.TSC_NUM = (uint8_t)v[0];
    TSC_INIT.TSC_RELIABILITY_MODE_EN = (uint8_t)v[1];
    TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN = (uint8_t)v[2];
    TSC_INIT.TSC_TKFS_SET = (uint8_t)v[3];
    TSC_INIT.TSC_REMOVE_JITTER_TIMS = (uint8_t)v[4];
    TSC_INIT.TSC_DEBUG_MODE_EN = (uint8_t)v[5];
    TSC_INIT.TSC_THS_1M = (uint16_t)v[6];
    TSC_INIT.TSC_THS_3M = (uint16_t)v[7];
    TSC_INIT.TSC_THS_7M = (uint16_t)v[8];
    TSC_INIT.TSC_THS_11M = (uint16_t)v[9];
    for (uint32_t k = 0; k < TSC_KEYS_MAX; ++k)
        CapDif[k] = (uint8_t)v[10 + k];
    return 1;
}

// Overwrites the state left by earlier frames. The order of the fields must match the state line
// that record_decision.cpp writes.
static int parse_state(reader *r)
{
    static const uint32_t max[18] = {255, 255, 255, 255, 255, 255, 0xFFFFFFFFu,
                                     0xFFFFFFFFu, 0xFFFFFFFFu, 255, 255, 255,
                                     255, 255, 255, 255, 255, 255};
    uint32_t v[18];
    if (!parse_numbers(r, v, 18, max))
        return 0;
    transition = (uint8_t)v[0];
    transition_3M = (uint8_t)v[1];
    transition_11M = (uint8_t)v[2];
    transition_7M_11M = (uint8_t)v[3];
    value_7M_temp = (uint8_t)v[4];
    recover_counter = (uint8_t)v[5];
    Cap_Finger_Trigger_state = v[6];
    Cap_Finger_Trigger_state_1M = v[7];
    Cap_Finger_Trigger_state_7M = v[8];
    TouchResult = (uint8_t)v[9];
    for (uint32_t k = 0; k < TSC_KEYS_MAX; ++k)
        Debounce_counter[k] = (uint8_t)v[10 + k];
    return 1;
}

static int parse_cache(reader *r)
{
    uint32_t max[32];
    uint32_t v[32];
    for (uint32_t i = 0; i < 32u; ++i)
        max[i] = 65535u;
    if (!parse_numbers(r, v, 32, max))
        return 0;
    // The line holds four blocks of eight, one per frequency: key 2 at 7M is number 16 + 2 = 18,
    // counted from 0.
    for (uint32_t k = 0; k < TSC_KEYS_MAX; ++k) {
        Cap_Raw_Cache_1M[k] = (uint16_t)v[k];
        Cap_Raw_Cache_3M[k] = (uint16_t)v[8 + k];
        Cap_Raw_Cache_7M[k] = (uint16_t)v[16 + k];
        Cap_Raw_Cache_11M[k] = (uint16_t)v[24 + k];
    }
    return 1;
}

static int parse_frame(reader *r)
{
    uint8_t *bytes = (uint8_t *)tsc_data;
    uint32_t n = 0;
    skip_spaces(r);
    // Cleared first so that a frame shorter than the buffer leaves no bytes of the previous one
    // behind it.
    for (uint32_t i = 0; i < sizeof tsc_data; ++i)
        bytes[i] = 0;
    while (*r->p != '\0' && *r->p != ' ' && *r->p != '\t') {
        int hi = hex_digit(r->p[0]);
        // The second digit is read only after a valid first one, so the scan cannot pass the NUL.
        // An odd number of digits ends in -1 and is refused.
        int lo = hi < 0 ? -1 : hex_digit(r->p[1]);
        if (lo < 0 || n == sizeof tsc_data)
            return 0;
        bytes[n++] = (uint8_t)(hi * 16 + lo);
        r->p += 2;
    }
    skip_spaces(r);
    dma_addr = (uintptr_t)tsc_data;
    return n > 0u && *r->p == '\0';
}

/* The pure part of one poll after a completed frame; the debug frame is
 * built in every mode so that its bytes are compared too. */
static uint32_t run_step(uint8_t *frame)
{
    uint32_t len;
    // Nothing is reset beforehand: state kept from one frame enters the next, so the order and
    // repetition of frame lines affect the results.
    tsc_decide();
    len = tsc_debug_frame(frame);
    (void)tsc_debounce();
    return len;
}

static void write_result(const vr_io *io, uint32_t step, const uint8_t *frame, uint32_t len)
{
    text t;
    t.n = 0;
    put_dec(&t, step);
    put_str(&t, " w=");
    put_hex(&t, Cap_Finger_Trigger_state, 8);
    put_str(&t, " t=");
    put_hex(&t, TouchResult, 2);
    put_str(&t, " s=");
    put_hex(&t, transition, 2);
    put_hex(&t, transition_3M, 2);
    put_hex(&t, transition_11M, 2);
    put_hex(&t, transition_7M_11M, 2);
    put_hex(&t, value_7M_temp, 2);
    put_hex(&t, recover_counter, 2);
    put_char(&t, ' ');
    put_hex(&t, Cap_Finger_Trigger_state_1M, 8);
    put_char(&t, ' ');
    put_hex(&t, Cap_Finger_Trigger_state_7M, 8);
    put_str(&t, " d=");
    for (uint32_t k = 0; k < TSC_KEYS_MAX; ++k)
        put_hex(&t, Debounce_counter[k], 2);
    put_str(&t, " c=");
    // Grouped by key here, with the four frequencies side by side, unlike the cache input line,
    // which is grouped by frequency.
    for (uint32_t k = 0; k < TSC_KEYS_MAX; ++k) {
        put_hex(&t, Cap_Raw_Cache_1M[k], 4);
        put_hex(&t, Cap_Raw_Cache_3M[k], 4);
        put_hex(&t, Cap_Raw_Cache_7M[k], 4);
        put_hex(&t, Cap_Raw_Cache_11M[k], 4);
    }
    put_str(&t, " f=");
    for (uint32_t i = 0; i < len; ++i)
        put_hex(&t, frame[i], 2);
    put_char(&t, '\n');
    io->out(io->ctx, t.s, t.n);
}

// The number is whatever measure_end returned. In the Cortex-M0 build that is raw SysTick ticks,
// to be converted with the calibration line.
static void write_count(const vr_io *io, uint32_t instructions)
{
    text t;
    // Equal flags, 0 0 as well as 1 1, are labelled "none"; 1 0 gives "reliability" and 0 1
    // "sensitivity".
    int both = TSC_INIT.TSC_RELIABILITY_MODE_EN == TSC_INIT.TSC_HIGH_SENSITIVITY_MODE_EN;
    t.n = 0;
    put_dec(&t, tsc_key_count());
    put_str(&t, both ? " none " : TSC_INIT.TSC_RELIABILITY_MODE_EN == 1u ? " reliability "
                                                                          : " sensitivity ");
    put_dec(&t, instructions);
    put_char(&t, '\n');
    io->counts(io->ctx, t.s, t.n);
}

// Returns 2 so that vr_run can pass it straight on as its result; a read error gives 3 and a
// complete run 0.
static int fail(const reader *r, const char *why)
{
    text t;
    t.n = 0;
    put_str(&t, "vectors line ");
    put_dec(&t, r->line_no);
    put_str(&t, ": ");
    put_str(&t, why);
    put_char(&t, '\n');
    r->io->err(r->io->ctx, t.s, t.n);
    return 2;
}

int vr_run(const vr_io *io)
{
    // Being static, the reader outlives the call, so its position, end flag and line number are
    // set again for each run.
    static reader r;
    uint32_t step = 0;
    r.io = io;
    r.pos = r.len = 0;
    r.eof = 0;
    r.line_no = 0;
    for (;;) {
        int got = next_line(&r);
        if (got == 0)
            return 0;
        if (got == -2) {
            text t;
            t.n = 0;
            put_str(&t, "vectors: read error\n");
            io->err(io->ctx, t.s, t.n);
            return 3;
        }
        if (got == -1)
            return fail(&r, "line too long");
        r.p = r.line;
        skip_spaces(&r);
        if (*r.p == '\0' || *r.p == '#')
            continue;
        if (is_word(&r, "cfg")) {
            if (!parse_cfg(&r))
                return fail(&r, "cfg needs 18 numbers: NUM REL SENS TKFS JITTER DEBUG T1 T3 T7 T11 D0..D7");
        } else if (is_word(&r, "state")) {
            if (!parse_state(&r))
                return fail(&r, "state needs 18 numbers");
        } else if (is_word(&r, "cache")) {
            if (!parse_cache(&r))
                return fail(&r, "cache needs 32 numbers of 0..65535");
        } else if (is_word(&r, "frame")) {
            uint8_t frame[TSC_DEBUG_FRAME_MAX];
            uint32_t len;
            if (!parse_frame(&r))
                return fail(&r, "frame needs hex bytes, at most 128");
            // All three callbacks are needed. The measurement encloses run_step alone, leaving out
            // parsing and formatting.
            if (io->measure_begin != 0 && io->measure_end != 0 && io->counts != 0) {
                uint32_t instructions;
                io->measure_begin(io->ctx);
                len = run_step(frame);
                instructions = io->measure_end(io->ctx);
                write_count(io, instructions);
            } else {
                len = run_step(frame);
            }
            // Steps count frame lines from 0, not lines of the input, so cfg, state and comment
            // lines do not shift the numbering.
            write_result(io, step++, frame, len);
        } else {
            return fail(&r, "unknown keyword (cfg, state, cache, frame)");
        }
    }
}
