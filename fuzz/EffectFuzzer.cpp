// The effect driven through EffectMain by the embedded host with whatever a damaged project or
// an unusual host could hand it: parameter values of every kind as any bit pattern, any time,
// time scale and step, downsample factors, output origin, layer size, requested area, tiles,
// source pixels as any bit pattern at every depth, and both render paths.
//
// Beyond the sanitizers' findings, a render must succeed (at a time scale of zero it may be
// refused), leave nothing checked out, and keep 16-bit channels within the host's 0..32768 when
// the source does; and a whole frame is the same, byte for byte, however the host renders it:
// in tiles or at once, through the classic or the smart path, on one thread or two, on the
// processor's widest lanes or the baseline's.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "embedded_host/Render.h"
#include "engine/PixelAdapters.h"
#include "embedded_host/Session.h"
#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzedParams.h"

using namespace embedded_host;
using fuzz::Fail;
using fuzz::ExpectNothingHeld;

namespace {

// Small frames keep each run quick; every size from one pixel up is reachable.
constexpr int32_t kMaxLayerExtent = 40;
constexpr int64_t kMaxRenderPixels = 64 * 64;
constexpr int64_t kMaxTiles = 16;

bool SixteenBitWithinRange(const World& w) {
    for (int32_t y = 0; y < w.def.height; ++y)
        for (int32_t x = 0; x < w.def.width; ++x) {
            const PF_Pixel16& p = PixelAt<PF_Pixel16>(w, x, y);
            if (p.alpha > 32768 || p.red > 32768 || p.green > 32768 || p.blue > 32768) return false;
        }
    return true;
}

// One effect instance for the whole run, as a host keeps one for a layer; each input starts from
// the values registered at parameter setup.
HostSession& Instance(ParamStore& registered) {
    static HostSession s;
    static ParamStore params;
    if (params.params.empty()) {
        InitSession(s, LinkedEffect());
        if (PF_Err err = RunGlobalSetup(s)) Fail("global setup failed", err);
        if (PF_Err err = RunParamsSetup(s)) Fail("parameter setup failed", err);
        params = s.store;
    }
    registered = params;
    return s;
}

// The pixels of two frames of one format, byte for byte (row padding aside).
bool SamePixels(const World& a, const World& b) {
    if (a.format != b.format || a.def.width != b.def.width || a.def.height != b.def.height) return false;
    const size_t rowBytes = static_cast<size_t>(a.def.width) * static_cast<size_t>(PixelBytes(a.format));
    for (int32_t y = 0; y < a.def.height; ++y)
        if (std::memcmp(a.storage.data() + static_cast<size_t>(y) * static_cast<size_t>(a.def.rowbytes),
                        b.storage.data() + static_cast<size_t>(y) * static_cast<size_t>(b.def.rowbytes), rowBytes) != 0)
            return false;
    return true;
}

// The same, except that any two float NaNs count as equal: which operand's NaN an operation
// passes on is the compiler's choice, and the lanes' code is not the one-pixel code.
bool SamePixelsAnyNaN(const World& a, const World& b) {
    if (a.format != PF_PixelFormat_ARGB128) return SamePixels(a, b);
    if (a.format != b.format || a.def.width != b.def.width || a.def.height != b.def.height) return false;
    for (int32_t y = 0; y < a.def.height; ++y) {
        for (int32_t x = 0; x < a.def.width; ++x) {
            float pa[4], pb[4];
            std::memcpy(pa, &PixelAt<PF_PixelFloat>(a, x, y), sizeof pa);
            std::memcpy(pb, &PixelAt<PF_PixelFloat>(b, x, y), sizeof pb);
            for (int c = 0; c < 4; ++c)
                if (!(std::isnan(pa[c]) && std::isnan(pb[c])) && std::memcmp(&pa[c], &pb[c], sizeof(float)) != 0)
                    return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    ParamStore registered;
    HostSession& s = Instance(registered);
    s.store = registered;
    // The session's own time, whatever time the previous input's render was at.
    s.inData.current_time = 0;
    s.inData.time_step = s.inData.local_time_step = 1;
    s.inData.time_scale = 30;
    ClearCalls(s);
    s.log.counts.clear();
    s.layerWidth = in.ConsumeIntegralInRange<int32_t>(1, kMaxLayerExtent);
    s.layerHeight = in.ConsumeIntegralInRange<int32_t>(1, kMaxLayerExtent);
    fuzz::SetParamValues(in, s);

    RenderRequest request;
    request.path = in.ConsumeBool() ? RenderPath::Classic : RenderPath::Smart;
    request.currentTime = in.ConsumeIntegral<int32_t>();
    request.timeScale = in.ConsumeIntegral<uint32_t>();
    request.timeStep = in.ConsumeIntegral<int32_t>();
    request.downsampleX = {in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<uint32_t>()};
    request.downsampleY = {in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<uint32_t>()};
    request.outputOriginX = in.ConsumeIntegral<int32_t>();
    request.outputOriginY = in.ConsumeIntegral<int32_t>();
    request.area = {in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
                    in.ConsumeIntegral<int32_t>()};
    request.threads = in.ConsumeIntegralInRange<int>(1, 2);
    const bool tiled = in.ConsumeBool();
    const int32_t tileWidth = in.ConsumeIntegralInRange<int32_t>(1, 64);
    const int32_t tileHeight = in.ConsumeIntegralInRange<int32_t>(1, 64);
    const PF_PixelFormat format = in.PickValueInArray({PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64,
                                                       PF_PixelFormat_ARGB128});

    int32_t width = 0, height = 0;
    RenderSize(s, request, width, height);
    if (int64_t{width} * height > kMaxRenderPixels) return 0;
    if (tiled && int64_t{(width + tileWidth - 1) / tileWidth} * ((height + tileHeight - 1) / tileHeight) > kMaxTiles)
        return 0;

    // The source: the rest of the input, repeated over the layer's pixel bytes.
    World input;
    MakeWorld(input, s.layerWidth, s.layerHeight, format);
    const std::vector<uint8_t> pixels = in.ConsumeRemainingBytes<uint8_t>();
    bool sourceInRange = true;
    if (!pixels.empty()) {
        const size_t rowBytes = static_cast<size_t>(s.layerWidth) * static_cast<size_t>(PixelBytes(format));
        size_t k = 0;
        for (int32_t y = 0; y < s.layerHeight; ++y) {
            uint8_t* row = input.storage.data() + static_cast<size_t>(y) * static_cast<size_t>(input.def.rowbytes);
            for (size_t b = 0; b < rowBytes; ++b) row[b] = pixels[k++ % pixels.size()];
        }
        if (format == PF_PixelFormat_ARGB64) sourceInRange = SixteenBitWithinRange(input);
    }

    if (PF_Err err = RunQueryDynamicFlags(s)) Fail("dynamic flags query failed", err);
    ExpectNothingHeld(s);

    World output;
    const PF_Err err = tiled ? RenderTiled(s, input, request, tileWidth, tileHeight, output)
                             : RenderFrame(s, input, request, output);
    ExpectNothingHeld(s);
    // A parameter cannot be looked up at a time without a time scale: the host refuses the
    // checkout, and the effect must hand that refusal back having released everything.
    if (request.timeScale == 0 && err == PF_Err_INVALID_INDEX) return 0;
    if (err != PF_Err_NONE) Fail("render failed", err);
    if (format == PF_PixelFormat_ARGB64 && sourceInRange && !SixteenBitWithinRange(output))
        Fail("16-bit channel beyond 32768", 0);

    // The same render on the baseline lanes: every lane repeats the one-pixel arithmetic, so the
    // bytes are the widest lanes' (where the processor has none wider, both are the baseline).
    rodaveda::LimitSampleLanes(rodaveda::SampleLanes::Baseline);
    World baseline;
    const PF_Err baselineErr = tiled ? RenderTiled(s, input, request, tileWidth, tileHeight, baseline)
                                     : RenderFrame(s, input, request, baseline);
    rodaveda::LimitSampleLanes(rodaveda::SampleLanes::Widest);
    ExpectNothingHeld(s);
    if (baselineErr != PF_Err_NONE) Fail("the baseline lanes failed where the widest succeeded", baselineErr);
    if (!SamePixelsAnyNaN(output, baseline)) Fail("the baseline lanes differ from the widest", 0);

    // A whole frame: the same through the smart path at once on one thread. (The smart path
    // given an area renders a part; tiles always make the whole frame.)
    const bool areaAsked = request.area.right > request.area.left && request.area.bottom > request.area.top;
    const bool smartAtOnce = !tiled && request.path == RenderPath::Smart;
    if (smartAtOnce && (areaAsked || request.threads == 1)) return 0;
    if (request.timeScale == 0) return 0; // the smart path may refuse what the classic path renders
    RenderRequest plain = request;
    plain.path = RenderPath::Smart;
    plain.threads = 1;
    plain.area = {0, 0, 0, 0};
    World reference;
    const PF_Err referenceErr = RenderFrame(s, input, plain, reference);
    ExpectNothingHeld(s);
    if (referenceErr != PF_Err_NONE) Fail("the plain render failed where another way succeeded", referenceErr);
    if (!SamePixels(output, reference)) {
        Fail(tiled ? "tiles differ from the whole frame"
             : request.path == RenderPath::Classic ? "the classic path differs from the smart path"
                                                   : "two threads differ from one",
             0);
    }
    return 0;
}
