#pragma once

#include "platform/error.h"

namespace stockade {

// Runs a step whose run-time error must not keep the steps after it from running; the error is
// dropped.
template <typename F>
void Skipping(F&& step) {
  try {
    step();
  } catch (const platform::PlatformError&) {
  }
}

}  // namespace stockade
