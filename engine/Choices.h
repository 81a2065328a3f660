// The choice values the record's int32 fields carry and the pixel stage tests for. They are the
// host's one-based popup values; the parameter set ties each to its popup entry at compile time.
#pragma once

#include <cstdint>

namespace rodaveda {

// A damaged project can deliver any value; the pixel stage handles one outside these as a case
// of its own.
constexpr int32_t kGeometryLinear = 1;
constexpr int32_t kGeometryEllipse = 2;
constexpr int32_t kGeometryRectangle = 3;
constexpr int32_t kGeometryPolygon = 4;
constexpr int32_t kGeometryAngular = 5;

constexpr int32_t kRepeatCycle = 1;
constexpr int32_t kRepeatMirror = 2;
constexpr int32_t kRepeatConstant = 3;

constexpr int32_t kFalloffLinear = 1;
constexpr int32_t kFalloffSmoothInOut = 2;
constexpr int32_t kFalloffSmoothIn = 3;
constexpr int32_t kFalloffSmoothOut = 4;

constexpr int32_t kInterpolationRgb = 1;
constexpr int32_t kInterpolationLinearRgb = 2;
constexpr int32_t kInterpolationLab = 3;
constexpr int32_t kInterpolationHcl = 4;
constexpr int32_t kInterpolationHsvCw = 5;
constexpr int32_t kInterpolationHsvCcw = 6;

} // namespace rodaveda
