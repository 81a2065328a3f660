// Parameter values from fuzz input, as a damaged project could hold them.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>

#include "embedded_host/Session.h"

namespace fuzz {

inline double DoubleFromBits(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Overwrites the value of `p` with a raw bit pattern of its kind; the host's own fields (names,
// choices, ranges) stay as registered, as a project file holds only values.
inline void SetValueFromBits(FuzzedDataProvider& in, PF_ParamDef& p) {
    switch (p.param_type) {
    case PF_Param_POPUP: p.u.pd.value = in.ConsumeIntegral<int32_t>(); break;
    case PF_Param_SLIDER: p.u.sd.value = in.ConsumeIntegral<int32_t>(); break;
    case PF_Param_FLOAT_SLIDER: p.u.fs_d.value = DoubleFromBits(in.ConsumeIntegral<uint64_t>()); break;
    case PF_Param_ANGLE: p.u.ad.value = in.ConsumeIntegral<int32_t>(); break;
    case PF_Param_CHECKBOX: p.u.bd.value = in.ConsumeIntegral<int32_t>(); break;
    case PF_Param_COLOR: {
        const uint32_t c = in.ConsumeIntegral<uint32_t>();
        p.u.cd.value = {static_cast<A_u_char>(c), static_cast<A_u_char>(c >> 8), static_cast<A_u_char>(c >> 16),
                        static_cast<A_u_char>(c >> 24)};
        break;
    }
    case PF_Param_POINT:
        p.u.td.x_value = in.ConsumeIntegral<int32_t>();
        p.u.td.y_value = in.ConsumeIntegral<int32_t>();
        break;
    default: break;
    }
}

// Some parameters' stored values, chosen by the input.
inline void SetParamValues(FuzzedDataProvider& in, embedded_host::HostSession& s) {
    for (size_t i = 1; i < s.store.params.size(); ++i)
        if (in.ConsumeBool()) SetValueFromBits(in, s.store.params[i].def);
}

} // namespace fuzz
