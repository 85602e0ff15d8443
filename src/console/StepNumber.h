#pragma once

#include <cstdint>

namespace veldran::console {

// The number of a step of the quiz's script; a fatal report names the step it happened in.
using StepNumber = std::uint16_t;

}  // namespace veldran::console
