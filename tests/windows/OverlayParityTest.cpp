// Overlays drawn by Lumora_Rodaveda.aex under Windows against the same overlays drawn by the
// native module (left by the native tests): a few shapes in both panels.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/parity/OverlayParity.h"

namespace {

using namespace embedded_host;

std::string ModuleBesideThisProgram() {
    std::vector<char> self(MAX_PATH * 4);
    const DWORD n = GetModuleFileNameA(nullptr, self.data(), static_cast<DWORD>(self.size()));
    std::string path(self.data(), n);
    const size_t slash = path.find_last_of("\\/");
    return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "Lumora_Rodaveda.aex";
}

// The two builds' C libraries may differ in the last bit of sin, cos and atan2. Points reach
// the panel through the host's 16.16 values, so such a bit shows as at most one 16.16 step
// (1/65536 px) before the panel's zoom of 1.75; the arrowhead, built in single precision from
// mapped points, moves with them. A thousandth of a pixel bounds both with room to spare.
constexpr double kTolerance = 1e-3;

class OverlayParity : public ::testing::TestWithParam<parity::OverlayParityCase> {};

TEST_P(OverlayParity, WindowsModuleDrawsTheNativeDisplayList) {
    const parity::OverlayParityCase& c = GetParam();
    std::vector<DisplayCall> native;
    ASSERT_TRUE(parity::ReadDisplayList(std::string(RODAVEDA_PARITY_DIR) + "/" + c.name + ".txt", native))
        << "no reference display list: the build's native reference program writes it";
    std::string error;
    EffectModule module = LoadEffectModule(ModuleBesideThisProgram(), error);
    ASSERT_NE(module.effectMain, nullptr) << error;
    std::vector<DisplayCall> windows;
    ASSERT_EQ(parity::DrawOverlayParityCase(module, c, windows), PF_Err_NONE);
    const double difference = parity::DisplayListDifference(windows, native);
    EXPECT_GE(difference, 0.0) << "the calls differ in kind, count, closing or shadow";
    EXPECT_LE(difference, kTolerance);
    UnloadEffectModule(module);
}

INSTANTIATE_TEST_SUITE_P(Overlays, OverlayParity, ::testing::ValuesIn(parity::OverlayParityCases()),
                         [](const ::testing::TestParamInfo<parity::OverlayParityCase>& param) {
                             std::string name;
                             for (char ch : param.param.name) name += (ch == '-') ? '_' : ch;
                             return name;
                         });

} // namespace
