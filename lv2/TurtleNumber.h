// 32-bit floats as Turtle numbers, exact both ways: the text written for a float reads back as
// that float, bit for bit, through a correctly rounded parser and through the looser ones that
// LV2 hosts use (which may err in the last bits of a double before rounding to float).
// Portable: no LV2 header.
#pragma once

#include <optional>
#include <string>

namespace vemra::lv2 {

// The Turtle literal for a finite float: the shortest decimal that reads back as v with room
// to spare, in Turtle's decimal form ("100.0", "0.1", "-0.0", "0.000015848931"). Empty for a NaN or an infinity: XSD's "NaN"
// keeps no sign or payload, and lilv reads "INF" and "NaN" as 0.
std::string TurtleFloat(float v);

// A literal read as a float: its value, or why it has none, in a few words that follow the
// literal in a message ("is not a number").
struct TurtleFloatReading {
    std::optional<float> value;
    std::string refusal;
};

// A literal's value as a float, rounded once from its decimal text. `lexical` is the
// literal's text, `datatype` its datatype URI (empty for a plain number). Accepts Turtle's
// integer, decimal and double forms, typed or plain, whose value is a float: refused are
// numbers beyond the float range, nonzero numbers that would round to 0 (as vemra-render's
// --set refuses them), INF, -INF and NaN (which hosts read as 0), and any other text or datatype.
TurtleFloatReading ReadTurtleFloat(const std::string& lexical, const std::string& datatype);

}  // namespace vemra::lv2
