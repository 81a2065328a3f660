// The angle constants the settings and the pixel stage share, as the decimal literals the
// pixels depend on.
#pragma once

namespace rodaveda {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;

} // namespace rodaveda
