// The engine is built in layers, and every include points to its own
// folder or to a layer below it:
//
//   core → aggregation, simulation → model → input, report → samples → run
//
// Test support (engine/testing) is for tests only.  The front end meets the
// engine through files and a process, so the only engine header it may
// include is the list of run-file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::map<std::string, int> kLayer = {
    {"core", 0},  {"aggregation", 1}, {"simulation", 1}, {"model", 2},
    {"input", 3}, {"report", 3},      {"samples", 4},    {"run", 5},
};

// The folder of an engine path ("engine/input/record.h" → "input").
std::string engine_folder(const std::string& path) {
  const auto first = path.find('/');
  const auto second = path.find('/', first + 1);
  return path.substr(first + 1, second - first - 1);
}

bool is_test(const std::string& path) {
  return path.ends_with("_test.cpp") || path.starts_with("engine/testing/");
}

// Why `file` (relative to the project) may not include `target` (the text
// between the quotes), or nothing when it may.
std::optional<std::string> violation(const std::string& file, const std::string& target) {
  const bool engine_target = target.starts_with("engine/");
  if (file.starts_with("frontend/")) {
    if (engine_target && target != "engine/core/run_files.h")
      return "the front end meets the engine only through files and a process";
    return std::nullopt;
  }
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
      {"frontend/run_names.h", "engine/core/run_files.h", true},
      {"frontend/run_names.h", "engine/core/limits.h", false},
      {"frontend/batch.cpp", "frontend/batch.h", true},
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

TEST(Layering, EveryIncludeOfTheProjectPointsDown) {
  const fs::path root = MONDRAKE_SOURCE_DIR;
  int files = 0;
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
      }
      ++files;
    }
  }
  EXPECT_GT(files, 0) << "no sources found under " << root;
}

}  // namespace
