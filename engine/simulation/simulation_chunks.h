// The simulations of a run shared among the sample loop's threads.
//
// Which deviates a simulation draws depends only on the run's inputs, never
// on the values drawn: per simulation, one ZNORM per metric that only
// advances the generator, one RANDOM_NORMAL per metric for the correlated
// sampling error, then, metric after metric, a ZNORM for the bias error of
// every observed metric with a bias SD and a ZNORM for the E1 of every
// observed metric not given as an EQR.  But where a simulation's deviates
// begin in the generator's sequence is only known once every earlier
// simulation has drawn its own (the normal methods reject a varying number
// of attempts).  So the deviates are drawn in order, one chunk of
// simulations after another, by whichever thread holds the generator at
// the moment; the simulations that consume them are taken chunk by chunk
// from a shared counter by every thread.  Nobody owns either job: a thread
// draws the next chunk when the generator is free and the draws are not
// far enough ahead of the simulations, else it simulates a chunk that is
// ready, else it sleeps until one of these changes (never spinning, so a
// thread without a core of its own takes nothing from the others).
//
// What must be formed in simulation order (the running sums) is gathered
// chunk by chunk in the run's order, by whichever thread finds the next
// chunk simulated; a chunk's place in the ring is free again once it is
// gathered.
//
// The chunks of a sample can be simulated only once the loop has opened
// the sample (its observed evaluation done); the draws run on into later
// samples meanwhile, as far as the ring of chunks allows.  Results never
// depend on the threads: every deviate is the one the generator gives in
// its order, and every simulation is worked out alone.
//
// A chunk's deviates come in groups of kSimLanes simulations, lane after
// lane within each value, so that a group's simulations can be worked side
// by side in vector lanes: value j (0 … B - 1, B = nmet + extra) of the
// group's lane l is at j * kSimLanes + l, and group g starts at
// g * kSimLanes * B.  Values 0 … nmet - 1 are the RANDOM_NORMALs of the
// correlated error (the advancing ZNORMs are drawn and dropped), the rest
// the bias and E1 ZNORMs in the order they are used.  The lanes of a last,
// partial group hold zeros.
//
// Everything is allocated when the object is made: the ring of chunks and
// the threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/simulation/lane_draws.h"
#include "engine/simulation/mvnorm.h"
#include "engine/simulation/random.h"

namespace mondrake {

struct SimulationChunk {
  int sample;  // 1 … nsamp
  int first;   // the chunk's first simulation, from 1
  int count;   // its simulations
  const float* deviates;
  int slot;  // its place in the ring, 0 … ring_slots() - 1: the same until it is gathered
};

// What the threads do with a chunk.  worker: 0 for the thread that runs
// the loop, 1 … threads - 1 for the others (each may keep its own tables).
// simulate() runs on many chunks at once; gather() then takes the chunks
// one at a time in the run's order (one chunk's gathering ends before the
// next one's begins, on whichever thread), each after its simulations: for
// what must be formed in simulation order, like running sums.
class ChunkWork {
 public:
  virtual void simulate(const SimulationChunk& chunk, int worker) = 0;
  virtual void gather(const SimulationChunk& chunk) = 0;

 protected:
  ~ChunkWork() = default;
};

class SimulationChunks {
 public:
  // extra[s], s = 1 … nsamp: the bias and E1 ZNORMs of one simulation of
  // sample s.  Starts threads - 1 threads besides the caller's.  The
  // generator rng belongs to the object until finish() or its end; nothing
  // else may draw from it meanwhile.
  SimulationChunks(RandomState& rng, int nmet, int nsamp, int nsim, const std::vector<int>& extra,
                   int threads, ChunkWork& work);
  SimulationChunks(const SimulationChunks&) = delete;
  SimulationChunks& operator=(const SimulationChunks&) = delete;
  // Stops the threads wherever they are (a run that ends early) and hands
  // the generator back.
  ~SimulationChunks();

  // Opens sample s (1, 2, … in turn, each once the one before is done) and
  // takes part in its simulations on the calling thread; returns when all
  // of them are simulated and gathered.
  void run_sample(int s);
  // After the last sample: the generator as the same draws one at a time
  // would have left it.
  void finish();

  int chunk_size() const { return chunk_; }
  int ring_slots() const { return static_cast<int>(nslots_); }
  // The ring's size and a chunk's size for a run, without making the object.
  static int ring_slots(int threads);
  static int chunk_size(int nsim, int threads);

  // A chunk's deviates: the values of its simulations taken one after
  // another from `lanes` in the order described above.
  static void draw_chunk(LaneDraws& lanes, int nmet, int extra, int count, float* out);

 private:
  enum class Job { none, draw, simulate, gather };
  Job choose() const;
  // Does one job, lock held on entry and on return.
  void run_job(Job job, std::unique_lock<std::mutex>& lock, int worker);
  void serve(int worker);
  // Sleeps until another thread has done a job (or the threads stop).
  void wait(std::unique_lock<std::mutex>& lock);
  void stop_threads();
  SimulationChunk chunk(std::size_t c) const;
  float* slot(std::size_t c) const { return ring_.get() + (c % nslots_) * slot_floats_; }

  RandomState& rng_;
  const int nmet_, nsim_;
  const std::vector<int>& extra_;
  ChunkWork& work_;
  int chunk_ = 0;                 // simulations per chunk (a multiple of kSimLanes)
  std::size_t per_sample_ = 0;    // chunks per sample
  std::size_t total_ = 0;         // chunks of the run
  std::size_t nslots_ = 0;        // chunks the ring holds
  std::size_t slot_floats_ = 0;   // floats per chunk in the ring
  std::size_t ahead_target_ = 1;  // drawn and not taken, before a thread rather simulates
  std::unique_ptr<float[]> ring_;
  LaneDraws lanes_;  // used by the thread that holds the generator

  std::mutex mutex_;
  std::condition_variable changed_;
  // Chunks 0 … drawn_ - 1 are drawn, 0 … taken_ - 1 taken (to simulate),
  // 0 … gathered_ - 1 gathered; those below open_end_ belong to opened
  // samples.  A slot is free once its chunk is gathered; simulated_ tells
  // which of the slots' chunks are simulated.
  std::size_t drawn_ = 0, taken_ = 0, gathered_ = 0, open_end_ = 0;
  bool drawing_ = false, gathering_ = false;
  bool stopping_ = false;
  int sleeping_ = 0;  // threads waiting for a change
  std::vector<char> slot_free_, simulated_;
  std::vector<std::thread> threads_;
};

}  // namespace mondrake
