// Whether the sample loop may draw its deviates on a second thread.
//
// The second thread pays only when a core is free for it: on a busy
// machine it competes with the loop for the same core.  So it is used only
// when the process may run on two cores or more, and not when the
// environment says MONDRAKE_THREADS=1 (the front end does, when it runs as
// many engines at once as there are cores).  Results never depend on it.
#pragma once

#include <string_view>

namespace mondrake {

// The number of processors in a Linux CPU list ("0-3,8,10-11" is 7);
// 0 for a list that cannot be read.
int count_cpu_list(std::string_view list);

// The processors this process may run on: its affinity where the system
// tells it, else the machine's number of processors (at least 1).
int cores_available();

// MONDRAKE_THREADS (a whole number; 0 or unset: no wish) and the cores.
bool second_thread_wanted(const char* threads_setting, int cores);
bool second_thread_wanted();

}  // namespace mondrake
