// The world suite and the three per-pixel iteration suites. Rows are shared among worker
// threads; the callback runs once for every pixel of the destination.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "embedded_host/PixelSuites.h"
#include "embedded_host/Session.h"
#include "embedded_host/Worlds.h"

namespace embedded_host {
namespace {

PF_Err NewWorld(PF_ProgPtr, A_long, A_long, PF_Boolean, PF_PixelFormat, PF_EffectWorld*) {
    return PF_Err_BAD_CALLBACK_PARAM; // the effect never asks for worlds of its own
}

PF_Err DisposeWorld(PF_ProgPtr, PF_EffectWorld*) { return PF_Err_BAD_CALLBACK_PARAM; }

PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
    HostSession* s = CurrentSession();
    if (s) {
        if (PF_Err err = Guarded([&]() -> PF_Err { return RecordCall(*s, "PF_GetPixelFormat"); })) return err;
    }
    if (!world || !format) return PF_Err_BAD_CALLBACK_PARAM;
    *format = FormatOf(*world);
    return PF_Err_NONE;
}

// One row of an iteration: the effect's function for each pixel from left to right, each handed
// a copy of its source pixel (transparent beyond the source's row). A function of its own, so
// that what every call needs stays in registers from one call to the next: the host's own
// share of a frame stays what the calls themselves cost.
template <class Pixel, class Func>
[[gnu::noinline]] PF_Err IterateRow(Func pix_fn, void* refcon, A_long y, A_long left, A_long right, const Pixel* in,
                                    A_long srcWidth, Pixel* out) {
    const A_long copied = std::clamp(srcWidth, left, right);
    A_long x = left;
    for (; x < copied; ++x) {
        Pixel here = in[x];
        if (PF_Err err = pix_fn(refcon, x, y, &here, out + x)) return err;
    }
    for (; x < right; ++x) {
        Pixel here{};
        if (PF_Err err = pix_fn(refcon, x, y, &here, out + x)) return err;
    }
    return PF_Err_NONE;
}

template <class Pixel, class Func>
PF_Err Iterate(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
               const PF_Rect* area, void* refcon, Func pix_fn, PF_EffectWorld* dst) {
    if (!in_data || !dst || !pix_fn) return PF_Err_BAD_CALLBACK_PARAM;
    HostSession& s = *reinterpret_cast<HostSession*>(in_data->effect_ref);
    if (PF_Err err = RecordCall(s, "iterate", dst->height)) return err;

    PF_Rect r = {0, 0, dst->width, dst->height};
    if (area) r = {std::max(area->left, 0), std::max(area->top, 0), std::min(area->right, dst->width),
                   std::min(area->bottom, dst->height)};
    const A_long rows = std::max<A_long>(r.bottom - r.top, 0);
    if (rows == 0 || r.right <= r.left) return PF_Err_NONE;

    // What the workers share, on a cache line of its own. Everything else a worker reads per
    // pixel is its own copy: a per-pixel read of a line that another thread writes (the calling
    // thread's stack, say) would halve the speed of every thread.
    struct alignas(64) Shared {
        std::atomic<A_long> nextRow{0};
        std::atomic<A_long> rowsDone{0};
        std::atomic<PF_Err> result{PF_Err_NONE};
    } shared;

    auto work = [&shared, &s, r, rows, src, dst, refcon, pix_fn, progress_base, progress_final] {
        for (;;) {
            if (shared.result.load(std::memory_order_relaxed) != PF_Err_NONE) return;
            const A_long i = shared.nextRow.fetch_add(1);
            if (i >= rows) return;
            if (s.abortAfterRows >= 0 && i >= s.abortAfterRows) { // the host's abort check between rows
                PF_Err none = PF_Err_NONE;
                shared.result.compare_exchange_strong(none, s.abortError);
                return;
            }
            if (s.abortCheck && s.abortCheck()) {
                PF_Err none = PF_Err_NONE;
                shared.result.compare_exchange_strong(none, PF_Interrupt_CANCEL);
                return;
            }
            const A_long y = r.top + i;
            auto* out = reinterpret_cast<Pixel*>(static_cast<char*>(dst->data) + static_cast<ptrdiff_t>(y) * dst->rowbytes);
            const bool haveSrcRow = src && src->data && y < src->height;
            auto* in = haveSrcRow ? reinterpret_cast<Pixel*>(static_cast<char*>(src->data) +
                                                            static_cast<ptrdiff_t>(y) * src->rowbytes)
                                  : nullptr;
            const A_long srcWidth = haveSrcRow ? src->width : 0;
            if (PF_Err err = IterateRow<Pixel>(pix_fn, refcon, y, r.left, r.right, in, srcWidth, out)) {
                PF_Err none = PF_Err_NONE;
                shared.result.compare_exchange_strong(none, err);
                return;
            }
            const A_long done = shared.rowsDone.fetch_add(1) + 1;
            const A_long progress =
                progress_base + static_cast<A_long>(static_cast<int64_t>(done) * (progress_final - progress_base) / rows);
            A_long shown = s.lastProgress.load();
            while (progress > shown && !s.lastProgress.compare_exchange_weak(shown, progress)) {
            }
            s.progressReports.fetch_add(1);
        }
    };

    int threads = s.threads > 0 ? s.threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, static_cast<int>(std::max<A_long>(rows, 1)));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return shared.result.load();
}

PF_Err Iterate8(PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                PF_IteratePixel8Func fn, PF_EffectWorld* dst) {
    return Guarded([&]() -> PF_Err { return Iterate<PF_Pixel8>(in_data, base, final, src, area, refcon, fn, dst); });
}
PF_Err Iterate16(PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src, const PF_Rect* area,
                 void* refcon, PF_IteratePixel16Func fn, PF_EffectWorld* dst) {
    return Guarded([&]() -> PF_Err { return Iterate<PF_Pixel16>(in_data, base, final, src, area, refcon, fn, dst); });
}
PF_Err IterateFloat(PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src, const PF_Rect* area,
                    void* refcon, PF_IteratePixelFloatFunc fn, PF_EffectWorld* dst) {
    return Guarded([&]() -> PF_Err { return Iterate<PF_PixelFloat>(in_data, base, final, src, area, refcon, fn, dst); });
}

} // namespace

const PF_WorldSuite2 kWorldSuite = {NewWorld, DisposeWorld, GetPixelFormat};
const PF_Iterate8Suite2 kIterate8Suite = {Iterate8};
const PF_iterate16Suite2 kIterate16Suite = {Iterate16};
const PF_iterateFloatSuite1 kIterateFloatSuite = {IterateFloat};

} // namespace embedded_host
