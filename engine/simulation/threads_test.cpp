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

TEST(Threads, SecondThreadOnlyWithAFreeCore) {
  EXPECT_TRUE(second_thread_wanted(nullptr, 2));
  EXPECT_FALSE(second_thread_wanted(nullptr, 1));
  EXPECT_FALSE(second_thread_wanted("1", 8));
  EXPECT_TRUE(second_thread_wanted("2", 8));
  EXPECT_TRUE(second_thread_wanted("0", 8));
  EXPECT_TRUE(second_thread_wanted("", 8));
  EXPECT_TRUE(second_thread_wanted("one", 8));
  EXPECT_FALSE(second_thread_wanted("2", 1));
  EXPECT_GE(cores_available(), 1);
}

}  // namespace
}  // namespace mondrake
