// How many threads the sample loop works on.
//
// By default one per core the process may run on: the loop's threads
// share the simulations and never wait by spinning, so a thread that has
// no core for the moment costs nothing but its turn.  The environment
// decides instead when it says MONDRAKE_THREADS=n (n threads, whatever the
// cores: the front end asks for 1 when it runs as many engines at once as
// there are cores, and the golden runs ask for several on any machine).
// Results never depend on it.
#pragma once

#include <string_view>

namespace mondrake {

// The most threads the loop starts, whatever is asked.
inline constexpr int kMaxThreads = 64;

// The number of processors in a Linux CPU list ("0-3,8,10-11" is 7);
// 0 for a list that cannot be read.
int count_cpu_list(std::string_view list);

// The processors this process may run on: its affinity where the system
// tells it, else the machine's number of processors (at least 1).
int cores_available();

// MONDRAKE_THREADS (a whole number from 1: that many; 0, unset or not a
// number: one per core) and the cores; 1 … kMaxThreads.
int threads_wanted(const char* threads_setting, int cores);
int threads_wanted();

}  // namespace mondrake
