// The C library services: in_data->utils->ansi and the "PF ANSI Suite" share one table.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "embedded_host/Session.h"
#include "embedded_host/SuiteBroker.h"

namespace embedded_host {
namespace {

double Atan(double v) { return std::atan(v); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Ceil(double v) { return std::ceil(v); }
double Cos(double v) { return std::cos(v); }
double Exp(double v) { return std::exp(v); }
double Fabs(double v) { return std::fabs(v); }
double Floor(double v) { return std::floor(v); }
double Fmod(double a, double b) { return std::fmod(a, b); }
double Hypot(double a, double b) { return std::hypot(a, b); }
double Log(double v) { return std::log(v); }
double Log10(double v) { return std::log10(v); }
double Pow(double a, double b) { return std::pow(a, b); }
double Sin(double v) { return std::sin(v); }
double Sqrt(double v) { return std::sqrt(v); }
double Tan(double v) { return std::tan(v); }
double Asin(double v) { return std::asin(v); }
double Acos(double v) { return std::acos(v); }

// The effect writes into the output record's message buffer, the only target it uses.
// Recording is the host's bookkeeping; if it fails the copy is still made.
void RecordQuietly(const char* name) noexcept {
    if (HostSession* s = CurrentSession()) Guarded([&]() -> PF_Err { return RecordCall(*s, name); });
}

int Sprintf(A_char* buffer, const A_char* format, ...) {
    RecordQuietly("sprintf");
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, PF_MAX_RETURN_MSG, format, args);
    va_end(args);
    return n;
}

A_char* Strcpy(A_char* dest, const A_char* src) {
    RecordQuietly("strcpy");
    return std::strcpy(dest, src);
}

} // namespace

const PF_ANSICallbacksSuite1 kAnsiSuite = {Atan, Atan2, Ceil, Cos,  Exp, Fabs,   Floor,  Fmod, Hypot, Log,
                                           Log10, Pow,  Sin,  Sqrt, Tan, Sprintf, Strcpy, Asin, Acos};

void InstallAnsiCallbacks(HostSession& session) { session.utils.ansi = kAnsiSuite; }

} // namespace embedded_host
