/*
 * Drains the loggers, then the C++ and C streams, because `_exit` discards whatever is still
 * buffered.
 */
#include "src/shell/process_exit.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include <spdlog/spdlog.h>

namespace orvix::launcher::shell {

void end_process_now(int status) {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  std::cout.flush();
  std::cerr.flush();
  // Null flushes every open C output stream.
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace orvix::launcher::shell
