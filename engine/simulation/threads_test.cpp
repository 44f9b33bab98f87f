/*
 * Checks the CPU-list counter on readable and malformed lists, and the thread decision for
 * settings that are missing, zero, negative, blank-padded or too large, against tiny and huge core
 * counts.
 */
#include "engine/simulation/threads.h"

#include <gtest/gtest.h>

namespace mondrake {
namespace {

TEST(Threads, CpuLists) {
  struct Case {
    const char* list;
    int count;
  };
  const Case cases[] = {
      {"0", 1}, {"0-1", 2}, {"0-3,8,10-11", 7}, {"5\n", 1}, {"0-63", 64},
      {"", 0},  {"x", 0},   {"3-1", 0},         {"1,", 0},  {"0-", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(count_cpu_list(c.list), c.count) << c.list;
}

TEST(Threads, OnePerCoreUnlessTheEnvironmentAsks) {
  struct Case {
    const char* setting;
    int cores;
    int threads;
  };
  // A setting that is not a whole number from 1, such as "2 " or "-2", falls back to the cores.
  // Both paths are clamped, so 0 cores give 1 and 1000 give kMaxThreads.
  const Case cases[] = {
      // No wish: the cores decide.
      {nullptr, 2, 2},
      {nullptr, 1, 1},
      {"0", 8, 8},
      {"0", 1, 1},
      {"", 8, 8},
      {"one", 8, 8},
      {"one", 1, 1},
      {"-2", 1, 1},
      {"2 ", 1, 1},
      {nullptr, 0, 1},
      {nullptr, 1000, kMaxThreads},
      // As many as asked, however many cores.
      {"1", 8, 1},
      {"1", 2, 1},
      {"2", 8, 2},
      {"2", 1, 2},
      {"3", 1, 3},
      {"8", 2, 8},
      {"1000", 2, kMaxThreads},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(threads_wanted(c.setting, c.cores), c.threads)
        << (c.setting ? c.setting : "(unset)") << " with " << c.cores << " cores";
  }
  EXPECT_GE(cores_available(), 1);
}

}  // namespace
}  // namespace mondrake
