// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VECTOR_RUNNER_H
#define VECTOR_RUNNER_H

/* Runs test vectors through the module's pure part (decision, debug frame,
 * debounce) and writes one result line per step. The same code is built for
 * the PC and for the Cortex-M0 image run in the emulator; only the I/O
 * behind vr_io differs. No C library beyond what the compiler brings.
 *
 * Vector lines (numbers decimal, blank lines and '#' lines skipped):
 *   cfg   NUM REL SENS TKFS JITTER DEBUG T1 T3 T7 T11 D0 .. D7
 *   state TRANSITION T3M T11M T7M11M VALUE7M RECOVER WORD WORD1M WORD7M
 *         TOUCH DEB0 .. DEB7
 *   cache 1M[0..7] 3M[0..7] 7M[0..7] 11M[0..7]
 *   frame HEX     (the frame buffer's bytes, zero-filled; runs one step)
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    void *ctx;
    /* Up to `cap` bytes of the vectors; 0 at the end, negative on error. */
    int (*read)(void *ctx, char *buf, uint32_t cap);
    void (*out)(void *ctx, const char *s, uint32_t n);
    void (*err)(void *ctx, const char *s, uint32_t n);
    /* Optional: instruction count of one step, and where to write it. */
    void (*measure_begin)(void *ctx);
    uint32_t (*measure_end)(void *ctx);
    void (*counts)(void *ctx, const char *s, uint32_t n);
} vr_io;

/* 0 when every line ran, 2 on a line that cannot be parsed (the message
 * names the line), 3 on a read error. */
int vr_run(const vr_io *io);

#ifdef __cplusplus
}
#endif

#endif
