// The effect's own allocation failing inside a render: the failure, which is no host error code,
// must reach the host as 512 (PF_Err_INTERNAL_STRUCT_DAMAGED) with everything checked in again
// and no pixel pass. This program replaces the global allocation functions so that one size of
// allocation can be made to fail; it is kept apart from the other tests for that reason.
#include <atomic>
#include <cstdlib>
#include <new>

#include "RenderFixture.h"
#include "params/RodavedaSettings.h"

namespace {
// Allocations of exactly this many bytes fail while it is non-zero.
std::atomic<std::size_t> gFailingSize{0};
std::atomic<int> gRefused{0};

void* Allocate(std::size_t size, std::size_t alignment) {
    if (size != 0 && size == gFailingSize.load()) {
        ++gRefused;
        return nullptr;
    }
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    return alignment > alignof(std::max_align_t) ? std::aligned_alloc(alignment, rounded ? rounded : alignment)
                                                 : std::malloc(size ? size : 1);
}
} // namespace

// These allocation functions hand out malloc's memory, so free is the matching release; the
// compiler cannot see that once the replaced operator new is inlined into a caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (void* p = Allocate(size, alignof(std::max_align_t))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = Allocate(size, static_cast<std::size_t>(align))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(align));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#pragma GCC diagnostic pop

namespace render_test {
namespace {

struct FailingAllocation {
    explicit FailingAllocation(std::size_t size) { gFailingSize = size; }
    ~FailingAllocation() { gFailingSize = 0; }
};

TEST_F(RenderFixture, EffectsOwnAllocationFailureIsReturnedAs512) {
    SetUpLayer(24, 16, PF_PixelFormat_ARGB32);
    SetBusyParams(s, 3);
    for (RenderPath path : {RenderPath::Smart, RenderPath::Classic}) {
        SCOPED_TRACE(path == RenderPath::Smart ? "smart" : "classic");
        RenderRequest request;
        request.path = path;
        World out;
        ClearCalls(s);
        gRefused = 0;
        PF_Err err;
        {
            FailingAllocation failing(sizeof(rodaveda::RodavedaSettings));
            err = RenderFrame(s, input, request, out);
        }
        EXPECT_EQ(err, PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_GE(gRefused.load(), 1);
        EXPECT_EQ(CountCalls(s, "iterate"), 0);
        EXPECT_EQ(s.paramsCheckedOut, 0);
        EXPECT_EQ(s.layersCheckedOut, 0);
        EXPECT_EQ(s.preRenderDataLive, 0);
        EXPECT_EQ(s.suitesHeld, 0);
        // Once memory is there again the same instance renders.
        EXPECT_EQ(RenderFrame(s, input, request, out), PF_Err_NONE);
        EXPECT_EQ(CountCalls(s, "iterate"), 1);
    }
}

} // namespace
} // namespace render_test
