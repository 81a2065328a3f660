// The native module draws what the linked effect draws; its display lists read back as the
// Windows module's comparison writes and reads them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/parity/OverlayParity.h"

namespace {

using namespace embedded_host;

TEST(NativeModuleOverlay, DrawsWhatTheLinkedEffectDraws) {
    std::string error;
    EffectModule loaded = LoadEffectModule(RODAVEDA_NATIVE_MODULE, error);
    ASSERT_NE(loaded.effectMain, nullptr) << error;
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("rodaveda-display-lists-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    for (const parity::OverlayParityCase& c : parity::OverlayParityCases()) {
        SCOPED_TRACE(c.name);
        std::vector<DisplayCall> fromModule, linked;
        ASSERT_EQ(parity::DrawOverlayParityCase(loaded, c, fromModule), PF_Err_NONE);
        ASSERT_EQ(parity::DrawOverlayParityCase(LinkedEffect(), c, linked), PF_Err_NONE);
        EXPECT_GE(fromModule.size(), 5u);
        EXPECT_EQ(parity::DisplayListDifference(fromModule, linked), 0.0);
        const std::string path = (scratch / (c.name + ".txt")).string();
        ASSERT_TRUE(parity::WriteDisplayList(path, fromModule));
        // The file reads back as written.
        std::vector<DisplayCall> readBack;
        ASSERT_TRUE(parity::ReadDisplayList(path, readBack));
        EXPECT_EQ(parity::DisplayListDifference(readBack, fromModule), 0.0);
    }
    UnloadEffectModule(loaded);
    std::filesystem::remove_all(scratch);
}

} // namespace
