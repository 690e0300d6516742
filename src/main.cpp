// Program entry: assembles the application from its plugins and runs it.
#include "orvix/engine/log.hpp"

int main() {
  orvix::log::init();
  return 0;
}
