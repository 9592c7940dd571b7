#pragma once
// The three ways the program writes a 64-bit float.
#include <string>

namespace gtfs_platform {

// Result JSON form: shortest round-trip digits; positional with a fraction for
// decimal exponents -5..15 (3.0, 0.00012), otherwise 1e+16 / 2.5e-7; -0.0 kept;
// NaN and infinities give "null".
void append_json_float(std::string& out, double v);

// Settings-error echo form: how a rejected settings value is quoted back
// (1.5, 180.0, 1e100).
std::string format_echo_float(double v);

// Text form used inside messages: shortest round-trip digits written
// positionally without exponent (95, -181.5).
std::string format_text_float(double v);

// The text form for a 32-bit float: the shortest digits that read back as the
// same 32-bit value (12.5, 100).
std::string format_text_float32(float v);

}  // namespace gtfs_platform
