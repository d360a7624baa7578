// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

#include "toolkit/value.h"

namespace pelmora::testing {

// Real encoded pictures for the picture and PDF tests, made with gdk-pixbuf's encoders or, for
// sizes no encoder should have to handle, written directly as a minimal PNG.

// An RGB picture in "png", "jpeg" or "webp", filled with one colour.
Bytes encodedPicture(const char* type, int width, int height, std::uint32_t rgb = 0x3366cc);

// An RGB picture of pseudo-random pixels, which no encoder can compress.
Bytes noisyPicture(const char* type, int width, int height);

// A 1-bit greyscale PNG of any size; compresses to a few kilobytes even for huge sizes.
Bytes bilevelPng(int width, int height);

// A valid 1 × 1 GIF.
Bytes tinyGif();

// `png` grown to exactly `size` bytes by a private ancillary chunk, so it still decodes.
Bytes paddedPng(const Bytes& png, std::size_t size);

}  // namespace pelmora::testing
