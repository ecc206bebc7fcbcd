// The worker-thread pieces: the error queue, the posts of a worker shown by
// the user-interface thread, the stop request and the bounded wait for a
// worker that does not stop.
#include "scan/engine/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/errors.h"
#include "base/log_test_support.h"
#include "base/messages.h"
#include "vorlan/base_exports.h"

namespace {

class WorkerQueues : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    dl_InitLogFileName();
  }
};

TEST_F(WorkerQueues, ErrorQueueKeepsTheOldestFirstAndDropsBeyond256) {
  WorkerErrorQueue queue;
  for (int i = 0; i < WorkerErrorQueue::kCapacity + 3; ++i) queue.Post(i + 1);
  EXPECT_EQ(queue.Count(), WorkerErrorQueue::kCapacity);
  EXPECT_EQ(LinesWith(ReadFile(kLogFile), "CSPS:: Error queue full").size(), 3u);
  i32 error = 0;
  ASSERT_TRUE(queue.Take(&error));
  EXPECT_EQ(error, 1);
  ASSERT_TRUE(queue.Take(&error));
  EXPECT_EQ(error, 2);
  queue.Post(999);
  while (queue.Count() > 1) ASSERT_TRUE(queue.Take(&error));
  ASSERT_TRUE(queue.Take(&error));
  EXPECT_EQ(error, 999);
  EXPECT_FALSE(queue.Take(&error));
}

// A one-shot gate a test opens for a worker.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// A worker's reports and traces reach neither the host nor the log until
// the user-interface thread drains them, in order.
TEST_F(WorkerQueues, ReportsOfAWorkerWaitForTheUserInterfaceThread) {
  DebugFlag = 1;
  WorkerPostQueue posts;
  WorkerThread worker;
  ASSERT_TRUE(worker.Start(
      [](std::stop_token) {
        TracePrintf("%s", "worker line\n");
        ReportError(err::kNoImages);
      },
      &posts, WorkerPriority::kTimeCritical));
  ASSERT_TRUE(worker.WaitForEnd(30000, 25));
  EXPECT_TRUE(worker.Release());
  EXPECT_EQ(posts.Pending(), 2u);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(LinesWith(ReadFile(kLogFile), "worker line").empty());

  posts.Drain();
  EXPECT_EQ(posts.Pending(), 0u);
  ASSERT_EQ(Boxes().size(), 1u);
  const std::string log = ReadFile(kLogFile);
  EXPECT_EQ(LinesWith(log, "worker line").size(), 1u);
  EXPECT_LT(log.find("worker line"), log.find("ERROR : "));
}

// A worker that polls its stop token ends at the request; the wait sees it
// end and the thread is joined.
TEST_F(WorkerQueues, StopRequestEndsAPollingWorker) {
  WorkerPostQueue posts;
  WorkerThread worker;
  std::atomic<int> rounds{0};
  ASSERT_TRUE(worker.Start(
      [&rounds](std::stop_token stop) {
        while (!stop.stop_requested()) {
          rounds.fetch_add(1, std::memory_order_relaxed);
          std::this_thread::yield();
        }
      },
      &posts, WorkerPriority::kHighest));
  while (rounds.load() == 0) std::this_thread::yield();
  EXPECT_TRUE(worker.Active());
  EXPECT_FALSE(worker.Release());  // still running: not joined
  worker.RequestStop();
  EXPECT_TRUE(worker.WaitForEnd(30000, 25));
  EXPECT_TRUE(worker.Release());
  EXPECT_FALSE(worker.Exists());
}

// A worker that does not stop: the wait gives up after exactly 30 s of
// 25 ms sleeps on the manual clock; the thread stays until it ends.
TEST_F(WorkerQueues, StuckWorkerTimesOutAfterThirtySecondsOfSleeps) {
  WorkerPostQueue posts;
  WorkerThread worker;
  auto gate = std::make_shared<Gate>();
  ASSERT_TRUE(worker.Start([gate](std::stop_token) { gate->Wait(); }, &posts,
                           WorkerPriority::kTimeCritical));
  worker.RequestStop();
  const std::uint64_t before = clock_.Milliseconds();
  EXPECT_FALSE(worker.WaitForEnd(30000, 25));
  EXPECT_EQ(clock_.Milliseconds() - before, 30000u);
  EXPECT_TRUE(worker.Exists());
  gate->Open();
  EXPECT_TRUE(worker.WaitForEnd(30000, 25));
  EXPECT_TRUE(worker.Release());
}

// An owner that must go while its worker still runs lets the thread go on
// alone; what the body holds stays alive until it ends.
TEST_F(WorkerQueues, OwnerGoneLetsTheStuckWorkerFinishAlone) {
  auto gate = std::make_shared<Gate>();
  auto finished = std::make_shared<Gate>();
  auto posts = std::make_shared<WorkerPostQueue>();
  {
    WorkerThread worker;
    ASSERT_TRUE(worker.Start(
        [gate, finished, posts](std::stop_token) {
          gate->Wait();
          finished->Open();
        },
        posts.get(), WorkerPriority::kHighest));
  }
  gate->Open();
  finished->Wait();
}

TEST_F(WorkerQueues, SecondStartWhileAThreadExistsIsRefused) {
  WorkerPostQueue posts;
  WorkerThread worker;
  auto gate = std::make_shared<Gate>();
  ASSERT_TRUE(
      worker.Start([gate](std::stop_token) { gate->Wait(); }, &posts, WorkerPriority::kHighest));
  EXPECT_FALSE(worker.Start([](std::stop_token) {}, &posts, WorkerPriority::kHighest));
  gate->Open();
  EXPECT_TRUE(worker.WaitForEnd(30000, 25));
  EXPECT_TRUE(worker.Release());
}

}  // namespace
