/*
 * Returns one shared system clock, built once on first call.
 */
#include "nvClock.h"

std::shared_ptr<IClock> SystemClock()
{
    static const auto clock = std::make_shared<TSystemClock>();
    return clock;
}
