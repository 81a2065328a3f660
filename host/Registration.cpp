/*
 * Tells the host what the effect is, using the constants from Identity.h. The about text's format
 * is joined at compile time and filled in by the host's sprintf, global setup reports version and
 * flags, and the exported function passes names and API version to the registration callback.
 */
#include <algorithm>
#include <array>
#include <cstddef>

#include "host/EffectMain.h"
#include "host/Identity.h"
#include "suites/SuiteAccess.h"

namespace rodaveda {
namespace {

template <size_t... N>
constexpr auto Concat(const char (&... parts)[N]) {
    // Each N counts a terminator, so all are dropped and one is added back: "ab" and "c" give 3 +
    // 2 - 2 + 1 = 4. The zero fill supplies that last terminator.
    std::array<char, (N + ...) - sizeof...(N) + 1> out{};
    size_t at = 0;
    ((std::copy_n(parts, N - 1, out.begin() + static_cast<std::ptrdiff_t>(at)), at += N - 1), ...);
    return out;
}

// Filled by sprintf with the version's three numbers.
constexpr auto kAboutFormat =
    Concat(kDisplayName, " v%d.%d.%d - ", kCategory, "\n",
           "Generates a shaped two-colour gradient and composites it with the layer.");
// This measures the format, not the result. Each %d takes two characters, so the bound holds while
// version numbers have at most two digits.
static_assert(kAboutFormat.size() <= PF_MAX_RETURN_MSG, "the about text must fit the host's message buffer");

} // namespace

PF_Err About(PF_InData* in_data, PF_OutData* out_data) {
    SuiteCache suites(in_data);
    const auto& ansi = suites.Get<PF_ANSICallbacksSuite1>(kPFANSISuite, kPFANSISuiteVersion1);
    ansi.sprintf(out_data->return_msg, kAboutFormat.data(), kVersionMajor, kVersionMinor, kVersionBug);
    return PF_Err_NONE;
}

PF_Err GlobalSetup(PF_OutData* out_data) {
    out_data->my_version = kEffectVersion;
    out_data->out_flags = static_cast<PF_OutFlags>(kGlobalOutFlags);
    out_data->out_flags2 = static_cast<PF_OutFlags2>(kGlobalOutFlags2);
    return PF_Err_NONE;
}

} // namespace rodaveda

extern "C" PF_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr, PF_PluginDataCB2 inPluginDataCallBackPtr,
                                           SPBasicSuite* /*inSPBasicSuitePtr*/, const char* /*inHostName*/,
                                           const char* /*inHostVersion*/) {
    using namespace rodaveda;
    const auto text = [](const char* s) { return reinterpret_cast<const A_u_char*>(s); };
    // The callback's result goes straight back to the host.
    return inPluginDataCallBackPtr(inPtr, text(kDisplayName), text(kMatchName), text(kCategory),
                                   text(kEntryPointName), static_cast<A_long>(kPluginKindEffect), kApiVersionMajor,
                                   kApiVersionMinor, kReservedInfo, text(kSupportUrl));
}
