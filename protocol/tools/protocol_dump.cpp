// protocol-dump: reads "client HEX" / "server HEX" lines from standard input and answers each
// with one line on standard output, flushed at once, for reading captures and replaying corpora.
#include <exception>
#include <iostream>
#include <string>

#include "dump_line.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    // Nothing may end the run early: a line that cannot be answered still gets its answer.
    try {
      std::cout << orvix::protocol::dump_line(line) << '\n';
    } catch (const std::exception& e) {
      std::cout << "error " << e.what() << '\n';
    } catch (...) {
      std::cout << "error unexpected failure\n";
    }
    std::cout.flush();
  }
  return 0;
}
