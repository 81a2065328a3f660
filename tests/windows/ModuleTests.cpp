// Lumora_Rodaveda.aex as the application meets it on Windows: loaded with LoadLibrary, its
// property list read through the resource API, registered through PluginDataEntryFunction2,
// then driven through EffectMain by the embedded host.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "embedded_host/EffectModule.h"
#include "embedded_host/Session.h"

namespace {

// ---- Loading -------------------------------------------------------------------------------

std::string ModulePath() {
    // The module sits beside this program; a bare name would let the loader search PATH.
    std::vector<char> self(MAX_PATH);
    // When the path does not fit, GetModuleFileNameA returns the buffer size itself. Only a
    // smaller result means the whole path was copied, so the buffer is doubled until that happens;
    // a result of 0 is a real failure.
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (n == 0) return {};
        if (n < self.size()) break;
        self.resize(self.size() * 2);
    }
    std::string path(self.data());
    const size_t slash = path.find_last_of("\\/");
    // Keeps the last separator and replaces the program's name: C:\t\tests.exe leads to
    // C:\t\Lumora_Rodaveda.aex. Without a separator only the bare file name remains.
    return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "Lumora_Rodaveda.aex";
}

// Loads the module anew for each test and unloads it afterwards, so no module state is meant to
// carry from one test to the next. Tests must not keep pointers into the module beyond their own
// body.
class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = embedded_host::LoadEffectModule(ModulePath(), error);
        // A fatal failure in SetUp skips the test body, so the tests can use the handle and both
        // entry points without checking them again. TearDown still runs in that case.
        ASSERT_NE(module.handle, nullptr) << error;
        ASSERT_NE(module.effectMain, nullptr) << error;
        ASSERT_NE(module.pluginDataEntry, nullptr) << error;
    }
    void TearDown() override { embedded_host::UnloadEffectModule(module); }

    HMODULE Handle() const { return static_cast<HMODULE>(module.handle); }

    std::vector<uint8_t> ReadPipl() const {
        // The lookup names type, number and language exactly: resource 16000 in US English, which
        // is language 1033. A null at any step gives an empty vector, which the callers see as a
        // wrong size or a property not found.
        HRSRC info = FindResourceExA(Handle(), "PIPL", MAKEINTRESOURCEA(16000), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        if (info == nullptr) return {};
        HGLOBAL loaded = LoadResource(Handle(), info);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        if (data == nullptr) return {};
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Copies the bytes out of the mapped module, so the result stays valid independently of
        // it.
        return std::vector<uint8_t>(bytes, bytes + SizeofResource(Handle(), info));
    }

    embedded_host::EffectModule module;
};

// ---- The property list, written out from the resource format by hand ---------------------

std::string Bytes(const char* text, size_t n) { return std::string(text, n); }

// Lowest byte first whatever the machine's own order: 13 becomes 0D 00 00 00.
std::string Le32(uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

struct ExpectedProperty {
    // Four characters in the order they have in the file, which is the reverse of how the key is
    // read: "eman" is the key `name`.
    const char* keyAsStored;
    std::string data; // exactly the counted bytes; padding is added below
};

// Builds the whole resource independently of the module, so that the comparison does not use the
// module's own data as its yardstick. A change to the identity, version or flags in the module
// needs the same change here.
std::vector<uint8_t> ExpectedPipl() {
    const std::vector<ExpectedProperty> properties = {
        {"dnik", Bytes("TKFe", 4)},
        {"eman", Bytes("\x0f" "Lumora Rodaveda", 16)},
        {"gtac", Bytes("\x07" "Tessary", 8)},
        {"4668", Bytes("EffectMain\0\0", 12)},
        {"RVPe", Bytes("\x02\x00\x00\x00", 4)},
        {"RVSe", Bytes("\x0d\x00\x1d\x00", 4)},          // 13.29
        {"REVe", Bytes("\x01\x06\x08\x00", 4)},          // 525825: 1.0.0 release, build 1
        {"FNIe", Bytes("\x00\x00", 2)},
        {"OLGe", Bytes("\x04\x80\x00\x04", 4)},          // 0x04008004
        {"2LGe", Bytes("\x09\x14\x00\x08", 4)},          // 0x08001409
        {"ANMe", Bytes("\x0f" "Lumora_Rodaveda", 16)},
        {"LFea", Bytes("\x00\x00\x00\x00", 4)},
        {"LRUe", Bytes("\x00\x00\x00\x00", 4)},          // empty support URL
    };
    // The ten-byte header: a two-byte value, a four-byte zero and the number of properties. The 13
    // must be kept equal to the number of entries above.
    std::string out = Bytes("\x01\x00", 2) + Le32(0) + Le32(13);
    for (const ExpectedProperty& p : properties) {
        std::string padded = p.data;
        while (padded.size() % 4 != 0) padded += '\0';
        // The stored length is the unpadded one, while the data is filled up with zeros to a
        // multiple of four. "FNIe" therefore states 2 bytes but takes 4, after a 16-byte entry
        // header.
        out += Bytes("MIB8", 4) + Bytes(p.keyAsStored, 4) + Le32(0) + Le32(uint32_t(p.data.size())) + padded;
    }
    return std::vector<uint8_t>(out.begin(), out.end());
}

// The 32-bit value of property `keyAsStored`, by walking the list as the host does.
bool FindPiplU32(const std::vector<uint8_t>& pipl, const char* keyAsStored, uint32_t& value) {
    const auto u32 = [&](size_t at) {
        // Putting the value together from single bytes works at unaligned offsets, and entries
        // here start at offset 10. The lambda checks no bounds, so each use needs four readable
        // bytes at `at`.
        return uint32_t(pipl[at]) | uint32_t(pipl[at + 1]) << 8 | uint32_t(pipl[at + 2]) << 16 |
               uint32_t(pipl[at + 3]) << 24;
    };
    if (pipl.size() < 10) return false;
    // The count follows the two-byte value and the four-byte zero, hence offset 6, and the first
    // entry starts at 10.
    const uint32_t count = u32(6);
    size_t at = 10;
    // Stops at the stated count or when a full 16-byte entry header no longer fits, so a wrong
    // count cannot lead to a read past the end.
    for (uint32_t i = 0; i < count && at + 16 <= pipl.size(); ++i) {
        const uint32_t length = u32(at + 12);
        // The key sits after the four-byte signature. A matching key with a length other than 4 is
        // passed over, since it does not hold a 32-bit value.
        if (std::memcmp(&pipl[at + 4], keyAsStored, 4) == 0 && length == 4 && at + 20 <= pipl.size()) {
            value = u32(at + 16);
            return true;
        }
        // Steps over the entry header and the data rounded up to four bytes: a length of 2 moves
        // 16 + 4 = 20 bytes, a length of 16 moves 32.
        at += 16 + (size_t(length) + 3) / 4 * 4;
    }
    return false;
}

TEST_F(LoadedModule, PropertyListIsTheHostsLayoutByteForByte) {
    const std::vector<uint8_t> expected = ExpectedPipl();
    // The sum is 10 for the header, 13 * 16 = 208 for the entry headers and 88 for the padded
    // data. This check separates a slip in the expected list from a fault in the module.
    ASSERT_EQ(expected.size(), 306u); // the hand-written list itself is the right size
    const std::vector<uint8_t> actual = ReadPipl();
    ASSERT_EQ(actual.size(), expected.size()) << "PIPL 16000 (language 1033) missing or of the wrong size";
    // The sizes are already known to be equal, so both vectors can be indexed. Stopping at the
    // first unequal byte gives its offset, which can be traced to a property.
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(int(actual[i]), int(expected[i])) << "first difference at byte offset " << i;
    }
}

// The host learns version and flags from two places, the resource and the output record of global
// setup. This test reads both and requires them to be equal, without repeating the numbers.
TEST_F(LoadedModule, PropertyListAgreesWithGlobalSetupBitForBit) {
    const std::vector<uint8_t> pipl = ReadPipl();
    uint32_t version = 0, flags = 0, flags2 = 0;
    ASSERT_TRUE(FindPiplU32(pipl, "REVe", version));
    ASSERT_TRUE(FindPiplU32(pipl, "OLGe", flags));
    ASSERT_TRUE(FindPiplU32(pipl, "2LGe", flags2));

    embedded_host::HostSession session;
    embedded_host::InitSession(session, module);
    // Garbage in the output record must be overwritten, not merged with.
    session.outData.my_version = 0xFFFFFFFFu;
    // With every bit set beforehand, a module that only ORs its flags in would leave extra bits
    // and fail the comparison.
    session.outData.out_flags = -1;
    session.outData.out_flags2 = -1;
    ASSERT_EQ(embedded_host::RunGlobalSetup(session), PF_Err_NONE);
    EXPECT_EQ(session.outData.my_version, version);
    EXPECT_EQ(uint32_t(session.outData.out_flags), flags);
    EXPECT_EQ(uint32_t(session.outData.out_flags2), flags2);
}

// ---- Registration ------------------------------------------------------------------------

struct RegistrationCall {
    // The pointer is kept as received, while the texts are copied into strings so that they can be
    // checked after the entry point has returned.
    PF_PluginDataPtr inPtr;
    std::string name, matchName, category, entryPoint, supportUrl;
    A_long type, major, minor, reserved;
};
// The callback has no parameter for test data of its own, so calls and the chosen answer pass
// through globals. Each round must clear the list and set the answer before it calls the entry
// point.
std::vector<RegistrationCall> gRegistrations;
PF_Err gRegistrationAnswer = PF_Err_NONE;

// A null pointer becomes a visible marker, so it cannot be mistaken for the empty string that the
// support URL test expects.
std::string Text(const A_u_char* s) { return s ? reinterpret_cast<const char*>(s) : "<null>"; }

PF_Err RecordRegistration(PF_PluginDataPtr inPtr, const A_u_char* name, const A_u_char* matchName,
                          const A_u_char* category, const A_u_char* entryPoint, A_long type, A_long major,
                          A_long minor, A_long reserved, const A_u_char* supportUrl) {
    gRegistrations.push_back({inPtr, Text(name), Text(matchName), Text(category), Text(entryPoint),
                              Text(supportUrl), type, major, minor, reserved});
    return gRegistrationAnswer;
}

// Runs the registration with one success and two error codes. The identity must be handed over
// exactly once each time, and the entry point must return the callback's answer instead of
// replacing it.
TEST_F(LoadedModule, RegistrationHandsOverTheIdentityOnceAndPassesTheAnswerBack) {
    int hostCookie = 0;
    for (PF_Err answer : {PF_Err_NONE, PF_Err_OUT_OF_MEMORY, PF_Err_BAD_CALLBACK_PARAM}) {
        SCOPED_TRACE(answer);
        gRegistrations.clear();
        gRegistrationAnswer = answer;
        // The address of a local variable stands in for the host's data pointer. It only has to
        // come back unchanged in the callback.
        const PF_Err err = module.pluginDataEntry(reinterpret_cast<PF_PluginDataPtr>(&hostCookie), &RecordRegistration,
                                                  nullptr, "Embedded host", "1.0");
        EXPECT_EQ(err, answer);
        ASSERT_EQ(gRegistrations.size(), 1u);
        const RegistrationCall& c = gRegistrations[0];
        EXPECT_EQ(c.inPtr, reinterpret_cast<PF_PluginDataPtr>(&hostCookie));
        EXPECT_EQ(c.name, "Lumora Rodaveda");
        EXPECT_EQ(c.matchName, "Lumora_Rodaveda");
        EXPECT_EQ(c.category, "Tessary");
        EXPECT_EQ(c.entryPoint, "EffectMain");
        EXPECT_EQ(uint32_t(c.type), 0x65464B54u); // 'eFKT'
        EXPECT_EQ(c.major, 13);
        EXPECT_EQ(c.minor, 29);
        EXPECT_EQ(c.reserved, 8);
        EXPECT_EQ(c.supportUrl, "");
    }
}

// ---- Commands through EffectMain ---------------------------------------------------------

struct ExpectedParam {
    // The id is separate from the position: position 2 has id 1 and position 10 has id 32. Saved
    // projects in After Effects find parameters by id, so reordering the controls must not change
    // these numbers.
    A_long id;
    PF_ParamType kind;
    const char* name;
    PF_ParamFlags flags;
    PF_ParamUIFlags ui;
};

// Positions 1 to 32 in order.
const ExpectedParam kExpectedParams[] = {
    {13, PF_Param_GROUP_START, "Rodaveda", 0, 0},
    {1, PF_Param_POPUP, "Rodaveda Geometry", 64, 0},
    {2, PF_Param_POPUP, "Coord Mode", 98, 0},
    {3, PF_Param_POINT, "Rodaveda Center", 0, 0},
    {4, PF_Param_POINT, "Rodaveda Start", 0, 32},
    {5, PF_Param_POINT, "Rodaveda End", 0, 32},
    {6, PF_Param_ANGLE, "Rodaveda Rotation", 32, 0},
    {7, PF_Param_FLOAT_SLIDER, "Rodaveda Size", 32, 0},
    {9, PF_Param_FLOAT_SLIDER, "Rodaveda Offset", 32, 0},
    {32, PF_Param_FLOAT_SLIDER, "Rodaveda Speed", 32, 0},
    {10, PF_Param_FLOAT_SLIDER, "Form Aspect Ratio", 32, 0},
    {11, PF_Param_SLIDER, "Form Points", 32, 32},
    {8, PF_Param_FLOAT_SLIDER, "Form Divisions", 32, 0},
    {12, PF_Param_POPUP, "Form Direction", 32, 0},
    {23, PF_Param_POPUP, "Repeat Mode", 32, 0},
    {14, PF_Param_GROUP_END, "", 0, 0},
    {15, PF_Param_GROUP_START, "Color", 0, 0},
    {16, PF_Param_COLOR, "Start Color", 0, 0},
    {17, PF_Param_FLOAT_SLIDER, "Start Opacity", 32, 0},
    {18, PF_Param_COLOR, "End Color", 0, 0},
    {19, PF_Param_FLOAT_SLIDER, "End Opacity", 32, 0},
    {20, PF_Param_BUTTON, "Swap Colors", 64, 0},
    {21, PF_Param_POPUP, "Falloff", 32, 0},
    {22, PF_Param_POPUP, "Interpolation", 32, 0},
    {24, PF_Param_POPUP, "Blend Mode", 64, 0},
    {25, PF_Param_FLOAT_SLIDER, "Opacity", 32, 0},
    {26, PF_Param_GROUP_END, "", 0, 0},
    {27, PF_Param_GROUP_START, "Rendering", 32, 0},
    {28, PF_Param_CHECKBOX, "Dither (8-bit)", 96, 0},
    {29, PF_Param_SLIDER, "Dither Seed", 32, 32},
    {30, PF_Param_GROUP_END, "", 0, 0},
    {31, PF_Param_CHECKBOX, "Points Live", 2, 32},
};
// The loops below run over positions 1 to 32, so a row added or dropped without adapting them
// stops the build here.
static_assert(sizeof kExpectedParams / sizeof kExpectedParams[0] == 32);

TEST_F(LoadedModule, ParameterSetupRegistersThe32PositionsThenTheCustomUi) {
    embedded_host::HostSession session;
    embedded_host::InitSession(session, module);
    ASSERT_EQ(embedded_host::RunGlobalSetup(session), PF_Err_NONE);
    // Global setup may have logged calls of its own. Clearing them makes entry 0 the first call of
    // parameter setup, on which the indices below rely.
    session.log.calls.clear();

    ASSERT_EQ(embedded_host::RunParamsSetup(session), PF_Err_NONE);
    // The count includes the input layer at position 0, so 32 controls make 33.
    EXPECT_EQ(session.outData.num_params, 33);

    // A fatal check, because the loop and the line after it index the log: 32 additions and one
    // registration of the custom interface.
    ASSERT_EQ(session.log.calls.size(), 33u);
    for (int position = 1; position <= 32; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(session.log.calls[size_t(position - 1)].name, "add_param");
        // Position 1 is in log entry 0. Checking the argument of each call proves that the
        // parameters were added in order, not merely that there are enough of them.
        EXPECT_EQ(session.log.calls[size_t(position - 1)].arg, position);
    }
    // The registration has to be the last call, after all the parameters.
    EXPECT_EQ(session.log.calls[32].name, "register_ui");
    EXPECT_TRUE(session.uiRegistered);
    EXPECT_EQ(session.uiInfo.events, PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER);

    ASSERT_EQ(session.store.params.size(), 33u);
    for (size_t position = 1; position <= 32; ++position) {
        const ExpectedParam& want = kExpectedParams[position - 1];
        const PF_ParamDef& got = session.store.params[position].def;
        SCOPED_TRACE(want.name);
        // Store positions start at 1 for the controls while the table starts at 0, hence the
        // shifted index above. The trace shows the name, but two group ends have similar empty
        // names, so the position is printed here.
        EXPECT_EQ(session.store.params[position].id, want.id) << "position " << position;
        EXPECT_EQ(got.param_type, want.kind);
        EXPECT_STREQ(got.name, want.name);
        EXPECT_EQ(got.flags, want.flags);
        EXPECT_EQ(got.ui_flags, want.ui);
    }
    // Two values whose layout differs most between compilers: a double and a pointer to text.
    EXPECT_EQ(session.store.params[8].def.u.fs_d.value, 500.0);
    // The choices are one string separated by bars and the value counts from 1, so 3 selects
    // "Constant".
    EXPECT_STREQ(session.store.params[15].def.u.pd.u.namesptr, "Cycle|Mirror|Constant");
    EXPECT_EQ(session.store.params[15].def.u.pd.value, 3);
}

// Covers the normal case and a host that does not offer the text suite. Each part uses its own
// session, so the withheld suite cannot affect the first one.
TEST_F(LoadedModule, AboutShowsIdentityAndVersionAndWritesNothingWithoutTheAnsiSuite) {
    {
        embedded_host::HostSession session;
        embedded_host::InitSession(session, module);
        std::string text;
        ASSERT_EQ(embedded_host::RunAbout(session, text), PF_Err_NONE);
        const std::string firstLine = text.substr(0, text.find('\n'));
        // rfind with start 0 can match only at the beginning, so 0 means that the line starts with
        // the name.
        EXPECT_EQ(firstLine.rfind("Lumora Rodaveda", 0), 0u) << text;
        EXPECT_NE(firstLine.find("1.0.0"), std::string::npos) << text;
        EXPECT_NE(firstLine.find("Tessary"), std::string::npos) << text;
        EXPECT_NE(text.find('\n'), std::string::npos) << "a description line follows: " << text;
        EXPECT_EQ(session.suitesHeld, 0);
    }
    {
        embedded_host::HostSession session;
        embedded_host::InitSession(session, module);
        // Withheld after the session is initialised and before the command runs, so the module's
        // request for the suite is refused.
        session.withheldSuites.insert("PF ANSI Suite");
        std::string text;
        EXPECT_EQ(embedded_host::RunAbout(session, text), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(text, "");
        // The error path must also give back every suite it acquired, just like the successful
        // one.
        EXPECT_EQ(session.suitesHeld, 0);
    }
}

TEST_F(LoadedModule, RefusedImmediateAddComesBackAsTheCommandsResult) {
    // The refusal must come back through the C boundary as a code; under Windows an
    // exception escaping the .aex would end the host.
    embedded_host::HostSession session;
    embedded_host::InitSession(session, module);
    // Refuses the addition of position 2, so one parameter is already in place when the error
    // occurs.
    session.log.faults.push_back({"add_param", PF_Err_OUT_OF_MEMORY, /*param=*/2, /*occurrence=*/0});
    // A value that setup would not produce, which shows whether the module wrote the field.
    session.outData.num_params = -7;
    EXPECT_EQ(embedded_host::RunParamsSetup(session), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(session.outData.num_params, -7); // a refused immediate add leaves the count unset
    // One accepted and one refused addition: the module must stop at the refusal and not try the
    // remaining parameters.
    EXPECT_EQ(embedded_host::CountCalls(session, "add_param"), 2);
}

} // namespace
