// The suites the embedded host offers, by name and version. Each service family defines its
// own table; the broker only finds them.
#pragma once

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

} // namespace embedded_host
