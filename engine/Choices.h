// The popup values the record carries, one-based as the host delivers them. The parameter
// table's choice lists are checked against these at compile time (params/ParamTable.h).
#pragma once

#include <cstdint>

namespace rodaveda {

enum class Geometry : int32_t { Linear = 1, Ellipse = 2, Rectangle = 3, Polygon = 4, Angular = 5 };
enum class RepeatMode : int32_t { Cycle = 1, Mirror = 2, Constant = 3 };
enum class Falloff : int32_t { Linear = 1, SmoothInOut = 2, SmoothIn = 3, SmoothOut = 4 };
enum class InterpolationSpace : int32_t { RGB = 1, LinearRGB = 2, Lab = 3, HCL = 4, HSVCW = 5, HSVCCW = 6 };

// The record keeps plain int32 fields (a damaged project can deliver any value, which the pixel
// stage handles as a case of its own); these name the values it tests for.
constexpr int32_t kGeometryLinear = static_cast<int32_t>(Geometry::Linear);
constexpr int32_t kGeometryEllipse = static_cast<int32_t>(Geometry::Ellipse);
constexpr int32_t kGeometryRectangle = static_cast<int32_t>(Geometry::Rectangle);
constexpr int32_t kGeometryPolygon = static_cast<int32_t>(Geometry::Polygon);
constexpr int32_t kGeometryAngular = static_cast<int32_t>(Geometry::Angular);
constexpr int32_t kRepeatCycle = static_cast<int32_t>(RepeatMode::Cycle);
constexpr int32_t kRepeatMirror = static_cast<int32_t>(RepeatMode::Mirror);
constexpr int32_t kRepeatConstant = static_cast<int32_t>(RepeatMode::Constant);
constexpr int32_t kFalloffLinear = static_cast<int32_t>(Falloff::Linear);
constexpr int32_t kFalloffSmoothInOut = static_cast<int32_t>(Falloff::SmoothInOut);
constexpr int32_t kFalloffSmoothIn = static_cast<int32_t>(Falloff::SmoothIn);
constexpr int32_t kFalloffSmoothOut = static_cast<int32_t>(Falloff::SmoothOut);

} // namespace rodaveda
