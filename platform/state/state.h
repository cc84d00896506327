// The provider state container, all of it.
//
// Bodies and notifier operations are coroutines. Two GCC 12 coroutine faults
// shape how they are written:
// - a coroutine lambda's captures are not kept alive by its frame: write
//   bodies as functions or captureless lambdas taking inputs by value;
// - a capturing lambda created inside a co_await expression is destroyed
//   twice: make the task in its own statement, then co_await it.
#pragma once

#include "platform/state/async_value.h"
#include "platform/state/notifiers.h"
#include "platform/state/provider_container.h"
#include "platform/state/provider_watcher.h"
#include "platform/state/providers.h"
