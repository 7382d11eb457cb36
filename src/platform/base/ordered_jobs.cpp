#include "platform/base/ordered_jobs.h"

#include <new>
#include <system_error>

namespace quillet {

WorkerThreads::WorkerThreads(ThreadStarter starter) : starter_(std::move(starter)) {
  if (!starter_) starter_ = [](std::function<void()> work) { return std::thread(std::move(work)); };
}

WorkerThreads::~WorkerThreads() {
  JoinAll();
}

std::size_t WorkerThreads::Start(std::size_t count, const std::function<void()>& work) {
  for (std::size_t i = 0; i < count; ++i) {
    try {
      threads_.push_back(starter_(work));
    } catch (const std::system_error&) {
      break;  // the system has no more threads to give: those started do the work
    } catch (const std::bad_alloc&) {
      break;  // nor memory for another: the same
    }
  }
  return threads_.size();
}

void WorkerThreads::JoinAll() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

}  // namespace quillet
