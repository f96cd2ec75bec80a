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

// A literal's value as a float, rounded once from its decimal text. `lexical` is the
// literal's text, `datatype` its datatype URI (empty for a plain number). Accepts Turtle's
// integer, decimal and double forms, typed or plain, and INF, -INF and NaN typed xsd:float or
// xsd:double. Nothing for any other text or datatype.
std::optional<float> ReadTurtleFloat(const std::string& lexical, const std::string& datatype);

}  // namespace vemra::lv2
