// Timer-resolution guard (Linux: nothing to request or release).
#include "platform/TimerResolution.h"

namespace platform {

TimerResolution::TimerResolution(int periodMs) : m_periodMs(periodMs) {}

TimerResolution::~TimerResolution() = default;

} // namespace platform
