// The update manifest: fetching it, reading it strictly and keeping the releases this computer
// can use. Owns the manifest format and the release rules; does not apply the result to the
// library (the library's systems do).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvix/expected.hpp"
#include "src/base/strict_json.hpp"
#include "src/net/https_client.hpp"
#include "src/packages/release.hpp"

namespace orvix::launcher::packages {

/// One release entry exactly as the manifest states it, before validation.
struct ApiRelease {
  std::string component;
  std::string version;
  std::string url;
  std::string sha256;
  std::string exe;
  std::optional<std::string> min_supported_version;
  std::uint64_t size = 0;
  std::optional<std::string> signature;
  bool encrypted = false;
};

/// The processor family releases are chosen for.
enum class HostArch { X64, Arm64 };

/// The family of a machine name as uname gives it: "arm64" and "aarch64" are arm64, all else x64.
HostArch host_arch_from_machine(std::string_view machine);
/// This computer's family; x64 when the system cannot say.
HostArch host_arch();

/// True when `exe` is a bare executable name: non-empty, not "." or "..", not starting with
/// "-", not ending in ".exe" (any case), only ASCII letters, digits, ".", "_" and "-".
bool is_bare_exe_name(std::string_view exe);

/// Reads one release entry; errors name the member ("missing field `url`", ...).
Expected<ApiRelease, std::string> read_api_release(const base::json::Value& value);

/// Turns a manifest body into the releases for `host`, or the translated failure text
/// ("manifest-error-invalid" or "manifest-error-schema"). Invalid entries are dropped with a
/// warning and never fail the manifest.
Expected<ManifestData, base::Error> manifest_from_text(std::string_view body, bool allow_http, HostArch host);

/// Downloads and reads the manifest at `url` (at most about 40 s), or the translated failure.
/// `client_options` fixes the connection settings other than the time-outs (tests pass their CA).
Expected<ManifestData, base::Error> fetch_manifest(std::string_view url, bool allow_http,
                                                   net::HttpsClientOptions client_options = {});

}  // namespace orvix::launcher::packages
