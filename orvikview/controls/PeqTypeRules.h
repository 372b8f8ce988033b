// What each PEQ type lets the operator edit: the one table the band row, the curve menu, the
// curve drag and the wheel read.
//
// Pure data, no Qt. A row per PEQ type code 0..5 (FilterMath.h's table of designers); a type
// decides which of frequency, gain and Q a band has, whether its gain is held at 0 dB, and the Q
// a shelf gets when it is chosen: 0.7 from the band row's list, 0.71 from the curve view's menu.
#pragma once

#include "orvikview/controls/FilterMath.h"

#include <cstdint>
#include <optional>

namespace PeqTypeRules {

// How a type treats the band's gain.
enum class Gain : uint8_t {
    None, // no gain: the box is off and a drag leaves the value as it is (the band is off)
    Free, // set by the box and by dragging the handle up and down, within the dB axis
    Zero, // held at 0 dB: choosing the type (the row's loader, the curve menu) and every drag set 0
};

struct Row {
    uint8_t code;
    peqDesignFn designer;
    bool freq; // the frequency box is on and a drag moves the handle across
    Gain gain;
    bool q;                      // the Q box is on and the wheel steps Q
    std::optional<double> rowQ;  // Q the band row sets when the operator picks the type in its list
    std::optional<double> menuQ; // Q the curve view's menu sets when the type is chosen there
};

constexpr int kRowCount = 6;
extern const Row g_rows[kRowCount];

// The row of a code; none for a code outside 0..5.
const Row* ofCode(int code);
// The row of a designer. A designer without a row (none set, or one no type names) edits as a
// peaking band: frequency, free gain and Q, which is what the view did before any type was set.
const Row& ofDesigner(peqDesignFn designer);

} // namespace PeqTypeRules
