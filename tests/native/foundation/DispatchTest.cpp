// The dispatcher behind EffectMain: about, global setup, the dynamic-flags query, the event
// filter, unknown selectors and registration, driven through the embedded host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "embedded_host/Session.h"

using namespace embedded_host;

namespace {

// Sends selectors to the linked effect through an embedded host session and checks the returned
// error, the out data and the host's record of calls. A fixture test starts from a session
// prepared by InitSession, and those that need parameters run RunParamsSetup before touching one.
// Faults pushed into the log make a named host call fail, while the counts of held suites and
// checked-out parameters show whether what was taken was given back. The registration test at the
// end uses no session and calls the module's other entry directly.
struct Dispatch : ::testing::Test {
    HostSession s;
    void SetUp() override { InitSession(s, LinkedEffect()); }
};

TEST_F(Dispatch, AboutNamesVersionCategoryThenDescribes) {
    std::string text;
    ASSERT_EQ(RunAbout(s, text), PF_Err_NONE);
    const auto newline = text.find('\n');
    // Must stop here on failure: npos + 1 wraps to 0, so the second line below would be the whole
    // text.
    ASSERT_NE(newline, std::string::npos);
    const std::string first = text.substr(0, newline);
    EXPECT_NE(first.find("Lumora Rodaveda"), std::string::npos) << first;
    EXPECT_NE(first.find("1.0.0"), std::string::npos) << first;
    EXPECT_NE(first.find("Tessary"), std::string::npos) << first;
    const std::string second = text.substr(newline + 1);
    EXPECT_GT(second.size(), 20u);
    EXPECT_EQ(second.find('\n'), std::string::npos);
    EXPECT_EQ(s.suitesHeld, 0);
}

TEST_F(Dispatch, AboutWithoutAnsiSuiteOrBasicSuiteWritesNothing) {
    s.withheldSuites.insert("PF ANSI Suite");
    std::string text;
    EXPECT_EQ(RunAbout(s, text), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(text, "");
    EXPECT_EQ(s.suitesHeld, 0);

    // Restored first, so that the second failure comes from the missing basic suite alone.
    s.withheldSuites.clear();
    s.inData.pica_basicP = nullptr;
    EXPECT_EQ(RunAbout(s, text), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(text, "");
}

TEST_F(Dispatch, GlobalSetupAnnouncesVersionAndCapabilities) {
    ASSERT_EQ(RunGlobalSetup(s), PF_Err_NONE);
    EXPECT_EQ(s.outData.my_version, 525825u);
    // Bit 0x4 is the time-varying flag. It is announced here and then cleared or set by the
    // dynamic-flags query tested below.
    EXPECT_EQ(static_cast<uint32_t>(s.outData.out_flags), 0x04008004u);
    EXPECT_EQ(static_cast<uint32_t>(s.outData.out_flags2), 0x08001409u);
}

TEST_F(Dispatch, UnknownSelectorsChangeNothing) {
    ASSERT_EQ(RunParamsSetup(s), PF_Err_NONE);
    for (PF_Cmd cmd : std::initializer_list<PF_Cmd>{PF_Cmd_GLOBAL_SETDOWN, PF_Cmd_SEQUENCE_SETUP, PF_Cmd_FRAME_SETUP, PF_Cmd_AUDIO_RENDER, 99, -1}) {
        SCOPED_TRACE(cmd);
        // A non-zero fill makes any write show up, even one that stores zero; over a cleared
        // structure that would go unnoticed.
        std::memset(&s.outData, 0xA5, sizeof s.outData);
        PF_OutData before = s.outData;
        const size_t calls = s.log.calls.size();
        EXPECT_EQ(SendCommand(s, cmd), PF_Err_NONE);
        EXPECT_EQ(std::memcmp(&before, &s.outData, sizeof before), 0);
        EXPECT_EQ(s.log.calls.size(), calls);
    }
}

struct FlagsCase {
    double speed;
    PF_OutFlags before, after;
};

class DynamicFlags : public Dispatch, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(DynamicFlags, TimeVaryingExactlyWhenSpeedIsNotZero) {
    ASSERT_EQ(RunParamsSetup(s), PF_Err_NONE);
    // Written straight into the host's stored definition, which exists only after parameter setup;
    // the effect then sees it through its own checkout.
    FindParam(s, "Rodaveda Speed")->u.fs_d.value = GetParam().speed;
    s.outData.out_flags = GetParam().before;
    EXPECT_EQ(RunQueryDynamicFlags(s), PF_Err_NONE);
    EXPECT_EQ(s.outData.out_flags, GetParam().after);
    EXPECT_EQ(s.paramsCheckedOut, 0);
    EXPECT_EQ(CountCalls(s, "checkin_param"), 1);
}

// Each case is speed, flags before, flags after. Only bit 0x4 may move: 0x100 becomes 0x104, and
// 0x04008004 at speed 0 becomes 0x04008000. Negative zero equals zero and clears the bit; NaN is
// unequal to zero and sets it. -1e-300 must also set it, though it would round to zero if narrowed
// to float.
INSTANTIATE_TEST_SUITE_P(Speeds, DynamicFlags,
                         ::testing::Values(FlagsCase{0.0, 0x04008004, 0x04008000}, FlagsCase{0.5, 0x04008004, 0x04008004},
                                           FlagsCase{0.5, 0x04008000, 0x04008004}, FlagsCase{0.0, 0, 0},
                                           FlagsCase{-0.0, 4, 0},
                                           FlagsCase{std::numeric_limits<double>::quiet_NaN(), 0, 4},
                                           FlagsCase{-1e-300, 0x100, 0x104}));

TEST_F(Dispatch, DynamicFlagsWithUnreadableSpeedStayTimeVarying) {
    ASSERT_EQ(RunParamsSetup(s), PF_Err_NONE);
    // 10 is the position of Rodaveda Speed in the parameter list, not its identifier, which is 32.
    s.log.faults.push_back({"checkout_param", PF_Interrupt_CANCEL, 10});
    s.outData.out_flags = 0x8000;
    EXPECT_EQ(RunQueryDynamicFlags(s), PF_Interrupt_CANCEL);
    // With no speed to judge by, the bit is set (0x8000 becomes 0x8004) even though the error is
    // returned. A failed checkout is not followed by a checkin.
    EXPECT_EQ(s.outData.out_flags, 0x8004);
    EXPECT_EQ(CountCalls(s, "checkin_param"), 0);
}

TEST_F(Dispatch, DynamicFlagsReturnTheCheckinResult) {
    ASSERT_EQ(RunParamsSetup(s), PF_Err_NONE);
    FindParam(s, "Rodaveda Speed")->u.fs_d.value = 2.0;
    // The speed has already been read when the checkin fails, so the flag still follows the value
    // 2.0 while the error is passed on.
    s.log.faults.push_back({"checkin_param", PF_Err_INVALID_INDEX});
    s.outData.out_flags = 0;
    EXPECT_EQ(RunQueryDynamicFlags(s), PF_Err_INVALID_INDEX);
    EXPECT_EQ(s.outData.out_flags, PF_OutFlag_NON_PARAM_VARY);
}

// No event reaches the overlay unless it is a draw in the composition or layer panel; none of
// these may be marked handled or touch anything.
TEST_F(Dispatch, EventsThatAreNotPanelDrawsAreLeftAlone) {
    PF_Context comp{}, effectPanel{};
    comp.w_type = PF_Window_COMP;
    effectPanel.w_type = PF_Window_EFFECT;
    // A context handle is a pointer to a context pointer, so it can be missing itself or lead to a
    // null one; the last two cases cover both.
    PF_Context* compPtr = &comp;
    PF_Context* effectPtr = &effectPanel;
    PF_Context* nothing = nullptr;

    struct Case { const char* what; PF_ContextH context; PF_EventType type; };
    const Case cases[] = {
        {"click in the composition", &compPtr, PF_Event_DO_CLICK},
        {"drag", &compPtr, PF_Event_DRAG},
        {"draw in the effect controls", &effectPtr, PF_Event_DRAW},
        {"draw without a context handle", nullptr, PF_Event_DRAW},
        {"draw with a handle to no context", &nothing, PF_Event_DRAW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PF_EventExtra extra{};
        extra.contextH = c.context;
        extra.e_type = c.type;
        EXPECT_EQ(SendCommand(s, PF_Cmd_EVENT, &extra), PF_Err_NONE);
        EXPECT_EQ(extra.evt_out_flags, PF_EO_NONE);
    }
    EXPECT_EQ(SendCommand(s, PF_Cmd_EVENT, nullptr), PF_Err_NONE);
    EXPECT_TRUE(s.log.calls.empty());
}

struct Registration {
    int calls = 0;
    void* ptr = nullptr;
    std::string name, match, category, entry, url;
    A_long kind = 0, major = 0, minor = 0, reserved = 0;
};
// The registration callback has no parameter for test state, so it records its arguments in this
// global.
Registration gRegistration;

PF_Err RecordRegistration(PF_PluginDataPtr inPtr, const A_u_char* name, const A_u_char* match, const A_u_char* category,
                          const A_u_char* entry, A_long kind, A_long major, A_long minor, A_long reserved,
                          const A_u_char* url) {
    Registration& r = gRegistration;
    ++r.calls;
    r.ptr = inPtr;
    r.name = reinterpret_cast<const char*>(name);
    r.match = reinterpret_cast<const char*>(match);
    r.category = reinterpret_cast<const char*>(category);
    r.entry = reinterpret_cast<const char*>(entry);
    r.url = reinterpret_cast<const char*>(url);
    r.kind = kind;
    r.major = major;
    r.minor = minor;
    r.reserved = reserved;
    // An arbitrary non-zero result, so the test can tell that the entry returns the callback's own
    // value and not a fixed success code.
    return 1234;
}

TEST(Registration, HandsTheIdentityToTheHostOnce) {
    // Cleared so that the call count starts at zero even when the test is repeated in one process.
    gRegistration = {};
    // Only the address matters: it must reach the callback unchanged.
    int token = 0;
    const EffectModule m = LinkedEffect();
    EXPECT_EQ(m.pluginDataEntry(reinterpret_cast<PF_PluginDataPtr>(&token), RecordRegistration, nullptr, "host", "1"),
              1234);
    EXPECT_EQ(gRegistration.calls, 1);
    EXPECT_EQ(gRegistration.ptr, &token);
    EXPECT_EQ(gRegistration.name, "Lumora Rodaveda");
    EXPECT_EQ(gRegistration.match, "Lumora_Rodaveda");
    EXPECT_EQ(gRegistration.category, "Tessary");
    EXPECT_EQ(gRegistration.entry, "EffectMain");
    EXPECT_EQ(gRegistration.url, "");
    EXPECT_EQ(static_cast<uint32_t>(gRegistration.kind), 0x65464B54u);
    EXPECT_EQ(gRegistration.major, 13);
    EXPECT_EQ(gRegistration.minor, 29);
    EXPECT_EQ(gRegistration.reserved, 8);
}

} // namespace
