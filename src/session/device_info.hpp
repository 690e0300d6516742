// The device fingerprint: its record and the best-effort probes that fill it from the system's
// files, the environment and a few system calls. Every probe reads below a root folder and from
// an environment map, so that tests run on fixture trees. Does not store or send the record
// (device_info_store.hpp) and never logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvix::launcher::session {

/// The description of the computer sent to the account service. The declaration order is the
/// wire order of the device report, field by field; every field is optional.
struct DeviceFingerprint {
  /// Always "Linux".
  std::optional<std::string> os_family;
  /// Distribution name and version from the os-release file (≤ 32 bytes).
  std::optional<std::string> os_name;
  /// The kernel's release string (≤ 32 bytes).
  std::optional<std::string> kernel_release;
  /// The architecture the program was built for (≤ 16 bytes).
  std::optional<std::string> arch;
  /// The user's locale as a language tag such as pt-BR (≤ 16 bytes).
  std::optional<std::string> locale;
  /// The interface language's code; filled only when the record is sent.
  std::optional<std::string> ui_language;
  /// Time-zone name such as Europe/Berlin (≤ 64 bytes).
  std::optional<std::string> timezone;
  /// The renderer's graphics backend; filled only when sent (≤ 16 bytes).
  std::optional<std::string> render_backend;
  /// Processor model name (≤ 96 bytes).
  std::optional<std::string> cpu_model;
  /// Never filled on this platform.
  std::optional<std::uint16_t> spare_count_1;
  /// Hardware threads this process may run on, after a control-group CPU quota.
  std::optional<std::uint16_t> cpu_threads;
  /// The graphics adapter's name; filled only when sent (≤ 96 bytes).
  std::optional<std::string> gpu_name;
  /// From a GPU entry when sent; never on this platform.
  std::optional<std::uint32_t> gpu_number;
  /// From a GPU entry when sent (≤ 64 bytes); never on this platform.
  std::optional<std::string> gpu_detail_long;
  /// From a GPU entry when sent (≤ 32 bytes); never on this platform.
  std::optional<std::string> gpu_detail_short;
  /// Total memory in MiB.
  std::optional<std::uint32_t> ram_mib;
  /// Never filled on this platform.
  std::optional<std::uint16_t> spare_count_2;
  std::optional<std::uint16_t> spare_count_3;
  std::optional<std::uint16_t> spare_count_4;
  /// Space available to the user under the home folder, in MiB.
  std::optional<std::uint64_t> disk_free_mib;
  /// Serial number of the disk holding the root file system (≤ 64 bytes).
  std::optional<std::string> disk_id;
  /// Firmware or board UUID, else "mid:" and the OS machine id in UUID groups (≤ 40 bytes).
  std::optional<std::string> machine_id;
  /// Lower-case hardware address of the preferred physical network interface.
  std::optional<std::string> mac_address;

  friend bool operator==(const DeviceFingerprint&, const DeviceFingerprint&) = default;
};

/// One graphics adapter of a GPU list (always empty on this platform).
struct GpuEntry {
  std::string name;
  std::optional<std::string> detail_long;
  std::optional<std::string> detail_short;
  std::optional<std::uint32_t> number;
  friend bool operator==(const GpuEntry&, const GpuEntry&) = default;
};

/// What the collector found: the record and the GPU list beside it.
struct CollectedDeviceInfo {
  DeviceFingerprint fingerprint;
  std::vector<GpuEntry> gpus;
};

/// Where the probes look. The defaults are the running system; tests point `root` at a fixture
/// tree and give their own environment and system answers.
struct ProbeSources {
  /// Every absolute system path ("/etc/os-release", "/sys/...") is read below this folder.
  std::filesystem::path root = "/";
  /// The environment (`LC_ALL`, `LC_MESSAGES`, `LANG`, `TZ`, `HOME`).
  std::map<std::string, std::string, std::less<>> env;
  /// The kernel release as uname gives it (raw bytes); nothing asks uname.
  std::optional<std::string> kernel_release;
  /// The number of CPUs in the process's affinity mask; nothing asks the system.
  std::optional<unsigned> affinity_cpus;

  /// The running system: root "/", the process environment, no overrides.
  static ProbeSources system();
};

/// Collects the fingerprint of the running system; blocking, never fails, never logs.
[[nodiscard]] CollectedDeviceInfo collect_device_info();
/// The same from the given sources.
[[nodiscard]] CollectedDeviceInfo collect_device_info(const ProbeSources& sources);

/// `text` without Unicode White_Space at both ends, then cut at the last UTF-8 character
/// boundary at or below `limit` bytes; may be empty. Invalid UTF-8 is first made valid (each
/// bad sequence becomes U+FFFD).
[[nodiscard]] std::string trim_to_limit(std::string_view text, std::size_t limit);

/// The value of `key` in an os-release style text: the first line starting with exactly
/// "<key>=" decides; its value trimmed and stripped of leading and trailing double quotes;
/// empty gives nothing.
[[nodiscard]] std::optional<std::string> os_release_value(std::string_view text, std::string_view key);

/// The network-interface order: interfaces without "wireless" first, then by name in byte
/// order (absent names first).
[[nodiscard]] std::pair<bool, std::optional<std::string>> net_interface_sort_key(
    const std::filesystem::path& interface_dir);

}  // namespace orvix::launcher::session
