// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * Cortex-M0 build of the vector runner, for the emulated micro:bit board
 * (nRF51: flash at 0, RAM at 0x20000000). Files and messages go through
 * semihosting; the command line names the vectors, the result file and the
 * file of instruction counts. SysTick, run by the emulator's instruction
 * counter, measures each step.
 */
#include <stdint.h>

#include "m0_start.h"
#include "vector_runner.h"

#define SYS_OPEN 0x01
#define SYS_CLOSE 0x02
#define SYS_WRITE 0x05
#define SYS_READ 0x06
#define SYS_GET_CMDLINE 0x15
#define SYS_EXIT 0x18
#define ADP_APPLICATION_EXIT 0x20026u
#define ADP_RUNTIME_ERROR 0x20023u
#define OPEN_READ_BINARY 1u
#define OPEN_WRITE_BINARY 5u

#define SYST_CSR (*(volatile uint32_t *)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t *)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t *)0xE000E018u)

static uint32_t semihost(uint32_t op, const void *arg)
{
    register uint32_t r0 __asm__("r0") = op;
    register const void *r1 __asm__("r1") = arg;
    __asm__ volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

static uint32_t str_len(const char *s)
{
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

static void sh_write(uint32_t handle, const char *s, uint32_t n)
{
    uint32_t a[3] = {handle, (uint32_t)(uintptr_t)s, n};
    (void)semihost(SYS_WRITE, a);
}

static uint32_t sh_open(const char *name, uint32_t mode)
{
    uint32_t a[3] = {(uint32_t)(uintptr_t)name, mode, str_len(name)};
    return semihost(SYS_OPEN, a);
}

static void sh_close(uint32_t handle)
{
    uint32_t a[1] = {handle};
    (void)semihost(SYS_CLOSE, a);
}

static uint32_t console_err;

__attribute__((noreturn)) static void sh_exit(int failed)
{
    uint32_t reason = failed ? ADP_RUNTIME_ERROR : ADP_APPLICATION_EXIT;
    (void)semihost(SYS_EXIT, (const void *)(uintptr_t)reason);
    for (;;) {
    }
}

static void say(const char *s)
{
    sh_write(console_err, s, str_len(s));
}

typedef struct {
    uint32_t in, out, counts;
    uint32_t start;
} files;

static int in_read(void *ctx, char *buf, uint32_t cap)
{
    files *f = ctx;
    uint32_t a[3] = {f->in, (uint32_t)(uintptr_t)buf, cap};
    uint32_t left = semihost(SYS_READ, a);
    if (left > cap)
        return -1;
    return (int)(cap - left);
}

static void out_write(void *ctx, const char *s, uint32_t n)
{
    sh_write(((files *)ctx)->out, s, n);
}

static void err_write(void *ctx, const char *s, uint32_t n)
{
    (void)ctx;
    sh_write(console_err, s, n);
}

static void counts_write(void *ctx, const char *s, uint32_t n)
{
    sh_write(((files *)ctx)->counts, s, n);
}

/* SysTick counts down from 2^24 - 1; a step takes far fewer ticks. */
static void measure_begin(void *ctx)
{
    SYST_CVR = 0;
    ((files *)ctx)->start = SYST_CVR;
}

static uint32_t measure_end(void *ctx)
{
    uint32_t now = SYST_CVR;
    return (((files *)ctx)->start - now) & 0xFFFFFFu;
}

/* Ticks of an empty measurement and of a loop of exactly 501 instructions
 * (one move, then 250 times subtract and branch): the bench turns the ticks
 * of a step into instructions with them. */
static void calibrate(files *f)
{
    char line[40] = "calibration ";
    uint32_t n = 12;
    uint32_t ticks[2];
    measure_begin(f);
    ticks[0] = measure_end(f);
    measure_begin(f);
    __asm__ volatile(".syntax unified\n\tmovs r0, #250\n1:\n\tsubs r0, r0, #1\n\tbne 1b" ::: "r0", "cc");
    ticks[1] = measure_end(f);
    for (int i = 0; i < 2; ++i) {
        char d[10];
        int m = 0;
        do {
            d[m++] = (char)('0' + ticks[i] % 10u);
            ticks[i] /= 10u;
        } while (ticks[i] != 0u);
        while (m > 0)
            line[n++] = d[--m];
        line[n++] = i == 0 ? ' ' : '\n';
    }
    counts_write(f, line, n);
}

/* Splits the command line at spaces into at most `max` words. */
static uint32_t split(char *s, char **words, uint32_t max)
{
    uint32_t n = 0;
    while (*s && n < max) {
        while (*s == ' ')
            *s++ = '\0';
        if (!*s)
            break;
        words[n++] = s;
        while (*s && *s != ' ')
            ++s;
    }
    while (*s == ' ')
        *s++ = '\0';
    return n;
}

int main(void);
int main(void)
{
    static char cmdline[512];
    uint32_t cmd[2] = {(uint32_t)(uintptr_t)cmdline, sizeof cmdline - 1u};
    char *words[4];
    uint32_t nwords;
    files f;
    vr_io io = {0};
    int rc;

    console_err = sh_open(":tt", 8u); /* mode "a": the emulator's stderr */
    if (semihost(SYS_GET_CMDLINE, cmd) != 0u) {
        say("runner: no command line\n");
        sh_exit(1);
    }
    nwords = split(cmdline, words, 4);
    if (nwords != 4) {
        say("runner: command line must be: IMAGE VECTORS RESULTS COUNTS\n");
        sh_exit(1);
    }
    f.in = sh_open(words[1], OPEN_READ_BINARY);
    f.out = sh_open(words[2], OPEN_WRITE_BINARY);
    f.counts = sh_open(words[3], OPEN_WRITE_BINARY);
    if (f.in == 0xFFFFFFFFu || f.out == 0xFFFFFFFFu || f.counts == 0xFFFFFFFFu) {
        say("runner: cannot open the vector, result or count file\n");
        sh_exit(1);
    }

    SYST_RVR = 0xFFFFFFu;
    SYST_CVR = 0;
    SYST_CSR = 5u; /* enabled, processor clock, no interrupt */

    calibrate(&f);
    io.ctx = &f;
    io.read = in_read;
    io.out = out_write;
    io.err = err_write;
    io.measure_begin = measure_begin;
    io.measure_end = measure_end;
    io.counts = counts_write;
    rc = vr_run(&io);
    sh_close(f.in);
    sh_close(f.out);
    sh_close(f.counts);
    sh_exit(rc != 0);
}

/* ---- start-up ---------------------------------------------------------- */

void Reset_Handler(void);
void Fault_Handler(void);

void Reset_Handler(void)
{
    m0_ram_init();
    (void)main();
    sh_exit(1);
}

/* A fault ends the run as a failure instead of hanging it. */
void Fault_Handler(void)
{
    console_err = sh_open(":tt", 8u);
    say("runner: fault on the core\n");
    sh_exit(1);
}

typedef void (*vector_t)(void);

__attribute__((section(".isr_vector"), used)) static const vector_t vector_table[16] = {
    [0] = (vector_t)(uintptr_t)&_estack,
    [1] = Reset_Handler,
    [2] = Fault_Handler,  /* NMI */
    [3] = Fault_Handler,  /* HardFault */
    [11] = Fault_Handler, /* SVCall */
    [14] = Fault_Handler, /* PendSV */
    [15] = Fault_Handler, /* SysTick: its interrupt is never enabled */
};
