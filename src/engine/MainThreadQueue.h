#pragma once

#include "platform/MainThreadQueue.h"

namespace engine {

// The queue lives on the platform floor so backends below the engine (HTTP, disk
// flushes) can post to it; the engine's code keeps using it under this name.
using MainThreadQueue = platform::MainThreadQueue;

}  // namespace engine
