// The engine and the front end are built in layers, and every include
// points to its own folder or to a layer below it:
//
//   engine:    rules → core → aggregation, simulation → model → input, report → samples → run
//   front end: basics → workbooks → results → analysis → batch, window → main.cpp
//
// Test support (engine/testing, frontend/testing) is for tests only.  The
// front end meets the engine through files and a process, so the only
// engine headers it may include are the list of run-file names and the
// input rules (engine/rules), by which it checks the user's cells as the
// engine will read them.  No two
// files include each other, directly or through others.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::map<std::string, int> kLayer = {
    {"rules", -1}, {"core", 0},   {"aggregation", 1}, {"simulation", 1}, {"model", 2},
    {"input", 3},  {"report", 3}, {"samples", 4},     {"run", 5},
};

const std::map<std::string, int> kFrontEndLayer = {
    {"basics", 0}, {"workbooks", 1}, {"results", 2}, {"analysis", 3}, {"batch", 4}, {"window", 4},
};

// The folder of a project path ("engine/input/record.h" → "input"); empty
// for a file at the top of its program ("frontend/main.cpp").
std::string engine_folder(const std::string& path) {
  const auto first = path.find('/');
  const auto second = path.find('/', first + 1);
  if (second == std::string::npos) return {};
  return path.substr(first + 1, second - first - 1);
}

bool is_test(const std::string& path) {
  return path.ends_with("_test.cpp") || path.starts_with("engine/testing/") ||
         path.starts_with("frontend/testing/");
}

// The rule of the front end's folders, for a front-end file.
std::optional<std::string> front_end_violation(const std::string& file, const std::string& target) {
  if (target.starts_with("engine/")) {
    if (target == "engine/core/run_files.h" || target == "engine/rules/input_rules.h")
      return std::nullopt;
    return "the front end meets the engine only through files and a process";
  }
  if (!target.starts_with("frontend/")) return "front-end headers are included as \"frontend/...\"";
  const std::string from = engine_folder(file);
  const std::string to = engine_folder(target);
  if (to.empty()) return "nothing includes the top of the program";
  if (to == "testing") {
    if (is_test(file)) return std::nullopt;
    return "test support is for tests only";
  }
  if (from.empty() || from == "testing") return std::nullopt;  // main.cpp, test support
  if (!kFrontEndLayer.contains(to)) return "no such layer: " + to;
  if (!kFrontEndLayer.contains(from)) return "not in a layer: " + from;
  if (from == to || kFrontEndLayer.at(to) < kFrontEndLayer.at(from)) return std::nullopt;
  return from + " may not include " + to + " (same layer or above)";
}

// Why `file` (relative to the project) may not include `target` (the text
// between the quotes), or nothing when it may.
std::optional<std::string> violation(const std::string& file, const std::string& target) {
  const bool engine_target = target.starts_with("engine/");
  if (file.starts_with("frontend/")) return front_end_violation(file, target);
  if (!file.starts_with("engine/")) return std::nullopt;  // bench, fuzz: tools over the engine
  if (!engine_target) return "engine headers are included as \"engine/...\"";
  const std::string from = engine_folder(file);
  const std::string to = engine_folder(target);
  if (to == "testing") {
    if (is_test(file)) return std::nullopt;
    return "test support is for tests only";
  }
  if (from == "testing") return std::nullopt;
  if (!kLayer.contains(to)) return "no such layer: " + to;
  if (!kLayer.contains(from)) return "not in a layer: " + from;
  if (from == to || kLayer.at(to) < kLayer.at(from)) return std::nullopt;
  return from + " may not include " + to + " (same layer or above)";
}

TEST(Layering, RuleTable) {
  struct Case {
    const char* file;
    const char* target;
    bool allowed;
  };
  const Case cases[] = {
      {"engine/core/text_out.cpp", "engine/core/text_out.h", true},
      {"engine/core/name.h", "engine/model/run_context.h", false},
      {"engine/aggregation/aggregation.h", "engine/core/limits.h", true},
      {"engine/aggregation/aggregation.h", "engine/simulation/random.h", false},
      {"engine/simulation/mvnorm.h", "engine/aggregation/aggregation.h", false},
      {"engine/model/run_context.h", "engine/simulation/mvnorm.h", true},
      {"engine/input/record.h", "engine/model/run_context.h", true},
      {"engine/input/record.h", "engine/report/results.h", false},
      {"engine/report/results.h", "engine/input/record.h", false},
      {"engine/samples/sample_loop.cpp", "engine/report/results.h", true},
      {"engine/samples/sample_loop.cpp", "engine/run/run_sequence.h", false},
      {"engine/run/run_sequence.cpp", "engine/samples/sample_loop.h", true},
      {"engine/run/run_sequence.cpp", "engine/testing/golden.h", false},
      {"engine/run/contract_test.cpp", "engine/testing/golden.h", true},
      {"engine/testing/test_run.h", "engine/model/run_context.h", true},
      {"engine/core/input_file.h", "stop.h", false},
      {"frontend/basics/run_names.h", "engine/core/run_files.h", true},
      {"frontend/basics/run_names.h", "engine/core/limits.h", false},
      {"frontend/workbooks/input_checks.cpp", "engine/rules/input_rules.h", true},
      {"frontend/workbooks/input_checks.cpp", "engine/input/record.h", false},
      {"engine/core/limits.h", "engine/rules/input_rules.h", true},
      {"engine/rules/input_rules.cpp", "engine/core/limits.h", false},
      {"frontend/batch/batch.cpp", "frontend/batch/batch.h", true},
      {"frontend/batch/batch.cpp", "frontend/analysis/run_controller.h", true},
      {"frontend/results/results_xlsx.cpp", "frontend/basics/csv_text.h", true},
      {"frontend/basics/file_roles.cpp", "frontend/results/results_file.h", false},
      {"frontend/workbooks/input_checks.cpp", "frontend/results/results_file.h", false},
      {"frontend/analysis/piece_runner.cpp", "frontend/batch/batch.h", false},
      {"frontend/window/main_window.cpp", "frontend/batch/batch.h", false},
      {"frontend/batch/batch.cpp", "frontend/window/main_window.h", false},
      {"frontend/main.cpp", "frontend/window/main_window.h", true},
      {"frontend/results/results_file.h", "frontend/main.cpp", false},
      {"frontend/batch/batch_test.cpp", "frontend/testing/test_support.h", true},
      {"frontend/batch/batch.cpp", "frontend/testing/test_support.h", false},
      {"frontend/testing/test_support.cpp", "frontend/window/main_window.h", true},
      {"frontend/batch/batch.cpp", "batch.h", false},
      {"bench/floor.cpp", "engine/run/run_sequence.h", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!violation(c.file, c.target).has_value(), c.allowed) << c.file << " → " << c.target;
}

// The quoted name of an #include line, or nothing.
std::optional<std::string> included(std::string_view line) {
  auto skip_blanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with('#')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include")) return std::nullopt;
  line.remove_prefix(7);
  skip_blanks();
  if (!line.starts_with('"')) return std::nullopt;
  const std::size_t end = line.find('"', 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(1, end - 1));
}

TEST(Layering, IncludeLinesAreRecognised) {
  EXPECT_EQ(included("#include \"engine/core/stop.h\""), "engine/core/stop.h");
  EXPECT_EQ(included("  #  include \"a.h\"  // why"), "a.h");
  EXPECT_EQ(included("#include <vector>"), std::nullopt);
  EXPECT_EQ(included("// #include \"engine/run/x.h\""), std::nullopt);
}

// A file and its header are one unit ("frontend/results/results_file").
std::string unit_of(const std::string& path) {
  const auto dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot);
}

// A circle of units in `includes` (unit → units it includes), as
// "a → b → a", or nothing.
std::optional<std::string> find_circle(
    const std::map<std::string, std::set<std::string>>& includes) {
  std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
  std::vector<std::string> path;
  std::optional<std::string> circle;
  std::function<void(const std::string&)> visit = [&](const std::string& unit) {
    state[unit] = 1;
    path.push_back(unit);
    if (const auto it = includes.find(unit); it != includes.end()) {
      for (const std::string& next : it->second) {
        if (circle) break;
        if (state[next] == 1) {
          std::string text;
          auto from = std::find(path.begin(), path.end(), next);
          for (; from != path.end(); ++from) text += *from + " → ";
          circle = text + next;
        } else if (state[next] == 0) {
          visit(next);
        }
      }
    }
    path.pop_back();
    state[unit] = 2;
  };
  for (const auto& [unit, targets] : includes)
    if (!circle && state[unit] == 0) visit(unit);
  return circle;
}

TEST(Layering, CirclesAreFound) {
  EXPECT_EQ(find_circle({{"a", {"b"}}, {"b", {"c"}}}), std::nullopt);
  EXPECT_EQ(find_circle({{"a", {"b"}}, {"b", {"a"}}}), "a → b → a");
  EXPECT_EQ(find_circle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"b"}}}), "b → c → b");
}

TEST(Layering, EveryIncludeOfTheProjectPointsDownAndNoFilesIncludeEachOther) {
  const fs::path root = MONDRAKE_SOURCE_DIR;
  int files = 0;
  std::map<std::string, std::set<std::string>> includes;
  for (const char* top : {"engine", "frontend"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string rel = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        ++number;
        const std::optional<std::string> target = included(line);
        if (!target) continue;
        if (auto why = violation(rel, *target))
          ADD_FAILURE() << rel << ":" << number << ": includes \"" << *target << "\": " << *why;
        if (unit_of(rel) != unit_of(*target)) includes[unit_of(rel)].insert(unit_of(*target));
      }
      ++files;
    }
  }
  EXPECT_GT(files, 0) << "no sources found under " << root;
  EXPECT_EQ(find_circle(includes), std::nullopt) << "files that include each other";
}

}  // namespace
