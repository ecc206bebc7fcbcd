// Output that a worker thread may not make itself. The host's services,
// message boxes included, belong to the user-interface thread; a worker
// thread installs a sink for itself, and the error reports and trace lines
// made on that thread go to the sink, which keeps them until the
// user-interface thread shows and logs them. Threads without a sink (the
// user-interface thread) report and trace as usual.
#pragma once

class ThreadPostSink {
 public:
  virtual ~ThreadPostSink() = default;
  // An error report, already formatted (at most 511 characters).
  virtual void PostError(unsigned code, const char* text) = 0;
  // A trace line, already formatted.
  virtual void PostTrace(const char* text) = 0;
};

// The calling thread's sink, or null.
ThreadPostSink* CurrentThreadPostSink();
// Installs (or with null removes) the calling thread's sink.
void SetCurrentThreadPostSink(ThreadPostSink* sink);
