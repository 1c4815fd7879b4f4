#pragma once
// Jobs run on a few threads, their results handed back one by one in the
// order the jobs were given, whatever the order they finish in. At most
// `window` jobs are in flight: giving one more first hands back the oldest,
// waiting for it if need be, so that memory stays flat however many jobs
// there are. Results are handed back on the thread that gives the jobs.
//
// The giving thread is one of the threads: whenever it must wait for the
// oldest result it runs a job that no thread has taken yet, the oldest first.
// The others are started one at a time, as they are needed: only when a job
// is given while another still waits for a thread and none is free, and never
// more than `threads` less the giving thread. So one job runs on the giving
// thread alone, and two on two threads, whatever `threads` allows.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace samdsk {

template <typename Result>
class OrderedPool {
 public:
  // `threads`: at most this many threads run jobs, the giving thread among
  // them (0 counts as 1). `deliver` may throw: the pool then stops its
  // threads before the exception leaves it.
  OrderedPool(unsigned threads, std::size_t window, std::function<void(Result&&)> deliver)
      : mostStarted_(threads <= 1 ? 0 : threads - 1),
        window_(window == 0 ? 1 : window),
        deliver_(std::move(deliver)) {}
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
    bool startOne = false;
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(slot);
      startOne = waiting_.size() > 1 && idle_ == 0 && workers_.size() < mostStarted_;
    }
    if (startOne) {
      workers_.emplace_back([this] { work(); });
    } else {
      workAvailable_.notify_one();
    }
  }

  // Hands back every result still in flight.
  void finish() {
    while (!inFlight_.empty()) deliverOldest();
  }

  // The threads started so far, the giving thread not counted.
  std::size_t threadsStarted() const { return workers_.size(); }

 private:
  struct Slot {
    std::function<Result()> job;
    Result result{};
    bool done = false;
  };

  // Runs `slot`'s job and keeps its result; on any thread.
  void run(const std::shared_ptr<Slot>& slot) {
    Result result = slot->job();
    {
      std::lock_guard lock(mutex_);
      slot->result = std::move(result);
      slot->job = nullptr;
      slot->done = true;
    }
    jobDone_.notify_all();
  }

  void work() {
    for (;;) {
      std::shared_ptr<Slot> slot;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        workAvailable_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        --idle_;
        if (stopping_) return;
        slot = std::move(waiting_.front());
        waiting_.pop_front();
      }
      run(slot);
    }
  }

  void deliverOldest() {
    std::shared_ptr<Slot> oldest = std::move(inFlight_.front());
    inFlight_.pop_front();
    for (;;) {
      std::shared_ptr<Slot> untaken;
      {
        std::unique_lock lock(mutex_);
        // Nothing left for the giving thread to run: wait for the oldest.
        jobDone_.wait(lock, [&] { return oldest->done || !waiting_.empty(); });
        if (oldest->done) break;
        untaken = std::move(waiting_.front());
        waiting_.pop_front();
      }
      run(untaken);
    }
    deliver_(std::move(oldest->result));
  }

  const std::size_t mostStarted_;  // threads that may be started besides the giving one
  const std::size_t window_;
  std::function<void(Result&&)> deliver_;
  std::deque<std::shared_ptr<Slot>> inFlight_;  // the giving thread's alone
  std::vector<std::thread> workers_;            // likewise
  std::mutex mutex_;
  std::condition_variable workAvailable_, jobDone_;
  std::deque<std::shared_ptr<Slot>> waiting_;  // given, and taken by no thread yet
  std::size_t idle_ = 0;                       // threads waiting for a job
  bool stopping_ = false;
};

}  // namespace samdsk
