// The overlay allocates nothing during a draw event. This program replaces the global operator
// new to count allocations, and plays the host itself with static suite tables that allocate
// nothing either, so that any allocation counted is the effect's.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/EffectMain.h"
#include "hostapi/pf_drawbot.h"
#include "params/ParamTable.h"

namespace {

// Gates the count: the operators below run for the whole program, GoogleTest included, but add to
// gAllocations only while this is true. Both variables are atomic because operator new may be
// entered from several threads at once.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

// Counts the request before trying it, so a failed allocation is counted too. A size of 0 becomes
// 1 because malloc(0) may return null, which would be reported here as out of memory although
// operator new owes a non-null pointer.
void* Allocate(std::size_t size) {
    if (gCounting.load()) ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms repeat the counting instead of calling Allocate, whose bad_alloc would end the
// program on leaving a noexcept function; they return null on failure.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (gCounting.load()) ++gAllocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (gCounting.load()) ++gAllocations;
    return std::malloc(size ? size : 1);
}
// Each operator new above takes its memory from malloc, so the matching deletes must be replaced
// as well and hand it to free. The sized forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// ---- a host made of static tables ----

struct Counts {
    // pathsLive and suitesHeld are balances, up on acquire and down on release, so 0 after an
    // event means that everything was given back. failStrokeAt numbers strokes from 1; 0 makes
    // none fail.
    int strokes = 0, vertices = 0, pathsLive = 0, suitesHeld = 0, failStrokeAt = 0;
} gHost;

// Only the addresses matter: they serve as distinct non-null handles, and no function here reads
// through them.
char gDrawing, gSupplier, gPath;

PF_Err GetDrawingReference(PF_ContextH, DRAWBOT_DrawRef* ref) {
    *ref = reinterpret_cast<DRAWBOT_DrawRef>(&gDrawing);
    return PF_Err_NONE;
}
PF_Err GetPreferredVertexSize(float* size) {
    *size = 5.0f;
    return PF_Err_NONE;
}
PF_Err StrokePath(const DRAWBOT_DrawRef, const DRAWBOT_PathRef, PF_Boolean) {
    // Incremented before the comparison: with failStrokeAt 2 the first stroke succeeds, the second
    // fails and the third succeeds again.
    return ++gHost.strokes == gHost.failStrokeAt ? PF_Err_OUT_OF_MEMORY : PF_Err_NONE;
}
PF_Err FillVertex(const DRAWBOT_DrawRef, const A_FloatPoint*, PF_Boolean) {
    ++gHost.vertices;
    return PF_Err_NONE;
}
SPErr GetSupplier(DRAWBOT_DrawRef, DRAWBOT_SupplierRef* supplier) {
    *supplier = reinterpret_cast<DRAWBOT_SupplierRef>(&gSupplier);
    return PF_Err_NONE;
}
SPErr NewPath(DRAWBOT_SupplierRef, DRAWBOT_PathRef* path) {
    // Every path gets the same handle, so paths are told apart by number only, not by identity.
    ++gHost.pathsLive;
    *path = reinterpret_cast<DRAWBOT_PathRef>(&gPath);
    return PF_Err_NONE;
}
SPErr ReleaseObject(DRAWBOT_ObjectRef) {
    --gHost.pathsLive;
    return PF_Err_NONE;
}
SPErr AddPoint(DRAWBOT_PathRef, float, float) { return PF_Err_NONE; }
SPErr ClosePath(DRAWBOT_PathRef) { return PF_Err_NONE; }
// Fills the slots this host does not implement. The tables below are initialised by position, so
// dropping or adding an entry would move each later function into the wrong slot.
void Unused() {}

const PF_EffectCustomUISuite1 kCustomUI = {GetDrawingReference};
const PF_EffectCustomUIOverlayThemeSuite1 kTheme = {Unused, Unused,     Unused, GetPreferredVertexSize,
                                                    Unused, StrokePath, Unused, FillVertex};
const DRAWBOT_DrawbotSuite1 kDraw = {GetSupplier};
const DRAWBOT_SupplierSuite1 kSupplier = {Unused, Unused, Unused, Unused, Unused, Unused, NewPath,
                                          Unused, Unused, Unused, Unused, Unused, ReleaseObject};
const DRAWBOT_PathSuite1 kPathSuite = {AddPoint, AddPoint, Unused, Unused, Unused, ClosePath};

SPErr AcquireSuite(const char* name, A_long, const void** suite) {
    const struct {
        const char* name;
        const void* table;
    } suites[] = {{kPFEffectCustomUISuite, &kCustomUI},
                  {kPFEffectCustomUIOverlayThemeSuite, &kTheme},
                  {kDRAWBOT_DrawSuite, &kDraw},
                  {kDRAWBOT_SupplierSuite, &kSupplier},
                  {kDRAWBOT_PathSuite, &kPathSuite}};
    // An unknown name leaves *suite untouched and raises no count, so no release is owed for it.
    // The version asked for is ignored.
    for (const auto& s : suites)
        if (std::strcmp(s.name, name) == 0) {
            *suite = s.table;
            ++gHost.suitesHeld;
            return PF_Err_NONE;
        }
    return PF_Err_BAD_CALLBACK_PARAM;
}
SPErr ReleaseSuite(const char*, A_long) {
    --gHost.suitesHeld;
    return PF_Err_NONE;
}
SPBasicSuite gBasic = {AcquireSuite, ReleaseSuite, nullptr, nullptr, nullptr, nullptr, nullptr};

// A panel at zoom 2, the composition shifted by 10 px.
PF_Err LayerToComp(void*, PF_ContextH, A_long, A_long, PF_FixedPoint* pt) {
    // Coordinates are 16.16 fixed point, so 10 << 16 is 10 px. The centre (100, 50) put through
    // this and then SourceToFrame becomes (110, 50), then (55, 25).
    pt->x += 10 << 16;
    return PF_Err_NONE;
}
PF_Err SourceToFrame(void*, PF_ContextH, PF_FixedPoint* pt) {
    pt->x /= 2;
    pt->y /= 2;
    return PF_Err_NONE;
}

struct Case {
    int geometry, points;
    double value; // Size, Offset and Divisions
    PF_WindowType window;
    int failStrokeAt;
};

TEST(OverlayAllocation, ADrawEventAllocatesNothing) {
    // The extremes look for buffers that grow with the input: 500 points, and a Divisions value of
    // 1e308, far beyond any integer count. The two cases with a last number of 2 and 4 fail that
    // stroke, to see that paths and suites are still released midway through a drawing.
    const Case cases[] = {
        {1, 5, 60, PF_Window_LAYER, 0},   {1, 5, 60, PF_Window_COMP, 0},   {2, 5, 60, PF_Window_COMP, 0},
        {3, 5, 60, PF_Window_LAYER, 0},   {4, 5, 60, PF_Window_COMP, 0},   {4, 2, 60, PF_Window_LAYER, 0},
        {4, 500, 60, PF_Window_LAYER, 0}, {5, 5, 1, PF_Window_COMP, 0},    {5, 5, 3.5, PF_Window_LAYER, 0},
        {2, 5, 0.3, PF_Window_LAYER, 2},  {5, 5, 1e308, PF_Window_COMP, 0}, {1, 5, 60, PF_Window_LAYER, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "geometry " << c.geometry << " value " << c.value << " window "
                                          << c.window);
        // Zeroed afresh for each case and kept on the stack. Parameters not set below, the start
        // and end points among them, stay 0; placement 1 works from centre, rotation and size.
        PF_ParamDef defs[rodaveda::PARAM_COUNT] = {};
        PF_ParamDef* params[rodaveda::PARAM_COUNT];
        for (int i = 0; i < rodaveda::PARAM_COUNT; ++i) params[i] = &defs[i];
        defs[rodaveda::PARAM_GEOMETRY].u.pd.value = c.geometry;
        defs[rodaveda::PARAM_COORD_MODE].u.pd.value = 1;
        defs[rodaveda::PARAM_CENTER].u.td.x_value = 100 << 16;
        defs[rodaveda::PARAM_CENTER].u.td.y_value = 50 << 16;
        defs[rodaveda::PARAM_ROTATION].u.ad.value = 30 << 16;
        defs[rodaveda::PARAM_SIZE].u.fs_d.value = c.value;
        defs[rodaveda::PARAM_OFFSET].u.fs_d.value = c.value / 100;
        defs[rodaveda::PARAM_ASPECT].u.fs_d.value = 60;
        defs[rodaveda::PARAM_POINTS].u.sd.value = c.points;
        defs[rodaveda::PARAM_DIVISIONS].u.fs_d.value = c.value;
        defs[rodaveda::PARAM_DIRECTION].u.pd.value = 1;

        PF_InData in{};
        in.pica_basicP = &gBasic;
        in.width = 200;
        in.height = 100;
        in.time_scale = 30;
        in.current_time = 15;
        PF_OutData out{};
        PF_Context context{};
        context.w_type = c.window;
        PF_ContextPtr contextPtr = &context;
        PF_EventExtra event{};
        event.contextH = &contextPtr;
        event.e_type = PF_Event_DRAW;
        event.cbs.layer_to_comp = LayerToComp;
        event.cbs.source_to_frame = SourceToFrame;
        gHost = Counts{};
        // Must follow the reset of gHost, which would clear it.
        gHost.failStrokeAt = c.failStrokeAt;

        gAllocations = 0;
        // Only the effect's call lies between the two switches: the trace message above and the
        // expectations below may allocate on GoogleTest's behalf.
        gCounting = true;
        const PF_Err err = EffectMain(PF_Cmd_EVENT, &in, &out, params, nullptr, &event);
        gCounting = false;

        // Holds for the cases with a failing stroke too: the host's drawing error is not passed on
        // as the event's result.
        EXPECT_EQ(err, PF_Err_NONE);
        EXPECT_EQ(event.evt_out_flags, PF_EO_HANDLED_EVENT);
        // Without this, an effect that returned early would pass the allocation check for doing
        // nothing.
        EXPECT_GT(gHost.strokes, 0); // it did draw
        EXPECT_EQ(gHost.pathsLive, 0);
        EXPECT_EQ(gHost.suitesHeld, 0);
        EXPECT_EQ(gAllocations.load(), 0);
    }
}

// The count is real: an allocation while counting is seen.
TEST(OverlayAllocation, TheCounterSeesAnAllocation) {
    // If the replaced operators were not the ones in use, the count would stay 0 and the test
    // above would pass whatever the effect did; here one new must give exactly 1.
    gAllocations = 0;
    gCounting = true;
    int* p = new int(7);
    asm volatile("" : : "r"(p) : "memory"); // keep the allocation from being optimised away
    gCounting = false;
    delete p;
    EXPECT_EQ(gAllocations.load(), 1);
}

} // namespace
