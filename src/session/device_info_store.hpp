// The process-wide device-information store, the collector thread that fills it once per run,
// and the preparation of the copy that the server connection sends before a sign-in-completing
// request. Does not probe the system itself (device_info.hpp) nor encode the wire message.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvix/protocol/device_record.hpp"
#include "src/session/device_info.hpp"

namespace orvix::launcher::session {

/// The log target of the device-information plugin and collector.
inline constexpr std::string_view k_device_info_log_target = "orvix_launcher::core::device_info";

/// The graphics backend and adapter the window renders with.
struct RenderAdapter {
  /// The renderer's name of its backend, such as "Vulkan" or "Gl".
  std::string backend;
  /// The adapter's name as the graphics driver reports it.
  std::string name;
  friend bool operator==(const RenderAdapter&, const RenderAdapter&) = default;
};

/// The store of the device identity, guarded by one lock that is held only to move values in
/// or copy them out (never around file, network or log work). Each field is written at most
/// once per run and never cleared.
class DeviceInfoSlot {
 public:
  /// The one store of the process; created before first use and never destroyed.
  static DeviceInfoSlot& global();

  /// Stores the collector's record and GPU list, replacing whatever was there.
  void store_collected(CollectedDeviceInfo collected);
  /// Stores the render adapter, replacing whatever was there.
  void store_render_adapter(RenderAdapter adapter);

  /// Nothing before the collector has stored its record; otherwise a deep copy with
  /// `ui_language` set to `ui_language_code` and the render adapter and chosen GPU entry's
  /// fields filled as the device report needs them. The stored record is never changed.
  [[nodiscard]] std::optional<DeviceFingerprint> report_for_send(std::string_view ui_language_code) const;

  /// The stored render adapter, for tests and diagnostics.
  [[nodiscard]] std::optional<RenderAdapter> render_adapter() const;

 private:
  mutable std::mutex mutex_;
  std::optional<DeviceFingerprint> fingerprint_;
  std::vector<GpuEntry> gpus_;
  std::optional<RenderAdapter> render_adapter_;
};

/// The device report the server connection sends before `VerifyLoginCode`,
/// `VerifyRegistrationCode`, `RefreshSession` and `CompleteRegistration`: the global store's
/// prepared copy with the given interface language code ("en", "pt-BR", ...), or nothing while
/// collection has not finished.
[[nodiscard]] std::optional<DeviceFingerprint> device_report_for_send(std::string_view ui_language_code);
/// The same with the code of the process-wide current interface language, as the server
/// connection calls it from its own thread.
[[nodiscard]] std::optional<DeviceFingerprint> device_report_for_send();

/// The wire record of a device report (`ClientMessage` tag 58): the same 23 fields in the same
/// order, each copied as it is.
[[nodiscard]] protocol::DeviceRecord to_device_record(const DeviceFingerprint& fingerprint);

/// Body of the collector thread: collects, then stores into `slot`. Logs nothing.
void device_info_thread(DeviceInfoSlot& slot, const std::function<CollectedDeviceInfo()>& collect);

/// Starts the detached thread "device-info" running `device_info_thread` (default stack size,
/// never joined). When the thread cannot be created logs WARN "device-info: failed to start
/// collector thread: {}" and returns false; the store then stays empty for the run.
bool start_device_info_collector(DeviceInfoSlot& slot = DeviceInfoSlot::global(),
                                 std::function<CollectedDeviceInfo()> collect = [] { return collect_device_info(); });

}  // namespace orvix::launcher::session
