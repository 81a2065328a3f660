// The effect as a loadable module: found and driven through its two exports like the linked
// effect, rendering the same pixels.
#include <gtest/gtest.h>

#include "embedded_host/EffectModule.h"
#include "tests/parity/ParityFrames.h"
#include "tests/parity/ParitySession.h"

namespace {

using namespace embedded_host;

TEST(NativeModule, RendersWhatTheLinkedEffectRenders) {
    std::string error;
    EffectModule loaded = LoadEffectModule(RODAVEDA_NATIVE_MODULE, error);
    ASSERT_NE(loaded.effectMain, nullptr) << error;
    ASSERT_NE(loaded.effectMain, LinkedEffect().effectMain);
    for (const parity::ParityCase& c : parity::ParityCases()) {
        SCOPED_TRACE(c.name);
        World fromModule, linked;
        ASSERT_EQ(parity::RenderParityCase(loaded, c, fromModule), PF_Err_NONE);
        ASSERT_EQ(parity::RenderParityCase(LinkedEffect(), c, linked), PF_Err_NONE);
        EXPECT_EQ(parity::FrameDifference(fromModule, linked), 0.0);
    }
    UnloadEffectModule(loaded);
}

TEST(NativeModule, PlaysAUsersSessionAsTheLinkedEffectDoes) {
    std::string error;
    EffectModule loaded = LoadEffectModule(RODAVEDA_NATIVE_MODULE, error);
    ASSERT_NE(loaded.effectMain, nullptr) << error;
    const std::string fromModule = parity::PlayParitySession(loaded);
    ASSERT_FALSE(fromModule.empty());
    EXPECT_EQ(fromModule, parity::PlayParitySession(LinkedEffect()));
    // The steps the user sees: Start and End from the default placement (960, 290) and (960, 790),
    // then back from End (1460, 123) to a centre of (1210, 206.5); the keyed switch only warns.
    EXPECT_NE(fromModule.find(" 5 Rodaveda Start       62914560,19005440"), std::string::npos) << fromModule;
    EXPECT_NE(fromModule.find(" 4 Rodaveda Center      79298560,13533184"), std::string::npos) << fromModule;
    EXPECT_NE(fromModule.find("message: Lumora Rodaveda: Start/End"), std::string::npos) << fromModule;
    UnloadEffectModule(loaded);
}

TEST(NativeModule, MissingFileOrEntryPointsAreReported) {
    std::string error;
    EffectModule none = LoadEffectModule("/nonexistent/Lumora_Rodaveda.so", error);
    EXPECT_EQ(none.effectMain, nullptr);
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
    error.clear();
    EffectModule libc = LoadEffectModule("libm.so.6", error);
    EXPECT_EQ(libc.effectMain, nullptr);
    EXPECT_EQ(libc.handle, nullptr);
    EXPECT_NE(error.find("does not export"), std::string::npos) << error;
}

} // namespace
