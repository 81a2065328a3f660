// Frames rendered by Lumora_Rodaveda.aex under Windows against the same frames rendered by the
// native Release module (written by this configuration's own native reference program before
// the tests run): each depth, both render paths. A missing reference frame is a failure.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "embedded_host/EffectModule.h"
#include "tests/parity/ParityFrames.h"

namespace {

using namespace embedded_host;

std::string ModuleBesideThisProgram() {
    std::vector<char> self(MAX_PATH * 4);
    const DWORD n = GetModuleFileNameA(nullptr, self.data(), static_cast<DWORD>(self.size()));
    std::string path(self.data(), n);
    const size_t slash = path.find_last_of("\\/");
    return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "Lumora_Rodaveda.aex";
}

// The two builds share the processor's square-root estimate and every step of the pixel
// arithmetic; only their C libraries differ (the ramp's pow, cbrt, atan2, sin and cos, the
// polygon's cosine), and those agree closely enough that 8- and 16-bit frames come out the same
// to the step. Float frames may keep a last-bit difference: a few units in the last place of
// single precision (FrameDifference measures a float relative to the larger of 1 and the value,
// so one unit is at most 2^-23). A fault in the Windows module's lanes moves far more.
double Tolerance(PF_PixelFormat format) {
    return format == PF_PixelFormat_ARGB128 ? 4.0 / 8388608.0 : 0.0;
}

class Parity : public ::testing::TestWithParam<parity::ParityCase> {};

TEST_P(Parity, WindowsModuleRendersTheNativeFrame) {
    const parity::ParityCase& c = GetParam();
    World native;
    const std::string reference = std::string(RODAVEDA_PARITY_DIR) + "/" + c.name + ".raw";
    ASSERT_TRUE(parity::ReadFrame(reference, native)) << "no reference frame " << reference;
    std::string error;
    EffectModule module = LoadEffectModule(ModuleBesideThisProgram(), error);
    ASSERT_NE(module.effectMain, nullptr) << error;
    World windows;
    ASSERT_EQ(parity::RenderParityCase(module, c, windows), PF_Err_NONE);
    const double difference = parity::FrameDifference(windows, native);
    EXPECT_GE(difference, 0.0) << "size or format differs";
    EXPECT_LE(difference, Tolerance(c.format));
    std::printf("%s: %.4f of the pixels differ, by at most %g\n", c.name.c_str(),
                parity::DifferingShare(windows, native), difference);
    UnloadEffectModule(module);
}

INSTANTIATE_TEST_SUITE_P(Frames, Parity, ::testing::ValuesIn(parity::ParityCases()),
                         [](const ::testing::TestParamInfo<parity::ParityCase>& param) {
                             std::string name;
                             for (char ch : param.param.name) name += (ch == '-') ? '_' : ch;
                             return name;
                         });

} // namespace
