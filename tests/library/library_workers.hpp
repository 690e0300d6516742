// The end of a test that ran the game library: a worker still in flight when the test program
// exits would meet libraries already torn down (OpenSSL's atexit cleanup), so the test's app
// waits for every worker before it goes.
#pragma once

#include <chrono>
#include <thread>

#include "src/library/library_jobs.hpp"

namespace orvix::launcher::library::test {

/// Waits until no library worker runs, 10 s at most; false when one still runs then.
inline bool wait_for_library_workers() {
  for (int i = 0; i < 1000 && running_library_workers() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return running_library_workers() == 0;
}

}  // namespace orvix::launcher::library::test
