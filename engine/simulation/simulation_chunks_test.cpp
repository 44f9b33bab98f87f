#include "engine/simulation/simulation_chunks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace mondrake {
namespace {

struct Shape {
  int nmet, nsamp, nsim;
  std::vector<int> extra;  // per sample, from index 1
};

// Keeps every chunk's deviates by simulation, and the order the chunks are
// gathered in.  Each chunk writes only its own simulations' entries, so the
// threads need nothing else between them.
class Recorder final : public ChunkWork {
 public:
  explicit Recorder(const Shape& shape)
      : shape_(shape),
        values_(static_cast<std::size_t>(shape.nsamp + 1) * shape.nsim),
        simulated_(values_.size(), 0) {}

  void simulate(const SimulationChunk& chunk, int) override {
    const int width = shape_.nmet + shape_.extra[static_cast<std::size_t>(chunk.sample)];
    for (int i = 0; i < chunk.count; ++i) {
      const float* group = chunk.deviates + (i / kSimLanes) * kSimLanes * width;
      std::vector<float>& v = at(chunk.sample, chunk.first + i);
      for (int j = 0; j < width; ++j) v.push_back(group[j * kSimLanes + i % kSimLanes]);
      simulated_[index(chunk.sample, chunk.first + i)] = 1;
    }
  }

  void gather(const SimulationChunk& chunk) override {
    for (int i = 0; i < chunk.count; ++i)
      if (!simulated_[index(chunk.sample, chunk.first + i)]) ++gathered_early_;
    gathered_.push_back({chunk.sample, chunk.first});
    gathered_sims_ += chunk.count;
  }

  std::vector<float>& at(int s, int n) { return values_[index(s, n)]; }
  std::vector<std::pair<int, int>> gathered_;
  int gathered_early_ = 0;
  int gathered_sims_ = 0;

 private:
  std::size_t index(int s, int n) const {
    return static_cast<std::size_t>(s) * shape_.nsim + static_cast<std::size_t>(n - 1);
  }
  const Shape& shape_;
  std::vector<std::vector<float>> values_;
  std::vector<char> simulated_;
};

// Whatever the number of threads: every simulation receives the deviates
// the generator gives one simulation after another, the chunks are
// gathered in the run's order, each after its simulations, and the
// generator ends where the draws one at a time leave it.
TEST(SimulationChunks, EveryThreadCountGivesEachSimulationItsOwnDeviates) {
  const Shape shapes[] = {
      {3, 3, 21, {0, 0, 2, 5}},    // partial groups, a sample without extra deviates
      {1, 1, 1, {0, 1}},           // one simulation
      {5, 2, 300, {0, 4, 10}},     // many chunks per sample
      {2, 4, 64, {0, 1, 1, 1, 1}}  // whole chunks
  };
  for (const Shape& shape : shapes) {
    RandomState start;
    SEED(start, 31337 + shape.nsim);
    // The draws one simulation at a time.
    RandomState alone_rng = start;
    LaneDraws alone(alone_rng);
    std::vector<std::vector<std::vector<float>>> expected(
        static_cast<std::size_t>(shape.nsamp + 1));
    for (int s = 1; s <= shape.nsamp; ++s) {
      const int extra = shape.extra[static_cast<std::size_t>(s)];
      for (int n = 1; n <= shape.nsim; ++n) {
        std::vector<float> v(static_cast<std::size_t>(shape.nmet + extra));
        alone.dropped_znorms(shape.nmet);
        alone.random_normals(v.data(), shape.nmet);
        alone.znorms(v.data() + shape.nmet, extra);
        expected[static_cast<std::size_t>(s)].push_back(v);
      }
    }
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(::testing::Message() << shape.nsim << " simulations, " << threads << " threads");
      RandomState rng = start;
      Recorder rec(shape);
      {
        SimulationChunks chunks(rng, shape.nmet, shape.nsamp, shape.nsim, shape.extra, threads,
                                rec);
        for (int s = 1; s <= shape.nsamp; ++s) chunks.run_sample(s);
        chunks.finish();
      }
      for (int s = 1; s <= shape.nsamp; ++s)
        for (int n = 1; n <= shape.nsim; ++n) {
          const auto& want = expected[static_cast<std::size_t>(s)][static_cast<std::size_t>(n - 1)];
          const auto& got = rec.at(s, n);
          ASSERT_EQ(got.size(), want.size()) << "sample " << s << ", simulation " << n;
          for (std::size_t j = 0; j < want.size(); ++j)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got[j]), std::bit_cast<std::uint32_t>(want[j]))
                << "sample " << s << ", simulation " << n << ", deviate " << j;
        }
      EXPECT_EQ(rec.gathered_early_, 0);
      EXPECT_EQ(rec.gathered_sims_, shape.nsamp * shape.nsim);
      for (std::size_t k = 1; k < rec.gathered_.size(); ++k)
        EXPECT_LT(rec.gathered_[k - 1], rec.gathered_[k]);
      EXPECT_EQ(rng.state, alone.state().state);
      EXPECT_EQ(rng.have_reserve, alone.state().have_reserve);
    }
  }
}

}  // namespace
}  // namespace mondrake
