// Owns the line protocol of the protocol-dump tool: one input line ("client HEX" or "server HEX")
// to one output line. It does not read or write streams; main does.
#pragma once

#include <string>
#include <string_view>

namespace orvix::protocol {

/// The answer to one input line: "ok HEX2" for a client payload that decodes, "ok HEX2 LOGFORM"
/// for a server payload, "error REASON" otherwise. HEX2 is the decoded value encoded again.
std::string dump_line(std::string_view line);

}  // namespace orvix::protocol
