// WCAG 2.1's contrast ratio, and what a translucent layer looks like over an
// opaque colour, for the tests that check what the client draws.
#pragma once

#include <QColor>
#include <cmath>

namespace orvanta::testing {

// Text must stand out this much from what it sits on; icons and the
// boundaries of controls this much.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kGraphicsContrast = 3.0;

inline double relativeLuminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

inline double contrastRatio(const QColor& first, const QColor& second) {
    const double lighter = std::max(relativeLuminance(first), relativeLuminance(second));
    const double darker = std::min(relativeLuminance(first), relativeLuminance(second));
    return (lighter + 0.05) / (darker + 0.05);
}

// `top` drawn with `opacity` over the opaque `bottom`.
inline QColor over(const QColor& top, double opacity, const QColor& bottom) {
    const double alpha = top.alphaF() * opacity;
    return QColor::fromRgbF(float(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

}  // namespace orvanta::testing
