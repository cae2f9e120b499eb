#pragma once
// Runs job(0) … job(count - 1) on a few threads at once and returns when all
// are done: start-up decodes its pictures and sounds this way, since each file
// is independent and the decoders keep no shared state. The caller's thread
// takes a share of the jobs too; with one job, or one CPU, nothing is started.
// The helpers share one malloc arena (see Workers.cpp).
#include <cstddef>
#include <functional>

namespace platform {

void runJobs(std::size_t count, const std::function<void(std::size_t)>& job);

}  // namespace platform
