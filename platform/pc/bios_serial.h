// INT 14h, the BIOS serial services, over the virtual PC's UARTs (platform/virtual_pc.h).
//
// Contract (DX = 0 to 3 for COM1 to COM4; the result is the AX the BIOS returns):
// - AH=00h initialise: AL bits 7-5 speed (110, 150, 300, 600, 1200, 2400, 4800, 9600), bits
//   4-3 parity (x0 none, 01 odd, 11 even), bit 2 two stop bits, bits 1-0 word length (10b 7
//   bits, 11b 8 bits); programs divisor and LCR, turns the UART's interrupts off; returns the
//   status of AH=03h.
// - AH=01h send AL: raises DTR and RTS, waits for DSR, CTS and an empty transmit holding
//   register, then writes the byte. AH = line status; bit 7 set (and nothing sent) when that
//   did not come within the time-out (about a second, in time-slice give-ups), or at once
//   when DSR or CTS is missing and so is the carrier (the line's far end is gone).
// - AH=02h receive: raises DTR, waits for DSR and a received byte. AL = the byte, AH = line
//   status with the error bits only; AH bit 7 set on time-out (at once without DSR and
//   carrier).
// - AH=03h status: AH = line status, AL = modem status. It first takes what has arrived on
//   the line, so a loop of status calls sees a byte without giving up time.
// - A port beyond COM4, or an unknown function, answers AX = 8000h (time-out).
#pragma once

#include <cstdint>

std::uint16_t platform_bios_serial(std::uint8_t function, std::uint8_t al, std::uint16_t dx);
// The UART address the BIOS data area holds for port DX, or 0 when the BIOS has none.
std::uint16_t platform_bios_serial_port(std::uint16_t dx);
