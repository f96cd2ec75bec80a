/*
 * Draws one random parameter set by a table: each row of kDraws gives the kind of draw and its
 * bounds for the parameter at the same place in kEffectParameterFields, and the loop walks both by
 * one index. The sequence of numbers taken from the generator alone decides the result, so equal
 * seeds give equal states.
 */
#include "EditorLikeState.h"

#include <cmath>
#include <iterator>

namespace vemra::validate {

namespace {

enum class Draw { WholeHertz, Linear, Decibels, WholeNumber };

struct FieldDraw {
    Draw draw;
    float low, high;
};

// One row a parameter, in record order.
constexpr FieldDraw kDraws[] = {
    {Draw::WholeHertz, 100, 5900},  // Frequency
    {Draw::Linear, 0.1f, 2.0f},     // QWidth
    {Draw::Decibels, -72, 24},     {Draw::Decibels, -72, 24},
    {Draw::Decibels, -72, 24},  // band gains
    {Draw::WholeNumber, 1, 30},    {Draw::WholeNumber, 1, 30},
    {Draw::WholeNumber, 1, 30},  // exponents
    {Draw::Decibels, -24, 12},   // OutGain
};
// Ties the table's length to the parameter list; the order of its rows is not checked here.
static_assert(std::size(kDraws) == kEffectParameterCount, "a draw for every parameter of the list");

}  // namespace

EffectState EditorLikeState(Random& random) {
    auto uniform = [&](float low, float high) {
        // The fraction runs from 0 to 0.999999, so low can come out and high is only approached.
        return low + (high - low) * static_cast<float>(random() % 1000000) / 1000000.0f;
    };
    EffectState state = DefaultEffectState();
    for (int field = 0; field < kEffectParameterCount; ++field) {
        const FieldDraw& row = kDraws[field];
        float& value = state.*kEffectParameterFields[field];
        switch (row.draw) {
        case Draw::WholeHertz:
            value = std::round(uniform(row.low, row.high));
            break;
        case Draw::Linear:
            value = uniform(row.low, row.high);
            break;
        case Draw::Decibels:
            // The bounds are in decibels but the field holds a gain: -72 gives about 0.00025 and
            // 24 about 15.8.
            value = static_cast<float>(std::pow(10.0, uniform(row.low, row.high) / 20.0));
            break;
        case Draw::WholeNumber:
            // Both ends count: for 1 to 30 this is 1 + random() % 30.
            value =
                static_cast<float>(static_cast<std::uint32_t>(row.low) +
                                   random() % static_cast<std::uint32_t>(row.high - row.low + 1));
            break;
        }
    }
    return state;
}

}  // namespace vemra::validate
