// The native module draws what the linked effect draws; its display lists are kept for the
// Windows module's comparison.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/parity/OverlayParity.h"

namespace {

using namespace embedded_host;

TEST(NativeModuleOverlay, DrawsWhatTheLinkedEffectDraws) {
    std::string error;
    EffectModule loaded = LoadEffectModule(RODAVEDA_NATIVE_MODULE, error);
    ASSERT_NE(loaded.effectMain, nullptr) << error;
    std::filesystem::create_directories(RODAVEDA_PARITY_DIR);
    for (const parity::OverlayParityCase& c : parity::OverlayParityCases()) {
        SCOPED_TRACE(c.name);
        std::vector<DisplayCall> fromModule, linked;
        ASSERT_EQ(parity::DrawOverlayParityCase(loaded, c, fromModule), PF_Err_NONE);
        ASSERT_EQ(parity::DrawOverlayParityCase(LinkedEffect(), c, linked), PF_Err_NONE);
        EXPECT_GE(fromModule.size(), 5u);
        EXPECT_EQ(parity::DisplayListDifference(fromModule, linked), 0.0);
        const std::string path = std::string(RODAVEDA_PARITY_DIR) + "/" + c.name + ".txt";
        ASSERT_TRUE(parity::WriteDisplayList(path, fromModule));
        // The file reads back as written.
        std::vector<DisplayCall> readBack;
        ASSERT_TRUE(parity::ReadDisplayList(path, readBack));
        EXPECT_EQ(parity::DisplayListDifference(readBack, fromModule), 0.0);
    }
    UnloadEffectModule(loaded);
}

} // namespace
