#include "TurtleNumber.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vemra::lv2 {

namespace {

constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema#";

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// strtof gives v, and so does any double within 2^-40 of the text's value rounded to float: a
// host that parses the text into a double a few bits off still lands on v.
bool ReadsBackAs(const char* text, float v) {
    if (!SameBits(std::strtof(text, nullptr), v)) return false;
    const double d = std::strtod(text, nullptr);
    return SameBits(float(d * (1 - 0x1p-40)), v) && SameBits(float(d * (1 + 0x1p-40)), v);
}

// "%e" text ("-1.25e+02") in Turtle's decimal form ("-125.0"), whatever the exponent: lilv
// reads decimals as floats everywhere, but hands a preset's doubles (a number with an exponent)
// to the host as 64-bit values and knows no xsd:float in a plug-in's description.
std::string Presentable(const std::string& e) {
    const std::size_t mark = e.find('e');
    const int exponent = std::atoi(e.c_str() + mark + 1);
    std::string sign, digits;
    for (std::size_t i = 0; i < mark; ++i) {
        if (e[i] == '-') sign = "-";
        if (e[i] >= '0' && e[i] <= '9') digits += e[i];
    }
    std::string whole, fraction;
    if (exponent < 0) {
        whole = "0";
        fraction = std::string(std::size_t(-exponent - 1), '0') + digits;
    } else {
        if (digits.size() < std::size_t(exponent) + 1)
            digits.resize(std::size_t(exponent) + 1, '0');
        whole = digits.substr(0, std::size_t(exponent) + 1);
        fraction = digits.substr(std::size_t(exponent) + 1);
    }
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    return sign + whole + "." + (fraction.empty() ? "0" : fraction);
}

// Turtle's integer, decimal and double forms: a sign, digits with at most one point (at least
// one digit), and an optional exponent.
bool IsTurtleNumber(const std::string& s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            ++digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return false;
    }
    return i == s.size();
}

}  // namespace

std::string TurtleFloat(float v) {
    if (!std::isfinite(v)) return {};
    // Nine significant digits always read back; fewer usually do.
    for (int digits = 1;; ++digits) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*e", digits - 1, double(v));
        if (digits == 9 || ReadsBackAs(text, v)) return Presentable(text);
    }
}

TurtleFloatReading ReadTurtleFloat(const std::string& lexical, const std::string& datatype) {
    const std::string xsd = kXsd;
    const bool floating = datatype == xsd + "float" || datatype == xsd + "double";
    const bool numeric = floating || datatype.empty() || datatype == xsd + "decimal" ||
                         datatype == xsd + "integer" || datatype == xsd + "int";
    if (!numeric) return {std::nullopt, "is not a number"};
    if (floating) {
        if (lexical == "INF" || lexical == "+INF" || lexical == "-INF")
            return {std::nullopt, "is infinite, which hosts read as 0"};
        if (lexical == "NaN") return {std::nullopt, "is not a number, which hosts read as 0"};
    }
    if (!IsTurtleNumber(lexical)) return {std::nullopt, "is not a number"};
    const float v = std::strtof(lexical.c_str(), nullptr);
    if (std::isinf(v)) return {std::nullopt, "is beyond the range of a 32-bit float"};
    // A nonzero digit before the exponent: the text names a number that is not 0.
    const bool nonzero = lexical.find_first_of("123456789") < lexical.find_first_of("eE");
    if (v == 0 && nonzero)
        return {std::nullopt, "is too small for a 32-bit float, which would make it 0"};
    return {v, {}};
}

}  // namespace vemra::lv2
