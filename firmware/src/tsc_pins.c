// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * Pin fields of the GPIO ports, as the module sets up the TSC link's pins
 * and the debug transmit pin: read-modify-write of one pin's field.
 */
#include "tsc_module.h"
#include "tsc_regs.h"

/* A 2-bit (mode, speed, pull) or 4-bit (alternate function) field of one
 * pin, read-modify-write. */
static void pin_field(uint32_t reg, uint32_t pin, uint32_t width, uint32_t value)
{
    tsc_reg_field(reg, GPIO_PIN_MASK(pin, width), value << (pin * width));
}

void tsc_pin_mode(uint32_t port, uint32_t pin, uint32_t mode)
{
    pin_field(GPIO_MODER(port), pin, GPIO_MODE_BITS, mode);
}

void tsc_pin_pull_up(uint32_t port, uint32_t pin)
{
    pin_field(GPIO_PUPDR(port), pin, GPIO_MODE_BITS, GPIO_PULL_UP);
}

void tsc_pin_function(uint32_t port, uint32_t pin, uint32_t function)
{
    if (pin < GPIO_AFRL_PINS)
        pin_field(GPIO_AFRL(port), pin, GPIO_AF_BITS, function);
    else
        pin_field(GPIO_AFRH(port), pin - GPIO_AFRL_PINS, GPIO_AF_BITS, function);
}

void tsc_pin_alternate(uint32_t port, uint32_t pin, uint32_t function)
{
    tsc_pin_mode(port, pin, GPIO_MODE_AF);
    pin_field(GPIO_OSPEEDR(port), pin, GPIO_MODE_BITS, GPIO_SPEED_HIGHEST);
    tsc_pin_function(port, pin, function);
}
