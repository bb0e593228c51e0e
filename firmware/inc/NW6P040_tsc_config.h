// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef NW6P040_TSC_CONFIG_H
#define NW6P040_TSC_CONFIG_H

/*
 * Touch-sensing module nw6p040_tsc_config: build-time configuration, the
 * configuration record TSC_INIT, the module records and the public calls.
 *
 * Every NW6P040_ macro configures the field of TSC_INIT of the same name
 * (without the prefix); TSC_LIB_Parameter copies them into TSC_INIT before
 * Tsc_Init runs. A macro may be predefined on the compiler command line.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- configuration ---------------------------------------------------- */

#ifndef NW6P040_SYS_CLK
#define NW6P040_SYS_CLK 48000000U /* clock of both UARTs, Hz */
#endif
#ifndef NW6P040_TSC_NUM
#define NW6P040_TSC_NUM 4 /* keys processed, 1 to 8 */
#endif
#ifndef NW6P040_TSC_CHANEL
#define NW6P040_TSC_CHANEL 0X69 /* TSC channels in use, one bit each */
#endif
#ifndef NW6P040_TSC_REMOVE_JITTER_TIMS
#define NW6P040_TSC_REMOVE_JITTER_TIMS 3 /* debounce count */
#endif
#ifndef NW6P040_TSC_TKM0SOFCR_1M
#define NW6P040_TSC_TKM0SOFCR_1M 0X7
#endif
#ifndef NW6P040_TSC_TKM0SOFCR_3M
#define NW6P040_TSC_TKM0SOFCR_3M 0X7
#endif
#ifndef NW6P040_TSC_TKM0SOFCR_7M
#define NW6P040_TSC_TKM0SOFCR_7M 0X7
#endif
#ifndef NW6P040_TSC_TKM0SOFCR_11M
#define NW6P040_TSC_TKM0SOFCR_11M 0X7
#endif
#ifndef NW6P040_TSC_TKM1SOFCR_1M
#define NW6P040_TSC_TKM1SOFCR_1M 0X7
#endif
#ifndef NW6P040_TSC_TKM1SOFCR_3M
#define NW6P040_TSC_TKM1SOFCR_3M 0X7
#endif
#ifndef NW6P040_TSC_TKM1SOFCR_7M
#define NW6P040_TSC_TKM1SOFCR_7M 0X7
#endif
#ifndef NW6P040_TSC_TKM1SOFCR_11M
#define NW6P040_TSC_TKM1SOFCR_11M 0X7
#endif
#ifndef NW6P040_TSC_TKTHRAR_SET
#define NW6P040_TSC_TKTHRAR_SET 0x20
#endif
#ifndef NW6P040_TSC_M0_FRE_DOUBLING_EN
#define NW6P040_TSC_M0_FRE_DOUBLING_EN 0
#endif
#ifndef NW6P040_TSC_M1_FRE_DOUBLING_EN
#define NW6P040_TSC_M1_FRE_DOUBLING_EN 0
#endif
#ifndef NW6P040_TSC_M0_FRE_FILTERING_EN
#define NW6P040_TSC_M0_FRE_FILTERING_EN 0
#endif
#ifndef NW6P040_TSC_M1_FRE_FILTERING_EN
#define NW6P040_TSC_M1_FRE_FILTERING_EN 0
#endif
#ifndef NW6P040_TSC_TKSITR_SET
#define NW6P040_TSC_TKSITR_SET 0xff
#endif
#ifndef NW6P040_TSC_THS_1M
#define NW6P040_TSC_THS_1M 0x578 /* 1400 */
#endif
#ifndef NW6P040_TSC_THS_3M
#define NW6P040_TSC_THS_3M 0x708 /* 1800 */
#endif
#ifndef NW6P040_TSC_THS_7M
#define NW6P040_TSC_THS_7M 0x898 /* 2200 */
#endif
#ifndef NW6P040_TSC_THS_11M
#define NW6P040_TSC_THS_11M 0xe10 /* 3600 */
#endif
#ifndef NW6P040_TSC_TKFS_SET
#define NW6P040_TSC_TKFS_SET 0 /* 0 = 1M, 1 = 3M, 2 = 7M, 3 = 11M */
#endif
#ifndef NW6P040_TSC_TKTS1CRR_SET
#define NW6P040_TSC_TKTS1CRR_SET 0xd5
#endif
#ifndef NW6P040_TSC_TKTS2CRR_SET
#define NW6P040_TSC_TKTS2CRR_SET 0xc8
#endif
#ifndef NW6P040_TSC_TKTS3CRR_SET
#define NW6P040_TSC_TKTS3CRR_SET 0xbc
#endif
#ifndef NW6P040_TSC_TKTS4CRR_SET
#define NW6P040_TSC_TKTS4CRR_SET 0x90
#endif
#ifndef NW6P040_TSC_HIGH_SENSITIVITY_MODE_EN
#define NW6P040_TSC_HIGH_SENSITIVITY_MODE_EN 0
#endif
#ifndef NW6P040_TSC_RELIABILITY_MODE_EN
#define NW6P040_TSC_RELIABILITY_MODE_EN 1
#endif
#ifndef NW6P040_TSC_DEBUG_GPIO_SET
#define NW6P040_TSC_DEBUG_GPIO_SET 0X010803 /* port 1 (B), pin 8, AF 3 */
#endif
#ifndef NW6P040_TSC_DEBUG_MODE_EN
#define NW6P040_TSC_DEBUG_MODE_EN 1
#endif
#ifndef NW6P040_TSC_DBG_BRR
#define NW6P040_TSC_DBG_BRR 115200U
#endif
#ifndef NW6P040_TSC_SLEEP_WAKE_MODE
#define NW6P040_TSC_SLEEP_WAKE_MODE 1 /* 1 = PB2 rising edge, 0 = UART2 byte */
#endif
#ifndef NW6P040_TSC_THS_SLEEP_1M_7M_8M_11M
#define NW6P040_TSC_THS_SLEEP_1M_7M_8M_11M 0xff
#endif
#ifndef NW6P040_TSC_THSCFGR_SET
#define NW6P040_TSC_THSCFGR_SET 0
#endif
#ifndef NW6P040_TOUCH0_DIF
#define NW6P040_TOUCH0_DIF 30
#endif
#ifndef NW6P040_TOUCH1_DIF
#define NW6P040_TOUCH1_DIF 30
#endif
#ifndef NW6P040_TOUCH2_DIF
#define NW6P040_TOUCH2_DIF 30
#endif
#ifndef NW6P040_TOUCH3_DIF
#define NW6P040_TOUCH3_DIF 30
#endif
#ifndef NW6P040_TOUCH4_DIF
#define NW6P040_TOUCH4_DIF 30
#endif
#ifndef NW6P040_TOUCH5_DIF
#define NW6P040_TOUCH5_DIF 30
#endif
#ifndef NW6P040_TOUCH6_DIF
#define NW6P040_TOUCH6_DIF 30
#endif
#ifndef NW6P040_TOUCH7_DIF
#define NW6P040_TOUCH7_DIF 30
#endif

/* The TSC's clock choice (selects the clock set-up) and the working baud
 * rate of UART2 once the clock is set up. */
#define TSC_CLK 2000000U
#define TSC_BRR 250000U

/* Sizes of the module records. */
#define TSC_KEYS_MAX 8u
#define TSC_DATA_WORDS 64u

/* ---- configuration record --------------------------------------------- */

typedef struct {
    uint32_t SYS_CLK;
    uint8_t TSC_NUM;
    uint8_t TSC_CHANEL;
    uint8_t TSC_REMOVE_JITTER_TIMS;
    uint8_t TSC_TKM0SOFCR_1M;
    uint8_t TSC_TKM0SOFCR_3M;
    uint8_t TSC_TKM0SOFCR_7M;
    uint8_t TSC_TKM0SOFCR_11M;
    uint8_t TSC_TKM1SOFCR_1M;
    uint8_t TSC_TKM1SOFCR_3M;
    uint8_t TSC_TKM1SOFCR_7M;
    uint8_t TSC_TKM1SOFCR_11M;
    uint8_t TSC_TKTHRAR_SET;
    uint8_t TSC_M0_FRE_DOUBLING_EN;
    uint8_t TSC_M1_FRE_DOUBLING_EN;
    uint8_t TSC_M0_FRE_FILTERING_EN;
    uint8_t TSC_M1_FRE_FILTERING_EN;
    uint8_t TSC_TKSITR_SET;
    uint16_t TSC_THS_1M;
    uint16_t TSC_THS_3M;
    uint16_t TSC_THS_7M;
    uint16_t TSC_THS_11M;
    uint8_t TSC_TKFS_SET;
    uint8_t TSC_TKTS1CRR_SET;
    uint8_t TSC_TKTS2CRR_SET;
    uint8_t TSC_TKTS3CRR_SET;
    uint8_t TSC_TKTS4CRR_SET;
    uint8_t TSC_HIGH_SENSITIVITY_MODE_EN;
    uint8_t TSC_RELIABILITY_MODE_EN;
    uint32_t TSC_DEBUG_GPIO_SET;
    uint8_t TSC_DEBUG_MODE_EN;
    uint32_t TSC_DBG_BRR;
    uint8_t TSC_SLEEP_WAKE_MODE;
    uint8_t TSC_THS_SLEEP_1M_7M_8M_11M;
    uint8_t TSC_THSCFGR_SET;
    uint16_t TOUCH0_DIF;
    uint16_t TOUCH1_DIF;
    uint16_t TOUCH2_DIF;
    uint16_t TOUCH3_DIF;
    uint16_t TOUCH4_DIF;
    uint16_t TOUCH5_DIF;
    uint16_t TOUCH6_DIF;
    uint16_t TOUCH7_DIF;
} Tsc_Init_TypeDef;

/* Filled by the firmware (TSC_LIB_Parameter); the module only reads it. */
extern Tsc_Init_TypeDef TSC_INIT;

/* ---- module records (all zero at start) ------------------------------- */

/* Frame buffer: the DMA copies the TSC's scan frames into it byte by byte. */
extern uint16_t tsc_data[TSC_DATA_WORDS];
/* Address of the frame buffer, read by the decision handlers. An unsigned
 * integer as wide as a pointer: 32 bits on the core. */
extern uintptr_t dma_addr;

/* Raw value of each key at each scan frequency, from the latest frame. */
extern uint16_t Cap_Raw_Cache_1M[TSC_KEYS_MAX];
extern uint16_t Cap_Raw_Cache_3M[TSC_KEYS_MAX];
extern uint16_t Cap_Raw_Cache_7M[TSC_KEYS_MAX];
extern uint16_t Cap_Raw_Cache_11M[TSC_KEYS_MAX];

/* Touch difference of each key. */
extern uint8_t CapDif[TSC_KEYS_MAX];
/* Bit k: key k triggered in the latest frame. */
extern uint32_t Cap_Finger_Trigger_state;
/* Debounced touch bits, bit k = key k. */
extern uint8_t TouchResult;
/* Calls counted towards the debounce count, per key. */
extern uint8_t Debounce_counter[TSC_KEYS_MAX];

/* State of the reliability decision, kept from frame to frame. */
extern uint8_t transition;
extern uint8_t transition_3M;
extern uint8_t transition_11M;
extern uint8_t transition_7M_11M;
extern uint8_t value_7M_temp;
extern uint8_t recover_counter;
/* Working trigger words of one reliability frame. */
extern uint32_t Cap_Finger_Trigger_state_1M;
extern uint32_t Cap_Finger_Trigger_state_7M;

/* ---- public calls ----------------------------------------------------- */

/* Firmware side: fills TSC_INIT from the macros above; run before Tsc_Init. */
void TSC_LIB_Parameter(void);

/* Set-up and scanning. Statuses: 0 success, 1 failure. */
uint8_t Tsc_Init(void);
uint8_t TSC_Get_Result(void);
uint8_t TSC_ENABLE_SCAN(void);
uint8_t TSC_DISABLE_SCAN(void);

/* Low-power modes. */
uint8_t TSC_Gotosleep(void);
uint8_t TSC_Gotostop(void);
uint8_t TSC_Wakeupstop(void);

/* UART links. */
void MX_USART1_DEBUG_Init(void);
void UART2_IRQHandler(void);

#ifdef __cplusplus
}
#endif

#endif /* NW6P040_TSC_CONFIG_H */
