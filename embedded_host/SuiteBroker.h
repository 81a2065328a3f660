// The suites the embedded host offers, by name and version. Each service family defines its
// own table; the broker only finds them.
#pragma once

#include "hostapi/aegp_suites.h"
#include "hostapi/pf_suites.h"

namespace embedded_host {

struct SuiteEntry {
    const char* name;
    A_long version;
    const void* table;
};

// The suite tables of every service family, in one list.
const SuiteEntry* FindSuiteEntry(const char* name, A_long version);

extern const PF_ANSICallbacksSuite1 kAnsiSuite;
extern const PF_ParamUtilsSuite3 kParamUtilsSuite;
extern const AEGP_PFInterfaceSuite1 kPFInterfaceSuite;
extern const AEGP_StreamSuite11 kStreamSuite;
extern const AEGP_DynamicStreamSuite5 kDynamicStreamSuite;
extern const AEGP_KeyframeSuite5 kKeyframeSuite;
extern const AEGP_EffectSuite5 kEffectSuite;

} // namespace embedded_host
