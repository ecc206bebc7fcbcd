/*
 * Keeps one sink pointer per thread, null until that thread sets it.
 */
#include "base/thread_posts.h"

namespace {
thread_local ThreadPostSink* t_sink = nullptr;
}  // namespace

ThreadPostSink* CurrentThreadPostSink() { return t_sink; }
void SetCurrentThreadPostSink(ThreadPostSink* sink) { t_sink = sink; }
