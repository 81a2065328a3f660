/*
 * Declares the callback tables that serve smart rendering's checkouts and check-ins.
 */
#pragma once

#include "hostapi/pf_smart.h"

namespace embedded_host {

extern PF_PreRenderCallbacks kPreRenderCallbacks;
extern PF_SmartRenderCallbacks kSmartRenderCallbacks;

} // namespace embedded_host
