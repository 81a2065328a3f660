// What the host knows about the frame being rendered, shared by its render services.
#pragma once

#include "embedded_host/Worlds.h"

namespace embedded_host {

struct RenderState {
    const World* layer = nullptr; // the input layer at the render's resolution
    World scaledLayer;            // holds it when the host had to scale the input
    PF_LRect granted{};  // what checkout_layer granted at pre-render
    bool layerRequested = false;
    World layerView;     // what checkout_layer_pixels hands out: the granted part of the layer
    World* output = nullptr;
};

} // namespace embedded_host
