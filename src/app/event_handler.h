// What the event loop's handler does with each event. Main thread.
#pragma once

#include "app/host_state.h"
#include "platform/event_loop.h"
#include "platform/window.h"

namespace zarvon::app {

using HostLoopEvent = platform::LoopEvent<HostEvent>;

void handle_event(HostState& state, HostServices& services, platform::Window& window,
                  HostLoopEvent event, platform::ControlFlow& flow);

}  // namespace zarvon::app
