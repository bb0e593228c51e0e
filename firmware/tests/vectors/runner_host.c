// SPDX-License-Identifier: GPL-3.0-or-later
/* Host build of the vector runner: vr_run on the module's host build.
 * Usage: fw_vector_runner VECTORS OUTPUT */
#include <stdio.h>

#include "vector_runner.h"

// A short count from fread is passed on as it stands. 0 tells vr_run that the input has ended,
// while -1 is kept for a stream error.
static int file_read(void *ctx, char *buf, uint32_t cap)
{
    size_t got = fread(buf, 1, cap, (FILE *)ctx);
    return ferror((FILE *)ctx) ? -1 : (int)got;
}

static FILE *out_file;

static void file_out(void *ctx, const char *s, uint32_t n)
{
    (void)ctx;
    fwrite(s, 1, n, out_file);
}

static void file_err(void *ctx, const char *s, uint32_t n)
{
    (void)ctx;
    fwrite(s, 1, n, stderr);
}

int main(int argc, char **argv)
{
    FILE *in;
    // Zeroed so that the three measuring callbacks stay null, which makes vr_run skip timing.
    vr_io io = {0};
    int rc;
    if (argc != 3) {
        fprintf(stderr, "usage: %s VECTORS OUTPUT\n", argv[0]);
        return 2;
    }
    in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 2;
    }
    out_file = fopen(argv[2], "wb");
    if (!out_file) {
        perror(argv[2]);
        return 2;
    }
    io.ctx = in;
    io.read = file_read;
    io.out = file_out;
    io.err = file_err;
    rc = vr_run(&io);
    fclose(in);
    // Closing flushes what stdio still buffers, so a failed write may show only here. An error
    // code from vr_run is kept.
    if (fclose(out_file) != 0 && rc == 0)
        rc = 3;
    return rc;
}
