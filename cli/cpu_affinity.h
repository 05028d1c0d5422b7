#pragma once

namespace trellion {

// Keeps this thread, and so the measurement run, on processor `cpu`. Throws std::runtime_error
// if the number is not a processor this process may use.
void PinToProcessor(int cpu);

}  // namespace trellion
