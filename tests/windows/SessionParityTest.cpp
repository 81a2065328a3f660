// One user's session played on Lumora_Rodaveda.aex under Windows: the controls and values it
// leaves after each step are those the native module left (written by the native tests).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "embedded_host/EffectModule.h"
#include "tests/parity/ParitySession.h"

namespace {

std::string AexBesideThisProgram() {
    std::vector<char> self(MAX_PATH * 4);
    const DWORD n = GetModuleFileNameA(nullptr, self.data(), static_cast<DWORD>(self.size()));
    std::string path(self.data(), n);
    const size_t slash = path.find_last_of("\\/");
    return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "Lumora_Rodaveda.aex";
}

TEST(SessionParity, WindowsModuleShowsWhatTheNativeModuleShows) {
    std::string native;
    ASSERT_TRUE(parity::ReadText(std::string(RODAVEDA_PARITY_DIR) + "/session.txt", native))
        << "no reference session: the build's native reference program writes it";
    std::string error;
    embedded_host::EffectModule module = embedded_host::LoadEffectModule(AexBesideThisProgram(), error);
    ASSERT_NE(module.effectMain, nullptr) << error;
    const std::string windows = parity::PlayParitySession(module);
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows, native);
    embedded_host::UnloadEffectModule(module);
}

} // namespace
