// The basic suite: acquisition and release of suites by name and version, with withheld
// suites for fault injection and a balance of what the effect holds.
#include "embedded_host/SuiteBroker.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "embedded_host/PixelSuites.h"
#include "embedded_host/Session.h"

namespace embedded_host {
namespace {

// The table is handed out as an untyped pointer, so name, version and table in an entry must
// belong together: the compiler cannot notice a mismatch. The array's size follows from the
// entries.
const std::array kSuites = {
    SuiteEntry{kPFANSISuite, kPFANSISuiteVersion1, &kAnsiSuite},
    SuiteEntry{kPFWorldSuite, kPFWorldSuiteVersion2, &kWorldSuite},
    SuiteEntry{kPFIterate8Suite, kPFIterate8SuiteVersion2, &kIterate8Suite},
    SuiteEntry{kPFIterate16Suite, kPFIterate16SuiteVersion2, &kIterate16Suite},
    SuiteEntry{kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1, &kIterateFloatSuite},
    SuiteEntry{kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &kParamUtilsSuite},
    SuiteEntry{kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &kPFInterfaceSuite},
    SuiteEntry{kAEGPStreamSuite, kAEGPStreamSuiteVersion11, &kStreamSuite},
    SuiteEntry{kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion5, &kDynamicStreamSuite},
    SuiteEntry{kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion5, &kKeyframeSuite},
    SuiteEntry{kAEGPEffectSuite, kAEGPEffectSuiteVersion5, &kEffectSuite},
};

// Builds the "name/version" form used in withheldSuites, such as "Some Suite/2".
std::string SuiteKey(const char* name, A_long version) { return std::string(name) + "/" + std::to_string(version); }

SPErr AcquireSuite(const char* name, A_long version, const void** suite) {
    return Guarded([&]() -> PF_Err {
        HostSession* s = CurrentSession();
        if (!name || !suite) return PF_Err_BAD_CALLBACK_PARAM;
        *suite = nullptr;
        // Outside a command there is no session: the suite is still served, but nothing is
        // recorded, withheld or counted.
        if (s) {
            if (PF_Err err = RecordCall(*s, std::string("AcquireSuite:") + name, version)) return err;
            // A bare name withholds every version of the suite, a key only that one.
            if (s->withheldSuites.count(name) || s->withheldSuites.count(SuiteKey(name, version)))
                return PF_Err_BAD_CALLBACK_PARAM;
        }
        const SuiteEntry* entry = FindSuiteEntry(name, version);
        if (!entry) return PF_Err_BAD_CALLBACK_PARAM;
        *suite = entry->table;
        // Counted only on success, so a refused suite needs no release.
        if (s) ++s->suitesHeld;
        return static_cast<SPErr>(PF_Err_NONE);
    });
}

SPErr ReleaseSuite(const char* name, A_long version) {
    return Guarded([&]() -> PF_Err {
        HostSession* s = CurrentSession();
        if (!name || !FindSuiteEntry(name, version)) return PF_Err_BAD_CALLBACK_PARAM;
        if (s) {
            // The returned error is ignored, so an injected one does not stop the release. A
            // raised fault does leave here, before the balance changes.
            RecordCall(*s, std::string("ReleaseSuite:") + name, version);
            --s->suitesHeld;
        }
        return static_cast<SPErr>(PF_Err_NONE);
    });
}

// Null equals nothing, not even another null.
A_Boolean IsEqual(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

SPErr AllocateBlock(size_t size, void** block) {
    *block = std::malloc(size);
    return *block ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
}

// Takes blocks from AllocateBlock or ReallocateBlock; null is accepted and does nothing.
SPErr FreeBlock(void* block) {
    std::free(block);
    return PF_Err_NONE;
}

SPErr ReallocateBlock(void* block, size_t size, void** out) {
    void* grown = std::realloc(block, size);
    // When the block cannot grow, realloc leaves the old one valid, so the effect still owns it,
    // and *out is not written.
    if (!grown) return PF_Err_OUT_OF_MEMORY;
    *out = grown;
    return PF_Err_NONE;
}

// Fills the table's last slot, so that calling it gives an error.
SPErr Undefined() { return PF_Err_BAD_CALLBACK_PARAM; }

} // namespace

// Versions must match exactly; there is no fallback to a neighbouring one. The name must not be
// null, which both callers here check. The entry lives in a static array, so its address stays
// valid.
const SuiteEntry* FindSuiteEntry(const char* name, A_long version) {
    for (const SuiteEntry& e : kSuites)
        if (e.version == version && std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

// Its functions get no session argument, which is why they ask CurrentSession.
SPBasicSuite kBasicSuite = {AcquireSuite, ReleaseSuite, IsEqual, AllocateBlock, FreeBlock, ReallocateBlock, Undefined};

} // namespace embedded_host
