// Owns the device record that `DeviceReport` carries: 23 optional fields in wire order. It does
// not collect anything; the session-and-device module fills it from the fingerprint of this run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orvix/protocol/reflect.hpp"

namespace orvix::protocol {

/// The computer as the account service sees it. Every field is optional; an absent one costs a
/// single presence bit. Limits are the collector's to apply, the codec writes what it is given.
struct DeviceRecord {
  /// The operating-system family, "Linux".
  std::optional<std::string> os_family;
  /// The operating-system name from the os-release file.
  std::optional<std::string> os_name;
  /// The kernel release.
  std::optional<std::string> kernel_release;
  /// The processor architecture.
  std::optional<std::string> arch;
  /// The user's locale from the environment.
  std::optional<std::string> locale;
  /// The code of the current interface language, set when the report is sent.
  std::optional<std::string> ui_language;
  /// The time zone.
  std::optional<std::string> timezone;
  /// The render adapter's graphics backend (at most 16 bytes), set when sending once known.
  std::optional<std::string> gpu_backend;
  /// The processor model.
  std::optional<std::string> cpu_model;
  /// Nothing fills it on this platform: always absent.
  std::optional<std::uint16_t> unused_10;
  /// The number of processor threads (at most 65,535); absent when zero.
  std::optional<std::uint16_t> cpu_threads;
  /// The render adapter's name (at most 96 bytes), set when sending once known.
  std::optional<std::string> gpu_name;
  /// A number of the graphics-adapter list entry; that list stays empty here, so always absent.
  std::optional<std::uint32_t> adapter_number;
  /// A text of the graphics-adapter list entry (at most 64 bytes); always absent here.
  std::optional<std::string> adapter_text;
  /// A second text of the graphics-adapter list entry (at most 32 bytes); always absent here.
  std::optional<std::string> adapter_detail;
  /// Physical memory in MiB.
  std::optional<std::uint32_t> ram_mib;
  /// Nothing fills it on this platform: always absent.
  std::optional<std::uint16_t> unused_17;
  /// Nothing fills it on this platform: always absent.
  std::optional<std::uint16_t> unused_18;
  /// Nothing fills it on this platform: always absent.
  std::optional<std::uint16_t> unused_19;
  /// Free disk space in MiB.
  std::optional<std::uint64_t> disk_free_mib;
  /// The disk identifier.
  std::optional<std::string> disk_id;
  /// The machine identifier.
  std::optional<std::string> machine_id;
  /// The network hardware address.
  std::optional<std::string> mac_address;
  ORVIX_FIELDS(DeviceRecord, os_family, os_name, kernel_release, arch, locale, ui_language, timezone, gpu_backend,
               cpu_model, unused_10, cpu_threads, gpu_name, adapter_number, adapter_text, adapter_detail, ram_mib,
               unused_17, unused_18, unused_19, disk_free_mib, disk_id, machine_id, mac_address);
};

}  // namespace orvix::protocol
