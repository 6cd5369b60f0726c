// The size of the largest router, and where its cards sit on the F-Link.
#pragma once

#include <array>

#include "arch/types.h"

namespace zmx {

inline constexpr u32 MAX_ZMX_FRAMES = 2;
inline constexpr u32 MAX_ZMX_TOTAL_INPUTS = 1152;
inline constexpr u32 MAX_ZMX_TOTAL_OUTPUTS = 1728;
inline constexpr u32 MAX_ZMX_MONITOR_DESTS = 16;
inline constexpr u32 MAX_ZMX_TOTAL_DESTS = MAX_ZMX_TOTAL_OUTPUTS + MAX_ZMX_MONITOR_DESTS;
inline constexpr u32 MAX_ZMX_MONITORS = 8;  // Of each kind.
inline constexpr u32 MAX_ZMX_TIMING_PLANES = 4;

// Of one frame.
inline constexpr u32 MAX_ZMX_CARDS = 72;
inline constexpr u32 MAX_ZMX_OUTPUT_CARDS = 32;
inline constexpr u32 MAX_ZMX_XPT_IDS = 3;  // A pair of crosspoint cards shares one number in the route map.
inline constexpr u32 MAX_ZMX_FLINK_ADDRESSES = 113;

// Of one card.
inline constexpr u32 MAX_ZMX_CARD_OUTPUTS = 36;
inline constexpr u32 MAX_ZMX_XPT_INPUTS = 576;

// The F-Link address of each card number.
inline constexpr std::array<u8, MAX_ZMX_CARDS + 1> PHYSICAL_MAP = {
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,  // Output cards 0-7.
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,  // Input cards 0-7.
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,  // Input cards 8-15.
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,  // Output cards 8-15.
    0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,  // Output cards 16-23.
    0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,  // Input cards 16-23.
    0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,  // Input cards 24-31.
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,  // Output cards 24-31.
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65,              // Crosspoint cards.
    0x68, 0x69,                                      // Monitor cards.
    0x70,                                            // The spare slot, which is never polled.
};

}  // namespace zmx
