#pragma once

#include <cstdint>

namespace veldran::console {

// The number of a step of the quiz's script; a fatal report names the step it happened in.
using StepNumber = std::uint16_t;

// Where the script stands: the step, and the place of the operation in it.
struct ScriptLocation {
  StepNumber step = 0;
  int operation = 0;
};

}  // namespace veldran::console
