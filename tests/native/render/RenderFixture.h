// A session with the effect set up on a small layer whose pixels vary in colour and alpha, and
// helpers to compare rendered worlds.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "embedded_host/Render.h"
#include "embedded_host/Session.h"

namespace render_test {

using namespace embedded_host;

// Fills `world` with a deterministic pattern: every channel varies, alpha included.
void FillPattern(World& world);

// Sets the effect's parameters for a busy frame: the given shape, cycling, dithered.
void SetBusyParams(HostSession& s, int geometry);

// Byte-exact comparison over width x height, ignoring row padding. Returns the first differing
// pixel as "x,y", or "" when equal.
std::string FirstDifference(const World& a, const World& b);

// The largest channel difference, in units of the format (8-bit steps, 16-bit steps, float).
double MaxChannelDifference(const World& a, const World& b);

struct RenderFixture : ::testing::Test {
    HostSession s;
    World input;
    void SetUpLayer(int32_t width, int32_t height, PF_PixelFormat format) {
        s.layerWidth = width;
        s.layerHeight = height;
        InitSession(s, LinkedEffect());
        ASSERT_EQ(RunGlobalSetup(s), PF_Err_NONE);
        ASSERT_EQ(RunParamsSetup(s), PF_Err_NONE);
        MakeWorld(input, width, height, format);
        FillPattern(input);
    }
    PF_ParamDef& P(const char* name) {
        PF_ParamDef* p = FindParam(s, name);
        if (!p) ADD_FAILURE() << "no parameter " << name;
        return *p;
    }
};

} // namespace render_test
