#pragma once

// Waits counted in ticks of 55 ms: 9 ticks is about half a second, 18 about one second.
namespace nv {

enum class TTickWait
{
    ProcessMessages, // posted events and timers keep being handled meanwhile
    Sleep            // the thread sleeps
};

void WaitTicks(int ticks, TTickWait mode = TTickWait::ProcessMessages);

// The length of one tick; tests shorten it so that waits written in ticks stay quick.
int TickLengthMs();
void SetTickLengthMs(int ms);

} // namespace nv
