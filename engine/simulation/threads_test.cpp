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

TEST(Threads, SecondThreadWithAFreeCoreOrWhenTheEnvironmentAsks) {
  struct Case {
    const char* setting;
    int cores;
    bool wanted;
  };
  const Case cases[] = {
      // No wish: the cores decide.
      {nullptr, 2, true},
      {nullptr, 1, false},
      {"0", 8, true},
      {"0", 1, false},
      {"", 8, true},
      {"one", 8, true},
      {"one", 1, false},
      {"-2", 1, false},
      {"2 ", 1, false},
      // One thread, however many cores.
      {"1", 8, false},
      {"1", 2, false},
      // Two threads, even on one core.
      {"2", 8, true},
      {"2", 1, true},
      {"4", 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(second_thread_wanted(c.setting, c.cores), c.wanted)
        << (c.setting ? c.setting : "(unset)") << " with " << c.cores << " cores";
  }
  EXPECT_GE(cores_available(), 1);
}

}  // namespace
}  // namespace mondrake
