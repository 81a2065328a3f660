// Host suites for one command: acquired on first use, all released when the command ends,
// on every path out of it.
#pragma once

#include <array>
#include <cstddef>

#include "hostapi/pf_suites.h"

namespace rodaveda {

// A failure raised inside a command as an integer host error code; the dispatcher returns it.
[[noreturn]] void RaiseHostError(PF_Err err);

class SuiteCache {
public:
    explicit SuiteCache(const PF_InData* in_data) : basic_(in_data ? in_data->pica_basicP : nullptr) {}
    ~SuiteCache();
    SuiteCache(const SuiteCache&) = delete;
    SuiteCache& operator=(const SuiteCache&) = delete;

    // The suite by name and version; raises PF_Err_BAD_CALLBACK_PARAM when the host has no basic
    // suite or does not provide this one.
    template <class Suite>
    const Suite& Get(const char* name, A_long version) {
        return *static_cast<const Suite*>(Acquire(name, version));
    }

private:
    const void* Acquire(const char* name, A_long version);

    struct Held {
        const char* name;
        A_long version;
        const void* suite;
    };
    SPBasicSuite* basic_;
    std::array<Held, 16> held_{};
    size_t count_ = 0;
};

// A suite acquired straight from the basic suite, for services whose absence only skips work:
// null when missing, released when the scope ends.
template <class Suite>
class OptionalSuite {
public:
    OptionalSuite(const PF_InData* in_data, const char* name, A_long version) : name_(name), version_(version) {
        basic_ = in_data ? in_data->pica_basicP : nullptr;
        const void* p = nullptr;
        if (basic_ && basic_->AcquireSuite(name, version, &p) == PF_Err_NONE && p)
            suite_ = static_cast<const Suite*>(p);
    }
    ~OptionalSuite() {
        if (suite_) basic_->ReleaseSuite(name_, version_);
    }
    OptionalSuite(const OptionalSuite&) = delete;
    OptionalSuite& operator=(const OptionalSuite&) = delete;

    const Suite* get() const { return suite_; }
    const Suite* operator->() const { return suite_; }
    explicit operator bool() const { return suite_ != nullptr; }

private:
    SPBasicSuite* basic_ = nullptr;
    const char* name_;
    A_long version_;
    const Suite* suite_ = nullptr;
};

} // namespace rodaveda
