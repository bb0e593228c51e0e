// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TSC_REGS_H
#define TSC_REGS_H

/*
 * The microcontroller registers the touch module programs, the pins of its
 * link to the TSC, and the five operations it uses on them. A register is
 * named by its 32-bit address.
 *
 * tsc_regs_impl.h supplies tsc_reg_read, tsc_reg_write and
 * tsc_reg_write_addr; the build picks it from hal/target (memory-mapped
 * volatile access on the core) or hal/sim (the simulated board on a PC).
 */

#include <stdint.h>

/* ---- peripheral bases ---- */
#define UART1 0x40013800UL
#define UART2 0x40004400UL
#define RCC_BASE 0x40021000UL
#define GPIOA 0x48000000UL
#define GPIOB 0x48000400UL
#define GPIOC 0x48000800UL
#define GPIOF 0x48001400UL
#define SYSCFG_BASE 0x40010000UL
#define DMA_BASE 0x40020000UL
#define DMA_CHANNEL5 0x40020058UL
#define EXTI_BASE 0x40010400UL
#define NVIC_ISER 0xE000E100UL
#define NVIC_ISER_BITS 32u /* interrupts one ISER register enables */

/* ---- UART (base + offset) ---- */
#define UART_CR1(u) ((u) + 0x00UL)
#define UART_CR2(u) ((u) + 0x04UL)
#define UART_CR3(u) ((u) + 0x08UL)
#define UART_BRR(u) ((u) + 0x0CUL)
#define UART_ISR(u) ((u) + 0x1CUL)
#define UART_ICR(u) ((u) + 0x20UL)
#define UART_RDR(u) ((u) + 0x24UL)
#define UART_TDR(u) ((u) + 0x28UL)
#define UART_SIZE 0x400UL /* address range of one UART */

#define UART_CR1_UE (1UL << 0)
#define UART_CR1_RE (1UL << 2)
#define UART_CR1_TE (1UL << 3)
#define UART_CR1_RXNEIE (1UL << 5)
#define UART_CR1_PCE (1UL << 10)
#define UART_CR1_M0 (1UL << 12)
#define UART_CR3_DMAR (1UL << 6)
#define UART_CR3_OVRDIS (1UL << 12)
#define UART_ISR_RXNE (1UL << 5)
#define UART_ISR_TXE (1UL << 7)

/* ---- RCC ---- */
#define RCC_IOPENR (RCC_BASE + 0x34UL)
#define RCC_AHBENR (RCC_BASE + 0x38UL)
#define RCC_APBENR1 (RCC_BASE + 0x3CUL)
#define RCC_APBENR2 (RCC_BASE + 0x40UL)

#define RCC_IOPENR_GPIOAEN (1UL << 0)
#define RCC_IOPENR_GPIOBEN (1UL << 1)
#define RCC_IOPENR_GPIOCEN (1UL << 2)
#define RCC_IOPENR_GPIOFEN (1UL << 5)
#define RCC_AHBENR_DMAEN (1UL << 0)
#define RCC_APBENR1_UART2EN (1UL << 17)
#define RCC_APBENR2_SYSCFGEN (1UL << 0)
#define RCC_APBENR2_UART1EN (1UL << 14)

/* ---- GPIO (base + offset) ---- */
#define GPIO_MODER(p) ((p) + 0x00UL)   /* 2 bits a pin: 0 in, 1 out, 2 AF */
#define GPIO_OSPEEDR(p) ((p) + 0x08UL) /* 2 bits a pin: 3 highest */
#define GPIO_PUPDR(p) ((p) + 0x0CUL)   /* 2 bits a pin: 1 pull-up */
#define GPIO_IDR(p) ((p) + 0x10UL)
#define GPIO_ODR(p) ((p) + 0x14UL)
#define GPIO_AFRL(p) ((p) + 0x20UL)    /* 4 bits a pin, pins 0-7 */
#define GPIO_AFRH(p) ((p) + 0x24UL)    /* 4 bits a pin, pins 8-15 */

#define GPIO_PINS 16u
#define GPIO_MODE_BITS 2u /* bits a pin of MODER, OSPEEDR and PUPDR */
#define GPIO_AF_BITS 4u   /* bits a pin of AFRL and AFRH */
#define GPIO_AFRL_PINS 8u /* pins whose function is in AFRL */
/* The field of `pin` in a GPIO register of `width` bits a pin. */
#define GPIO_PIN_MASK(pin, width) ((((uint32_t)1u << (width)) - 1u) << ((pin) * (width)))

#define GPIO_MODE_INPUT 0UL
#define GPIO_MODE_OUTPUT 1UL
#define GPIO_MODE_AF 2UL
#define GPIO_SPEED_HIGHEST 3UL
#define GPIO_PULL_UP 1UL
#define GPIO_AF_NONE 0UL

/* ---- pins of the TSC link ---- */
/* UART2 transmit to the TSC; driven low as an output, it resets the TSC. */
#define UART2_TX_PORT GPIOA
#define UART2_TX_PIN 7u
#define UART2_TX_AF 9u
/* UART2 receive from the TSC; as an input, EXTI line 2 sees the TSC's
 * wake-up edge on it. */
#define UART2_RX_PORT GPIOB
#define UART2_RX_PIN 2u
#define UART2_RX_AF 2u

/* ---- SYSCFG ---- */
#define SYSCFG_CFGR4 (SYSCFG_BASE + 0x10UL)
#define SYSCFG_CFGR4_DMA5_MAP (0x3FUL << 8)
#define SYSCFG_CFGR4_DMA5_MAP_UART2_RX (8UL << 8)

/* ---- DMA ---- */
#define DMA_ISR (DMA_BASE + 0x00UL)
#define DMA_IFCR (DMA_BASE + 0x04UL)
#define DMA_ISR_TCIF5 (1UL << 17)
#define DMA_IFCR_CTCIF5 (1UL << 17)

#define DMA_CHANNEL_CCR(c) ((c) + 0x00UL)
#define DMA_CHANNEL_CNDTR(c) ((c) + 0x04UL)
#define DMA_CHANNEL_CPAR(c) ((c) + 0x08UL)
#define DMA_CHANNEL_CMAR(c) ((c) + 0x0CUL)
#define DMA_CHANNEL_SIZE 0x14UL /* address range of one channel */

#define DMA_CHANNEL_CCR_EN (1UL << 0)
#define DMA_CHANNEL_CCR_TRANS_MODE (1UL << 4) /* transfers paced by the peripheral */
#define DMA_CHANNEL_CCR_CIRC (1UL << 5)
#define DMA_CHANNEL_CCR_MINC (1UL << 7)
#define DMA_CHANNEL_CNDTR_NDT 0xFFFFUL /* the byte count */

/* ---- EXTI ---- */
#define EXTI_RTSR (EXTI_BASE + 0x00UL)
#define EXTI_RPR (EXTI_BASE + 0x0CUL) /* rising-edge pending, write 1 to clear */
#define EXTI_EXTICR1 (EXTI_BASE + 0x60UL)
#define EXTI_IMR (EXTI_BASE + 0x80UL)

#define EXTI_RTSR_RT2 (1UL << 2)
#define EXTI_RPR_RPIF2 (1UL << 2)
#define EXTI_EXTICR1_EXTI2 (0x3UL << 16)
#define EXTI_EXTICR1_EXTI2_PA (0x0UL << 16)
#define EXTI_EXTICR1_EXTI2_PB (0x1UL << 16)
#define EXTI_IMR_IM2 (1UL << 2)

/* ---- interrupt numbers ---- */
#define EXTI2_3_IRQn 6u
#define UART2_IRQn 28u

#include "tsc_regs_impl.h"

/* Read-modify-write of the bits in `mask`: they take `value` (already in
 * place), the others keep theirs. */
static inline void tsc_reg_field(uint32_t reg, uint32_t mask, uint32_t value)
{
    tsc_reg_write(reg, (tsc_reg_read(reg) & ~mask) | (value & mask));
}

static inline void tsc_reg_set(uint32_t reg, uint32_t bits)
{
    tsc_reg_write(reg, tsc_reg_read(reg) | bits);
}

static inline void tsc_reg_clear(uint32_t reg, uint32_t bits)
{
    tsc_reg_write(reg, tsc_reg_read(reg) & ~bits);
}

/* 1 when any of `bits` reads set, else 0. */
static inline uint8_t tsc_reg_test(uint32_t reg, uint32_t bits)
{
    return (tsc_reg_read(reg) & bits) != 0u ? 1u : 0u;
}

/* The value of `pin`'s field in a GPIO register value of `width` bits a
 * pin. */
static inline uint32_t gpio_pin_value(uint32_t reg_value, uint32_t pin, uint32_t width)
{
    return (reg_value & GPIO_PIN_MASK(pin, width)) >> (pin * width);
}

#endif /* TSC_REGS_H */
