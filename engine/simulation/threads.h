// Whether the sample loop may draw its deviates on a second thread.
//
// The second thread pays only when a core is free for it: on a busy
// machine it competes with the loop for the same core.  So by default it is
// used only when the process may run on two cores or more.  The environment
// decides instead when it says MONDRAKE_THREADS=1 (one thread: the front end
// does, when it runs as many engines at once as there are cores) or
// MONDRAKE_THREADS=2 or more (two threads, whatever the cores: the golden
// runs take both paths on any machine).  Results never depend on it.
#pragma once

#include <string_view>

namespace mondrake {

// The number of processors in a Linux CPU list ("0-3,8,10-11" is 7);
// 0 for a list that cannot be read.
int count_cpu_list(std::string_view list);

// The processors this process may run on: its affinity where the system
// tells it, else the machine's number of processors (at least 1).
int cores_available();

// MONDRAKE_THREADS (a whole number: 1 no, 2 or more yes; 0, unset or not a
// number: as the cores allow) and the cores.
bool second_thread_wanted(const char* threads_setting, int cores);
bool second_thread_wanted();

}  // namespace mondrake
