// Work items made on several threads and taken in their order on the caller's: the results are
// those of one thread, and what waits to be taken is bounded by count and by bytes. This is the
// one place that starts threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quillet {

// Starts a thread that runs `work`; throws std::system_error when it cannot. The tests put one
// in that fails after some threads.
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

// Threads started through a ThreadStarter, all joined on destruction.
class WorkerThreads {
 public:
  explicit WorkerThreads(ThreadStarter starter = {});
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Starts up to `count` threads running `work`, and stops at the first that cannot be
  // started: the run goes on with those it has. Returns how many run.
  std::size_t Start(std::size_t count, const std::function<void()>& work);
  void JoinAll();

 private:
  ThreadStarter starter_;
  std::vector<std::thread> threads_;
};

constexpr std::size_t kNoByteLimit = std::numeric_limits<std::size_t>::max();

struct OrderedJobsLimits {
  std::size_t threads = 0;  // workers to start; with none the caller makes every item itself
  // Items begun and not yet all taken, the one being taken included.
  std::size_t ahead = 1;
  // Bytes handed over by the items after the one being taken and not yet taken, in all.
  std::size_t held_ahead = kNoByteLimit;
  // Bytes handed over by the item being taken and not yet taken: a maker faster than the
  // taker waits. A larger piece still goes when nothing of its item waits.
  std::size_t held_taken = kNoByteLimit;
  // Bytes of taken pieces kept to be handed back to the makers, whose memory they reuse.
  std::size_t spare = 0;
};

// The limits of a run of -j `jobs`: 1 makes every item on the caller's thread, more make them on
// that many threads with a few items a thread ahead.
inline OrderedJobsLimits LimitsForJobs(int jobs, std::size_t ahead_a_thread = 2) {
  OrderedJobsLimits limits;
  limits.threads = jobs > 1 ? static_cast<std::size_t>(jobs) : 0;
  limits.ahead = ahead_a_thread * std::max<std::size_t>(limits.threads, 1) + 2;
  return limits;
}

// The most that was seen during a run, from the engine's own bookkeeping.
struct OrderedJobsPeaks {
  std::size_t threads = 0;  // workers that ran
  std::size_t ahead = 0;
  std::size_t held_ahead = 0;
  std::size_t held_taken = 0;
};

// Where a job hands the pieces of its item over.
template <typename Piece>
class PieceSink {
 public:
  virtual ~PieceSink() = default;
  // Moves `piece` (of `bytes` for the limits) towards the taker and leaves a spare piece (or
  // an empty one) in its place; waits while the limits are reached. False when the run ends:
  // the job should stop soon, and what it hands over is dropped.
  virtual bool Hand(Piece& piece, std::size_t bytes) = 0;
  // Hand, for the item's last piece: the taker then wakes once for the piece and the item's end.
  virtual bool HandLast(Piece& piece, std::size_t bytes) = 0;
  // The item is the one being taken: small pieces stream to the taker at once.
  virtual bool Taken() const = 0;
  // The run ends: nothing more is taken.
  virtual bool Ended() const = 0;
};

// Calls `make_worker()` on each worker thread (on the caller's when none started) for a job
// `job(i, sink)` that it then calls for items i in turn; the job hands its item's pieces to
// `sink`. On the caller's thread, `take(i, piece)` gets the pieces of each item in the order of
// i (it may clear the piece for reuse), and `done(i)` follows the last of an item's. `take` or
// `done` returning false ends the run: items not begun are not made. A job's exception is
// thrown from here when its item's turn comes; every thread is joined on every way out.
template <typename Piece, typename MakeWorker, typename Take, typename Done>
OrderedJobsPeaks RunOrderedPieces(std::size_t count, const OrderedJobsLimits& limits,
                                  MakeWorker make_worker, Take take, Done done,
                                  ThreadStarter starter = {});

// The common case: each job makes one result, `make(i)` of a `make_worker()`, and `take(i,
// result)` gets it on the caller's thread; false ends the run.
template <typename Result, typename MakeWorker, typename Take>
OrderedJobsPeaks RunOrderedJobs(std::size_t count, const OrderedJobsLimits& limits,
                                MakeWorker make_worker, Take take, ThreadStarter starter = {}) {
  using Piece = std::unique_ptr<Result>;
  return RunOrderedPieces<Piece>(
      count, limits,
      [&make_worker] {
        return [make = make_worker()](std::size_t i, PieceSink<Piece>& sink) mutable {
          Piece piece = std::make_unique<Result>(make(i));
          sink.HandLast(piece, 0);
        };
      },
      [&take](std::size_t i, Piece& piece) { return take(i, std::move(*piece)); },
      [](std::size_t) { return true; }, std::move(starter));
}

namespace ordered_jobs_detail {

// What the threads of a run share: each item's pieces not yet taken, and the bookkeeping of
// the limits. The caller waits on `taken_cv`, the workers on `room_cv`: a hand-over wakes no
// other worker.
template <typename Piece>
struct Shared {
  struct Held {
    Piece piece;
    std::size_t bytes = 0;
  };
  struct Item {
    std::deque<Held> pieces;
    std::size_t held = 0;
    bool done = false;
    std::exception_ptr failure;
  };

  Shared(std::size_t count, const OrderedJobsLimits& run_limits)
      : limits(run_limits), items(count) {}

  const OrderedJobsLimits limits;
  std::mutex mutex;
  std::condition_variable taken_cv;
  std::condition_variable room_cv;
  bool caller_waiting = false;
  int workers_waiting = 0;
  std::vector<Item> items;
  std::size_t next = 0;
  std::atomic<std::size_t> taking{0};  // changed under the mutex
  std::size_t held_ahead = 0;          // of the items after `taking`
  std::vector<Held> spare;
  std::size_t spare_held = 0;
  std::atomic<bool> ended{false};     // changed under the mutex
  std::exception_ptr worker_failure;  // a worker that could not be set up
  OrderedJobsPeaks peaks;

  template <typename Ready>
  void WaitForRoom(std::unique_lock<std::mutex>& lock, Ready ready) {
    if (ready()) return;
    ++workers_waiting;
    room_cv.wait(lock, ready);
    --workers_waiting;
  }
  void RoomChanged() {
    if (workers_waiting > 0) room_cv.notify_all();
  }
  void ItemChanged(std::size_t i) {
    if (i == taking && caller_waiting) taken_cv.notify_one();
  }
  void End() {
    const std::lock_guard lock(mutex);
    ended = true;
    room_cv.notify_all();
  }
  // The item to make next, or false when none is left or the run ended.
  bool NextItem(std::size_t& i) {
    std::unique_lock lock(mutex);
    WaitForRoom(lock,
                [&] { return ended || next >= items.size() || next < taking + limits.ahead; });
    if (ended || next >= items.size()) return false;
    i = next++;
    peaks.ahead = std::max(peaks.ahead, i + 1 - taking);
    return true;
  }
  bool Fits(std::size_t i, std::size_t bytes) const {
    if (i == taking) return items[i].held == 0 || items[i].held + bytes <= limits.held_taken;
    return held_ahead + bytes <= limits.held_ahead;
  }
  bool Hand(std::size_t i, Piece& piece, std::size_t bytes, bool last) {
    Piece next_piece{};
    {
      std::unique_lock lock(mutex);
      WaitForRoom(lock, [&] { return ended || Fits(i, bytes); });
      if (ended) return false;
      Item& item = items[i];
      item.held += bytes;
      if (i == taking) {
        peaks.held_taken = std::max(peaks.held_taken, item.held);
      } else {
        held_ahead += bytes;
        peaks.held_ahead = std::max(peaks.held_ahead, held_ahead);
      }
      item.pieces.push_back({std::move(piece), bytes});
      item.done = last;
      if (!spare.empty()) {
        next_piece = std::move(spare.back().piece);
        spare_held -= spare.back().bytes;
        spare.pop_back();
      }
      ItemChanged(i);
    }
    piece = std::move(next_piece);
    return true;
  }
  void Finish(std::size_t i, std::exception_ptr failure) {
    const std::lock_guard lock(mutex);
    items[i].done = true;
    items[i].failure = std::move(failure);
    ItemChanged(i);
  }
  // Keeps the pieces taken for the makers, as far as the limit allows; the mutex is held.
  void KeepSpare(std::vector<Held>& taken) {
    for (Held& held : taken) {
      if (held.bytes == 0 || spare_held + held.bytes > limits.spare) break;
      spare_held += held.bytes;
      spare.push_back(std::move(held));
    }
    taken.clear();
  }
};

template <typename Piece>
class SharedSink : public PieceSink<Piece> {
 public:
  explicit SharedSink(Shared<Piece>& shared) : shared_(shared) {}
  void SetItem(std::size_t i) {
    item_ = i;
    finished_ = false;
  }
  bool Hand(Piece& piece, std::size_t bytes) override {
    return shared_.Hand(item_, piece, bytes, false);
  }
  bool HandLast(Piece& piece, std::size_t bytes) override {
    finished_ = shared_.Hand(item_, piece, bytes, true);
    return finished_;
  }
  // The item ended with its last piece: nothing is left to tell.
  bool Finished() const { return finished_; }
  bool Taken() const override { return item_ == shared_.taking.load(std::memory_order_relaxed); }
  bool Ended() const override { return shared_.ended.load(std::memory_order_relaxed); }

 private:
  Shared<Piece>& shared_;
  std::size_t item_ = 0;
  bool finished_ = false;
};

template <typename Piece, typename MakeWorker>
void Work(Shared<Piece>& shared, MakeWorker& make_worker) {
  SharedSink<Piece> sink(shared);
  try {
    auto job = make_worker();
    std::size_t i = 0;
    while (shared.NextItem(i)) {
      sink.SetItem(i);
      std::exception_ptr failure;
      try {
        job(i, sink);
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure || !sink.Finished()) shared.Finish(i, std::move(failure));
    }
  } catch (...) {
    const std::lock_guard lock(shared.mutex);
    shared.worker_failure = std::current_exception();
    shared.ended = true;
    shared.room_cv.notify_all();
    shared.taken_cv.notify_all();
  }
}

// The caller's own run, when no worker started: each piece is taken as it is handed over.
template <typename Piece, typename MakeWorker, typename Take, typename Done>
void MakeAndTake(std::size_t count, MakeWorker& make_worker, Take& take, Done& done) {
  class TakingSink : public PieceSink<Piece> {
   public:
    explicit TakingSink(Take& take) : take_(take) {}
    bool Hand(Piece& piece, std::size_t) override {
      if (!ended_ && !take_(item, piece)) ended_ = true;
      return !ended_;
    }
    bool HandLast(Piece& piece, std::size_t bytes) override { return Hand(piece, bytes); }
    bool Taken() const override { return true; }
    bool Ended() const override { return ended_; }
    std::size_t item = 0;

   private:
    Take& take_;
    bool ended_ = false;
  };
  TakingSink sink(take);
  auto job = make_worker();
  for (std::size_t i = 0; i < count && !sink.Ended(); ++i) {
    sink.item = i;
    job(i, sink);
    if (!sink.Ended() && !done(i)) return;
  }
}

// Takes item i's pieces as they come; false when `take` ended the run.
template <typename Piece, typename Take>
bool TakeItem(Shared<Piece>& shared, std::size_t i, Take& take,
              std::vector<typename Shared<Piece>::Held>& taken) {
  auto& item = shared.items[i];
  std::deque<typename Shared<Piece>::Held> pieces;
  for (;;) {
    bool done = false;
    {
      std::unique_lock lock(shared.mutex);
      shared.KeepSpare(taken);
      if (!item.done && item.pieces.empty() && !shared.worker_failure) {
        shared.caller_waiting = true;
        shared.taken_cv.wait(
            lock, [&] { return item.done || !item.pieces.empty() || shared.worker_failure; });
        shared.caller_waiting = false;
      }
      if (shared.worker_failure) std::rethrow_exception(shared.worker_failure);
      pieces.swap(item.pieces);
      item.held = 0;
      done = item.done;
      shared.RoomChanged();
    }
    for (auto& held : pieces) {
      const bool go_on = take(i, held.piece);
      // What is not kept for the makers goes here, out of the lock.
      if (held.bytes > 0 && shared.limits.spare > 0) taken.push_back(std::move(held));
      if (!go_on) return false;
    }
    pieces.clear();
    if (done) break;
  }
  if (item.failure) std::rethrow_exception(item.failure);
  return true;
}

}  // namespace ordered_jobs_detail

template <typename Piece, typename MakeWorker, typename Take, typename Done>
OrderedJobsPeaks RunOrderedPieces(std::size_t count, const OrderedJobsLimits& limits,
                                  MakeWorker make_worker, Take take, Done done,
                                  ThreadStarter starter) {
  using namespace ordered_jobs_detail;
  Shared<Piece> shared(count, limits);
  WorkerThreads workers(std::move(starter));
  // Ends the run and joins the workers however this returns, a throw included.
  struct Ending {
    Shared<Piece>& shared;
    WorkerThreads& workers;
    ~Ending() {
      shared.End();
      workers.JoinAll();
    }
  } ending{shared, workers};
  const std::size_t started =
      workers.Start(std::min(limits.threads, count), [&] { Work(shared, make_worker); });
  if (started == 0) {
    MakeAndTake<Piece>(count, make_worker, take, done);
    return shared.peaks;
  }
  std::vector<typename Shared<Piece>::Held> taken;
  for (std::size_t i = 0; i < count; ++i) {
    if (!TakeItem(shared, i, take, taken) || !done(i)) break;
    const std::lock_guard lock(shared.mutex);
    shared.KeepSpare(taken);
    shared.taking = i + 1;
    if (i + 1 < count) shared.held_ahead -= shared.items[i + 1].held;
    shared.RoomChanged();
  }
  shared.End();
  workers.JoinAll();
  OrderedJobsPeaks peaks = shared.peaks;
  peaks.threads = started;
  return peaks;
}

}  // namespace quillet
