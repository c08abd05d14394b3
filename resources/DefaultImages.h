#pragma once

#include <cstddef>

// The editor's built-in images, PNG files compiled in (tools/gen/gen_default_images.cpp draws
// them).

// The panel behind the default layout, 593 x 242.
extern const unsigned char kDefaultBackgroundPng[];
extern const std::size_t kDefaultBackgroundPngSize;
// An image button's two halves side by side, released and pressed, 17 x 17 each.
extern const unsigned char kDefaultButtonPng[];
extern const std::size_t kDefaultButtonPngSize;
// A bar meter strip, 2 x 14.
extern const unsigned char kDefaultMeterPng[];
extern const std::size_t kDefaultMeterPngSize;
// A needle meter: 60 frames of 100 x 100 stacked from the quietest at the top, 100 x 6000.
extern const unsigned char kDefaultVuPng[];
extern const std::size_t kDefaultVuPngSize;
