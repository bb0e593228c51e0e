// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TSC_DEVICE_H
#define TSC_DEVICE_H

/*
 * The touch-sensing controller (TSC) as the module reaches it over UART2:
 * its numbered 8-bit registers, the values the module puts there, and the
 * 5-byte request and reply messages. The module and the simulated board
 * both take these names from here.
 */

/* ---- registers ---------------------------------------------------------- */

#define TSC_REG_POWER 0u        /* 1 sleep, 2 stop; not acknowledged */
#define TSC_REG_CLOCK 1u        /* clock choice; bit 3 set on wake-up from stop */
#define TSC_REG_CHANNEL_BLOCK 5u
#define TSC_REG_REST_MODE 7u    /* 3 before sleep and stop */
#define TSC_REG_REST_MASK0 8u   /* 0xFF before sleep and stop */
#define TSC_REG_REST_MASK1 9u   /* 0xFF; also written by the channel set-up */
#define TSC_REG_BAUD 16u        /* link rate steps of the clock set-up */
#define TSC_REG_BAUD_STEP 17u
#define TSC_REG_MODE 18u        /* scan mode */
#define TSC_REG_SCAN 19u        /* scan control */
#define TSC_REG_TKTHRAR 20u     /* threshold range; sleep threshold */
#define TSC_REG_TKSITR 21u      /* scan interval */
#define TSC_REG_TKTS1CRR 22u    /* time slots 1 to 4: 22 to 25 */
#define TSC_REG_TKTS2CRR 23u
#define TSC_REG_TKTS3CRR 24u
#define TSC_REG_TKTS4CRR 25u
#define TSC_REG_M0_FILTER 26u   /* bit 7 doubling, bit 6 filtering, 0x30 kept */
#define TSC_REG_M1_FILTER 27u
#define TSC_REG_KEY0 28u        /* low nibble of the channel mask + 0x30 */
#define TSC_REG_KEY1 29u        /* high nibble + 0x30 */
#define TSC_REG_TKM0SOFCR_1M_3M 30u  /* frequency hopping, 3M value in bits 4-7 */
#define TSC_REG_TKM1SOFCR_1M_3M 31u
#define TSC_REG_TKM0SOFCR_7M_11M 32u /* 11M value in bits 4-7 */
#define TSC_REG_TKM1SOFCR_7M_11M 33u
#define TSC_REG_THSCFGR 38u     /* threshold configuration and enable (sleep) */
/* Reference levels, low and high byte. */
#define TSC_REG_THS_1M_L 175u
#define TSC_REG_THS_1M_H 176u
#define TSC_REG_THS_3M_L 183u
#define TSC_REG_THS_3M_H 184u
#define TSC_REG_THS_7M_L 191u
#define TSC_REG_THS_7M_H 192u
#define TSC_REG_THS_11M_L 199u
#define TSC_REG_THS_11M_H 200u

/* ---- values -------------------------------------------------------------- */

#define TSC_POWER_SLEEP 1u
#define TSC_POWER_STOP 2u

/* Register 1: the clock choice of each TSC clock of the clock set-up, and
 * the bit set on wake-up from stop. */
#define TSC_CLOCK_2M 0x3Cu
#define TSC_CLOCK_4M 0x2Cu
#define TSC_CLOCK_8M 0x1Cu
#define TSC_CLOCK_WOKEN 0x08u

/* Register 5: the module writes the channel block on, the TSC reads back
 * with the ready bit set. */
#define TSC_CHANNEL_BLOCK_ON 0x18u
#define TSC_CHANNEL_BLOCK_READY 0x20u
#define TSC_CHANNEL_BLOCK_READBACK (TSC_CHANNEL_BLOCK_ON | TSC_CHANNEL_BLOCK_READY)
#define TSC_REST_MODE_VALUE 3u
#define TSC_REST_MASK_VALUE 0xFFu

/* Registers 28 and 29: one nibble of the channel mask each, plus the base. */
#define TSC_KEY_NIBBLE_BASE 0x30u
#define TSC_KEY_NIBBLE_MASK 0x0Fu
#define TSC_KEY1_SHIFT 4u

/* Register 16 (and 17) during the clock set-up. */
#define TSC_BAUD_FIRST 0x80u
#define TSC_BAUD_STEP_VALUE 1u
#define TSC_BAUD_LAST_2M 0x10u /* the last value with the 2 MHz clock */
#define TSC_BAUD_LAST 0x08u    /* with the faster clocks */
/* The TSC's link rate at power-on, and the rates it answers at after the
 * first value of register 16 and after register 17's. */
#define TSC_RATE_POWER_ON 9600U
#define TSC_RATE_BAUD_FIRST 125000U
#define TSC_RATE_BAUD_STEP 250000U

/* Register 18: the low 3 bits the scan mode, the scan frequency from bit
 * 3, bit 7 for sleep. */
#define TSC_MODE_ONE_FREQUENCY 2u
#define TSC_MODE_FOUR_FREQUENCIES 4u
#define TSC_MODE_CALIBRATION 5u
#define TSC_MODE_FREQUENCY_SHIFT 3u
#define TSC_MODE_SLEEP 0x80u
/* The bits the scan-mode set-up replaces; it keeps the others. */
#define TSC_MODE_SET_BITS 0x0Fu

/* Register 19: the scan control in the low 3 bits, the others kept. */
#define TSC_SCAN_CONTROL 0x07u
#define TSC_SCAN_OFF 0u
#define TSC_SCAN_ON 1u
#define TSC_SCAN_BEFORE_SLEEP 7u
#define TSC_SCAN_AFTER_SLEEP 6u /* the read-back on resume */

/* Registers 26 and 27: frequency doubling and filtering of groups M0 and
 * M1; the set-up keeps the bits of TSC_FILTER_KEPT and clears the rest. */
#define TSC_FILTER_DOUBLING 0x80u
#define TSC_FILTER_FILTERING 0x40u
#define TSC_FILTER_KEPT 0x30u

/* Registers 30 to 33: two 4-bit frequency-hopping values, the second (3M
 * or 11M) from this bit. */
#define TSC_HOP_SECOND_SHIFT 4u

/* Register 38: the threshold enable, set when entering sleep. */
#define TSC_THSCFGR_ENABLE 0x06u

/* ---- messages: 5 bytes each ----------------------------------------------- */

#define TSC_MSG_BYTES 5u
#define TSC_MSG_REG 2u   /* byte positions */
#define TSC_MSG_OP 3u
#define TSC_MSG_VALUE 4u

/* Requests, module to TSC: 0x5A 0xA5 register op value (0 for a read). */
#define TSC_REQUEST_SYNC0 0x5Au
#define TSC_REQUEST_SYNC1 0xA5u
/* Replies, TSC to module: 0xAA 0x55 register 0xCC value for a read. */
#define TSC_REPLY_SYNC0 0xAAu
#define TSC_REPLY_SYNC1 0x55u
#define TSC_OP_WRITE 0x33u
#define TSC_OP_READ 0xCCu
#define TSC_READ_FILL 0x00u /* the value byte of a read request */

/* Fixed replies, as array initialisers. The acknowledge of a write does not
 * repeat register or value; calibration answers it and then done or failed. */
#define TSC_REPLY_ACK {0xAA, 0x55, 0x77, 0xCC, 0x33}
#define TSC_REPLY_CAL_DONE {0xAA, 0x55, 0x66, 0x55, 0xC6}
#define TSC_REPLY_CAL_FAILED {0xAA, 0x55, 0xFE, 0xA2, 0xC9}

/* ---- scan frames ----------------------------------------------------------- */

/* Sent by the TSC after every scan and taken in by DMA: 3 leading bytes the
 * module does not read, then one block per scanned frequency (four in the
 * reliability mode, one otherwise) of one value a key, low byte first. */
#define TSC_SCAN_LEAD_BYTES 3u
#define TSC_SCAN_FREQUENCIES 4u /* blocks of a reliability frame: 1M, 3M, 7M, 11M */
#define TSC_SCAN_FRAME_BYTES(keys, blocks) (TSC_SCAN_LEAD_BYTES + 2u * (blocks) * (keys))

#endif /* TSC_DEVICE_H */
