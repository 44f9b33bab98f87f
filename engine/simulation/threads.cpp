/*
 * Works out how many threads the sample loop starts. It counts the processors in the
 * Cpus_allowed_list line of /proc/self/status, falls back to std::thread::hardware_concurrency,
 * and lets MONDRAKE_THREADS override the count. The no-argument threads_wanted gathers the
 * environment and the cores, then passes them to the two-argument form, which makes the decision
 * and clamps it to 1…kMaxThreads.
 */
#include "engine/simulation/threads.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace mondrake {

namespace {

// Succeeds only when the whole text is a number: "2 " fails on the trailing blank and "" fails,
// but a leading minus is accepted, so "-2" reads as -2 and callers must reject it themselves.
bool read_number(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  auto [p, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && p == end;
}

}  // namespace

int count_cpu_list(std::string_view list) {
  while (!list.empty() && (list.back() == '\n' || list.back() == ' ')) list.remove_suffix(1);
  if (list.empty()) return 0;
  int count = 0;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view part = list.substr(0, comma);
    const std::size_t dash = part.find('-');
    int first = 0, last = 0;
    if (!read_number(part.substr(0, dash), first)) return 0;
    last = first;
    if (dash != std::string_view::npos && !read_number(part.substr(dash + 1), last)) return 0;
    if (last < first) return 0;
    count += last - first + 1;
    if (comma == std::string_view::npos) return count;
    // Example "0-3,8": the part "0-3" adds 4, then the rest "8" adds 1 and returns 5. A trailing
    // comma as in "1," leaves an empty part that fails to read, so the whole list counts 0.
    list.remove_prefix(comma + 1);
  }
}

int cores_available() {
  // The affinity of the process, as the kernel reports it for every process.
  std::ifstream status("/proc/self/status");
  const std::string_view key = "Cpus_allowed_list:";
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with(key)) continue;
    std::string_view list = std::string_view(line).substr(key.size());
    while (!list.empty() && (list.front() == '\t' || list.front() == ' ')) list.remove_prefix(1);
    if (const int n = count_cpu_list(list); n > 0) return n;
    // A line that is present but unreadable ends the search and falls back to the machine's count.
    break;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

int threads_wanted(const char* threads_setting, int cores) {
  int threads = 0;
  if (!threads_setting || !read_number(threads_setting, threads) || threads <= 0) threads = cores;
  return threads < 1 ? 1 : threads > kMaxThreads ? kMaxThreads : threads;
}

int threads_wanted() { return threads_wanted(std::getenv("MONDRAKE_THREADS"), cores_available()); }

}  // namespace mondrake
