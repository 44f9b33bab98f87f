#include "engine/simulation/simulation_chunks.h"

#include <algorithm>

#include "engine/core/limits.h"

namespace mondrake {

namespace {

// Simulations per chunk: large enough that taking and handing back a
// chunk costs nothing beside its work, small enough that every thread gets
// some of a sample's simulations and the deviates drawn for a chunk are
// still in the cache when it is simulated.
int chunk_for(int nsim, int threads) {
  threads = std::max(threads, 1);
  const int most = 64;
  int c = (nsim + 4 * threads - 1) / (4 * threads);
  c = (c + kSimLanes - 1) / kSimLanes * kSimLanes;
  return std::clamp(c, kSimLanes, most);
}

}  // namespace

int SimulationChunks::ring_slots(int threads) { return std::max(32, 4 * std::max(threads, 1)); }
int SimulationChunks::chunk_size(int nsim, int threads) { return chunk_for(nsim, threads); }

void SimulationChunks::draw_chunk(LaneDraws& lanes, int nmet, int extra, int count, float* out) {
  const int values = nmet + extra;
  float one[3 * kMaxMetrics];
  // The unused lanes of a last, partial group.
  if (const int used = count % kSimLanes; used > 0) {
    float* group = out + static_cast<std::size_t>(count / kSimLanes) * kSimLanes * values;
    for (int j = 0; j < values; ++j)
      std::fill(group + j * kSimLanes + used, group + (j + 1) * kSimLanes, 0.0f);
  }
  for (int i = 0; i < count; ++i) {
    lanes.dropped_znorms(nmet);
    lanes.random_normals(one, nmet);
    lanes.znorms(one + nmet, extra);
    float* group = out + static_cast<std::size_t>(i / kSimLanes) * kSimLanes * values;
    const int lane = i % kSimLanes;
    for (int j = 0; j < values; ++j) group[j * kSimLanes + lane] = one[j];
  }
}

SimulationChunks::SimulationChunks(RandomState& rng, int nmet, int nsamp, int nsim,
                                   const std::vector<int>& extra, int threads, ChunkWork& work)
    : rng_(rng), nmet_(nmet), nsim_(nsim), extra_(extra), work_(work), lanes_(rng) {
  threads = std::max(threads, 1);
  chunk_ = chunk_for(nsim, threads);
  per_sample_ = nsim > 0 ? static_cast<std::size_t>((nsim + chunk_ - 1) / chunk_) : 0;
  total_ = per_sample_ * static_cast<std::size_t>(std::max(nsamp, 0));
  int largest = 0;
  for (int s = 1; s <= nsamp; ++s) largest = std::max(largest, extra[static_cast<std::size_t>(s)]);
  slot_floats_ = static_cast<std::size_t>(chunk_) * static_cast<std::size_t>(nmet + largest);
  // Room to draw on while the loop works out a sample's statistics and
  // reports, and for every thread to hold a chunk or two.
  nslots_ = static_cast<std::size_t>(ring_slots(threads));
  ring_ = std::make_unique_for_overwrite<float[]>(nslots_ * slot_floats_);
  slot_free_.assign(nslots_, 1);
  simulated_.assign(nslots_, 0);
  ahead_target_ = static_cast<std::size_t>(threads);
  threads_.reserve(static_cast<std::size_t>(threads - 1));
  try {
    for (int w = 1; w < threads; ++w) threads_.emplace_back([this, w] { serve(w); });
  } catch (...) {
    // Fewer threads than asked: the loop's own thread does the rest.
  }
}

SimulationChunks::~SimulationChunks() { finish(); }

void SimulationChunks::stop_threads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void SimulationChunks::finish() {
  if (stopping_) return;
  stop_threads();
  rng_ = lanes_.state();
}

SimulationChunk SimulationChunks::chunk(std::size_t c) const {
  SimulationChunk k;
  k.sample = static_cast<int>(c / per_sample_) + 1;
  k.first = static_cast<int>(c % per_sample_) * chunk_ + 1;
  k.count = std::min(chunk_, nsim_ - k.first + 1);
  k.deviates = slot(c);
  k.slot = static_cast<int>(c % nslots_);
  return k;
}

SimulationChunks::Job SimulationChunks::choose() const {
  const bool can_draw = !drawing_ && drawn_ < total_ && slot_free_[drawn_ % nslots_];
  const bool can_take = taken_ < open_end_ && taken_ < drawn_;
  const bool can_gather = !gathering_ && gathered_ < taken_ && simulated_[gathered_ % nslots_];
  // The draws are the one job only one thread can do at a time: keep the
  // generator busy while the simulations waiting for a thread are few.
  // The gathering, in order too, is short and frees the chunk's slot.
  if (can_draw && drawn_ - taken_ < ahead_target_) return Job::draw;
  if (can_gather) return Job::gather;
  if (can_take) return Job::simulate;
  if (can_draw) return Job::draw;
  return Job::none;
}

void SimulationChunks::run_job(Job job, std::unique_lock<std::mutex>& lock, int worker) {
  if (job == Job::draw) {
    const std::size_t c = drawn_;
    drawing_ = true;
    slot_free_[c % nslots_] = 0;
    const SimulationChunk k = chunk(c);
    lock.unlock();
    draw_chunk(lanes_, nmet_, extra_[static_cast<std::size_t>(k.sample)], k.count, slot(c));
    lock.lock();
    drawing_ = false;
    ++drawn_;
  } else if (job == Job::gather) {
    const std::size_t c = gathered_;
    gathering_ = true;
    lock.unlock();
    work_.gather(chunk(c));
    lock.lock();
    gathering_ = false;
    simulated_[c % nslots_] = 0;
    slot_free_[c % nslots_] = 1;
    ++gathered_;
  } else {
    const std::size_t c = taken_++;
    lock.unlock();
    work_.simulate(chunk(c), worker);
    lock.lock();
    simulated_[c % nslots_] = 1;
  }
  // A job done may make another possible: wake whoever sleeps.
  if (sleeping_ > 0) changed_.notify_all();
}

void SimulationChunks::wait(std::unique_lock<std::mutex>& lock) {
  ++sleeping_;
  changed_.wait(lock);
  --sleeping_;
}

void SimulationChunks::serve(int worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    const Job job = choose();
    if (job == Job::none)
      wait(lock);
    else
      run_job(job, lock, worker);
  }
}

void SimulationChunks::run_sample(int s) {
  std::unique_lock<std::mutex> lock(mutex_);
  open_end_ = std::min(total_, per_sample_ * static_cast<std::size_t>(s));
  if (sleeping_ > 0) changed_.notify_all();
  while (gathered_ < open_end_) {
    const Job job = choose();
    if (job == Job::none)
      wait(lock);
    else
      run_job(job, lock, 0);
  }
}

}  // namespace mondrake
