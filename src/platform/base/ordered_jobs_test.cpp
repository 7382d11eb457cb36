/*
 * Checks that runs on worker threads give the caller the same results, in the same order, as a run
 * on its own thread, including when limits fill up, threads run short or something throws. The job
 * lambdas run on the workers, or on the caller when none start, while the take and done lambdas
 * append to a plain vector on the caller's thread, so it needs no lock. Gates hold one side back
 * until the other has got far enough, which makes the peaks and the streaming certain and not a
 * matter of timing. CountingStarter stands between the runner and std::thread to ration threads
 * and count those that finish.
 */
#include "platform/base/ordered_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace quillet {
namespace {

// Starts threads until `allowed` have started, then fails as a system out of threads does;
// counts the threads whose work has returned, to show that every one was joined.
struct CountingStarter {
  std::size_t allowed = 1000;
  std::atomic<std::size_t> started{0};
  std::atomic<std::size_t> finished{0};

  ThreadStarter Starter() {
    return [this](std::function<void()> work) {
      // The runner starts its threads one after another from the calling thread, so this check and
      // the increment below cannot race. The system_error is one that WorkerThreads::Start
      // catches: it stops there and goes on with the threads it has.
      if (started >= allowed) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++started;
      return std::thread([this, work = std::move(work)] {
        work();
        // Counted after the work returns, and the thread uses this object until then, so the
        // starter must outlive the run.
        ++finished;
      });
    };
  }
};

// A condition that the test's threads wait for, set by another.
class Gate {
 public:
  // The value only grows, so a waiter that comes after the last Add still passes.
  void Add(std::size_t n) {
    const std::lock_guard lock(mutex_);
    value_ += n;
    changed_.notify_all();
  }
  // Waiting for 0 returns at once, which is how a case leaves a stall out.
  void WaitFor(std::size_t at_least) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return value_ >= at_least; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t value_ = 0;
};

std::vector<std::size_t> SquaresTaken(std::size_t count, std::size_t threads,
                                      CountingStarter& starter) {
  std::vector<std::size_t> taken;
  OrderedJobsLimits limits;
  limits.threads = threads;
  limits.ahead = 2 * threads + 2;
  const OrderedJobsPeaks peaks = RunOrderedJobs<std::size_t>(
      count, limits, [] { return [](std::size_t i) { return i * i; }; },
      [&](std::size_t i, std::size_t&& square) {
        EXPECT_EQ(i, taken.size());
        taken.push_back(square);
        return true;
      },
      starter.Starter());
  // With no worker started the caller makes the items and the peak stays 0, equal to the starter's
  // count.
  EXPECT_EQ(peaks.threads, starter.started.load());
  EXPECT_LE(peaks.ahead, limits.ahead);
  return taken;
}

TEST(OrderedJobsTest, EveryResultInOrderWhateverThreadsStart) {
  struct Case {
    // The runner asks for no more threads than items: 1 item with 4 threads expects 1, and 0 items
    // expect 0.
    std::size_t count, threads, allowed, expected_threads;
  };
  for (const Case& c :
       {Case{0, 4, 99, 0}, Case{1, 4, 99, 1}, Case{7, 1, 99, 1}, Case{50, 2, 99, 2},
        Case{50, 8, 99, 8}, Case{300, 16, 99, 16},
        // the system gives fewer threads, or none: the caller makes the rest
        Case{50, 4, 2, 2}, Case{50, 4, 1, 1}, Case{50, 4, 0, 0}, Case{50, 0, 99, 0}}) {
    SCOPED_TRACE(testing::Message() << c.count << " items, " << c.threads << " threads");
    CountingStarter starter;
    starter.allowed = c.allowed;
    const std::vector<std::size_t> taken = SquaresTaken(c.count, c.threads, starter);
    ASSERT_EQ(taken.size(), c.count);
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(taken[i], i * i);
    EXPECT_EQ(starter.started.load(), c.expected_threads);
    EXPECT_EQ(starter.finished.load(), starter.started.load());
  }
}

// Each item hands `pieces` pieces of `piece` bytes; the taker holds item 0's first piece until
// `stall_until` bytes of the items after it were handed over, so the limits are reached.
struct PieceRun {
  std::size_t count = 12;
  std::size_t pieces = 5;
  std::size_t piece = 10;
  OrderedJobsLimits limits;
  std::size_t stall_until = 0;
  std::size_t begun_until = 0;  // or until this many items were begun
};

OrderedJobsPeaks RunPieces(const PieceRun& run, std::vector<std::string>& taken) {
  Gate handed_ahead, begun;
  const auto peaks = RunOrderedPieces<std::string>(
      run.count, run.limits,
      [&] {
        return [&](std::size_t i, PieceSink<std::string>& sink) {
          // Counted before the first hand-over, so an item whose job is then blocked by the byte
          // limits still counts as begun.
          begun.Add(1);
          for (std::size_t k = 0; k < run.pieces; ++k) {
            std::string piece = std::to_string(i) + "." + std::to_string(k);
            if (!sink.Hand(piece, run.piece)) return;
            // Added after Hand returns, so these are bytes the limits let in. Item 0 is left out
            // because its bytes count as held by the item being taken, not ahead.
            if (i > 0) handed_ahead.Add(run.piece);
          }
        };
      },
      [&](std::size_t, std::string& piece) {
        // Holds for the very first piece alone. The take runs outside the runner's lock, so
        // workers go on filling the limits while item 0 stays the one being taken.
        if (taken.empty()) {
          handed_ahead.WaitFor(run.stall_until);
          begun.WaitFor(run.begun_until);
        }
        taken.push_back(piece);
        return true;
      },
      [&](std::size_t i) {
        taken.push_back("end " + std::to_string(i));
        return true;
      });
  return peaks;
}

TEST(OrderedJobsTest, LimitsAreReachedAndNeverPassed) {
  struct Case {
    const char* name;
    std::size_t threads, ahead, held_ahead, held_taken, stall_until, begun_until;
    // A 0 here means that the peak depends on timing and is checked against its limit alone. For
    // "count", items 0, 1 and 2 begin while item 0 is held, so the peak is 3. For "bytes ahead",
    // other workers hand over ten pieces of 10 bytes, exactly 100, and the next one waits. The
    // one-thread case must not stall: its worker would block inside item 0, whose 50 bytes exceed
    // the 20 allowed, and reach no later item.
    std::size_t peak_ahead, peak_held_ahead;
  };
  for (const Case& c : {
           Case{"count", 8, 3, kNoByteLimit, kNoByteLimit, 0, 3, 3, 0},
           Case{"bytes ahead", 4, 6, 100, 20, 100, 0, 0, 100},
           Case{"bytes, one thread", 1, 12, 30, 20, 0, 0, 0, 0},
       }) {
    SCOPED_TRACE(c.name);
    PieceRun run;
    run.limits.threads = c.threads;
    run.limits.ahead = c.ahead;
    run.limits.held_ahead = c.held_ahead;
    run.limits.held_taken = c.held_taken;
    run.stall_until = c.stall_until;
    run.begun_until = c.begun_until;
    std::vector<std::string> taken;
    const OrderedJobsPeaks peaks = RunPieces(run, taken);
    EXPECT_LE(peaks.ahead, c.ahead);
    EXPECT_LE(peaks.held_ahead, c.held_ahead);
    // A piece larger than the limit still goes when its item holds nothing, so the bound is the
    // larger of the two.
    EXPECT_LE(peaks.held_taken, std::max(c.held_taken, run.piece));
    if (c.peak_ahead > 0) {
      EXPECT_EQ(peaks.ahead, c.peak_ahead);
    }
    if (c.peak_held_ahead > 0) {
      EXPECT_EQ(peaks.held_ahead, c.peak_held_ahead);
    }
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < run.count; ++i) {
      for (std::size_t k = 0; k < run.pieces; ++k) {
        expected.push_back(std::to_string(i) + "." + std::to_string(k));
      }
      expected.push_back("end " + std::to_string(i));
    }
    EXPECT_EQ(taken, expected);
  }
}

TEST(OrderedJobsTest, TheItemTakenStreamsBeforeItsJobEnds) {
  // Item 0's job waits for its first piece to be taken before it hands the second: without
  // streaming the run would never end.
  for (const std::size_t threads : {0, 1, 3}) {
    Gate first_taken;
    std::vector<std::string> taken;
    OrderedJobsLimits limits;
    limits.threads = threads;
    limits.ahead = 4;
    // Items 1 and 2 share one byte ahead, so one of their pieces can wait and the next blocks its
    // worker. Even if "2a" takes that byte, item 1 goes on once its turn comes, as its pieces then
    // fall under the other limit.
    limits.held_ahead = 1;
    RunOrderedPieces<std::string>(
        3, limits,
        [&] {
          return [&](std::size_t i, PieceSink<std::string>& sink) {
            std::string piece = std::to_string(i) + "a";
            sink.Hand(piece, 1);
            // The first piece taken is "0a", so a count of 1 proves that it arrived while this job
            // was still running. On the caller's thread Hand has already called the take by now.
            if (i == 0) first_taken.WaitFor(1);
            piece = std::to_string(i) + "b";
            sink.Hand(piece, 1);
          };
        },
        [&](std::size_t, std::string& piece) {
          taken.push_back(piece);
          first_taken.Add(1);
          return true;
        },
        [](std::size_t) { return true; });
    EXPECT_EQ(taken, (std::vector<std::string>{"0a", "0b", "1a", "1b", "2a", "2b"}));
  }
}

enum class Fault { kMakeThrows, kMakeRunsOutOfMemory, kTakeThrows, kTakeStops, kSetUpThrows };

TEST(OrderedJobsTest, AFaultEndsTheRunAndEveryThreadIsJoined) {
  constexpr std::size_t kFaulty = 5;
  struct Case {
    Fault fault;
    const char* thrown;  // the exception's kind, or null for none
    // A make that fails at item 5 leaves items 0 to 4 taken, since its exception waits for the
    // item's turn. The take throws before it appends, also giving 5, but stops after appending,
    // giving 6.
    std::size_t taken;   // items taken before the run ended
  };
  for (const std::size_t threads : {0, 1, 4}) {
    for (const Case& c : {Case{Fault::kMakeThrows, "runtime_error", kFaulty},
                          Case{Fault::kMakeRunsOutOfMemory, "bad_alloc", kFaulty},
                          Case{Fault::kTakeThrows, "runtime_error", kFaulty},
                          Case{Fault::kTakeStops, nullptr, kFaulty + 1},
                          Case{Fault::kSetUpThrows, "runtime_error", 0}}) {
      SCOPED_TRACE(testing::Message()
                   << threads << " threads, fault " << static_cast<int>(c.fault));
      CountingStarter starter;
      std::vector<std::size_t> taken;
      OrderedJobsLimits limits;
      limits.threads = threads;
      // While item 5 is being taken, items up to 7 may have begun; these must not show up in what
      // was taken.
      limits.ahead = 3;
      std::string thrown = "none";
      try {
        RunOrderedJobs<std::size_t>(
            40, limits,
            [&] {
              // Runs once on each worker, so no worker gets as far as an item and the caller gets
              // the exception with nothing taken.
              if (c.fault == Fault::kSetUpThrows) throw std::runtime_error("set-up");
              return [&](std::size_t i) {
                if (i == kFaulty && c.fault == Fault::kMakeThrows) throw std::runtime_error("make");
                if (i == kFaulty && c.fault == Fault::kMakeRunsOutOfMemory) throw std::bad_alloc();
                return i;
              };
            },
            [&](std::size_t i, std::size_t&&) {
              if (i == kFaulty && c.fault == Fault::kTakeThrows) throw std::runtime_error("take");
              taken.push_back(i);
              return !(i == kFaulty && c.fault == Fault::kTakeStops);
            },
            starter.Starter());
      } catch (const std::bad_alloc&) {
        thrown = "bad_alloc";
      } catch (const std::runtime_error&) {
        thrown = "runtime_error";
      }
      EXPECT_EQ(thrown, c.thrown != nullptr ? c.thrown : "none");
      ASSERT_EQ(taken.size(), c.taken);
      for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
      // Holds after a throw too: the runner joins its workers while the exception unwinds, before
      // the handlers above run.
      EXPECT_EQ(starter.finished.load(), starter.started.load());
    }
  }
}

}  // namespace
}  // namespace quillet
