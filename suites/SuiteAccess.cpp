/*
 * Fetches host suites on demand into a fixed table that answers repeat requests for the same name
 * and version, and releases them newest first on destruction.
 */
#include "suites/SuiteAccess.h"

#include <cstring>

namespace rodaveda {

void RaiseHostError(PF_Err err) { throw err; }

SuiteCache::~SuiteCache() {
    while (count_ > 0) {
        const Held& h = held_[--count_];
        basic_->ReleaseSuite(h.name, h.version);
    }
}

const void* SuiteCache::Acquire(const char* name, A_long version) {
    for (size_t i = 0; i < count_; ++i)
        if (held_[i].version == version && std::strcmp(held_[i].name, name) == 0) return held_[i].suite;
    if (!basic_ || count_ == held_.size()) RaiseHostError(PF_Err_BAD_CALLBACK_PARAM);
    const void* suite = nullptr;
    if (basic_->AcquireSuite(name, version, &suite) != PF_Err_NONE) RaiseHostError(PF_Err_BAD_CALLBACK_PARAM);
    if (!suite) { // acquired, but nothing to call
        // Not in the table yet, so the destructor would never release it.
        basic_->ReleaseSuite(name, version);
        RaiseHostError(PF_Err_BAD_CALLBACK_PARAM);
    }
    // Only the name's pointer is stored, so the string must outlive the cache.
    held_[count_++] = {name, version, suite};
    return suite;
}

} // namespace rodaveda
