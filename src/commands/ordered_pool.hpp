#pragma once
// Jobs run on a few threads, their results handed back one by one in the
// order the jobs were given, whatever the order they finish in. At most
// `window` jobs are in flight: giving one more first hands back the oldest,
// waiting for it if need be, so that memory stays flat however many jobs
// there are. Results are handed back on the thread that gives the jobs.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace samdsk::commands {

template <typename Result>
class OrderedPool {
 public:
  // `deliver` may throw: the pool then stops its threads before the
  // exception leaves it.
  OrderedPool(unsigned threads, std::size_t window, std::function<void(Result&&)> deliver)
      : window_(window == 0 ? 1 : window), deliver_(std::move(deliver)) {
    if (threads == 0) threads = 1;
    for (unsigned k = 0; k < threads; ++k) workers_.emplace_back([this] { work(); });
  }
  ~OrderedPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // `job` must not throw.
  void submit(std::function<Result()> job) {
    while (inFlight_.size() >= window_) deliverOldest();
    auto slot = std::make_shared<Slot>();
    slot->job = std::move(job);
    inFlight_.push_back(slot);
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(slot);
    }
    workAvailable_.notify_one();
  }

  // Hands back every result still in flight.
  void finish() {
    while (!inFlight_.empty()) deliverOldest();
  }

 private:
  struct Slot {
    std::function<Result()> job;
    Result result{};
    bool done = false;
  };

  void work() {
    for (;;) {
      std::shared_ptr<Slot> slot;
      {
        std::unique_lock lock(mutex_);
        workAvailable_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        slot = std::move(waiting_.front());
        waiting_.pop_front();
      }
      Result result = slot->job();
      {
        std::lock_guard lock(mutex_);
        slot->result = std::move(result);
        slot->job = nullptr;
        slot->done = true;
      }
      jobDone_.notify_all();
    }
  }

  void deliverOldest() {
    std::shared_ptr<Slot> oldest = std::move(inFlight_.front());
    inFlight_.pop_front();
    {
      std::unique_lock lock(mutex_);
      jobDone_.wait(lock, [&] { return oldest->done; });
    }
    deliver_(std::move(oldest->result));
  }

  const std::size_t window_;
  std::function<void(Result&&)> deliver_;
  std::deque<std::shared_ptr<Slot>> inFlight_;  // the giving thread's alone
  std::mutex mutex_;
  std::condition_variable workAvailable_, jobDone_;
  std::deque<std::shared_ptr<Slot>> waiting_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace samdsk::commands
