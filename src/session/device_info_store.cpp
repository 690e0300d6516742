/*
 * Joins what two independent producers deliver, the collector thread and the render-adapter
 * capture, into one report built on demand. Both write under the slot's mutex, and report_for_send
 * holds it while it copies the fingerprint and fills in the graphics fields. Without a fingerprint
 * there is no report, while a missing adapter only makes the GPU list the source of the name.
 */
#include "src/session/device_info_store.hpp"

#include <pthread.h>

#include <exception>
#include <thread>

#include "orvix/engine/log.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::session {

namespace {

// ASCII letters compared without case; every other byte exactly; lengths must match.
bool same_name_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only A to Z are folded, so the C locale has no influence and the bytes of multi-byte UTF-8
  // characters compare as they are.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Tries the entry named like the render adapter, then the first with a detail_short, then the
// first of all; null means an empty list. The result points into `gpus`, so report_for_send must
// keep its lock while using it.
const GpuEntry* choose_gpu(const std::vector<GpuEntry>& gpus, const std::optional<RenderAdapter>& adapter) {
  if (adapter) {
    for (const GpuEntry& g : gpus)
      if (same_name_ignoring_ascii_case(g.name, adapter->name)) return &g;
  }
  for (const GpuEntry& g : gpus)
    if (g.detail_short) return &g;
  return gpus.empty() ? nullptr : &gpus.front();
}

}  // namespace

DeviceInfoSlot& DeviceInfoSlot::global() {
  static DeviceInfoSlot* slot = new DeviceInfoSlot();  // never destroyed: detached threads use it
  return *slot;
}

void DeviceInfoSlot::store_collected(CollectedDeviceInfo collected) {
  std::lock_guard lock(mutex_);
  fingerprint_ = std::move(collected.fingerprint);
  gpus_ = std::move(collected.gpus);
}

void DeviceInfoSlot::store_render_adapter(RenderAdapter adapter) {
  std::lock_guard lock(mutex_);
  render_adapter_ = std::move(adapter);
}

std::optional<RenderAdapter> DeviceInfoSlot::render_adapter() const {
  std::lock_guard lock(mutex_);
  return render_adapter_;
}

std::optional<DeviceFingerprint> DeviceInfoSlot::report_for_send(std::string_view ui_language_code) const {
  std::lock_guard lock(mutex_);
  if (!fingerprint_) return std::nullopt;
  DeviceFingerprint report = *fingerprint_;
  report.ui_language = std::string(ui_language_code);
  const GpuEntry* gpu = choose_gpu(gpus_, render_adapter_);
  if (render_adapter_) {
    report.render_backend = trim_to_limit(render_adapter_->backend, 16);
    // The limit counts bytes: a 97-byte name ending in a two-byte character is cut to 95, since
    // byte 96 would split that character.
    report.gpu_name = trim_to_limit(render_adapter_->name, 96);
  }
  if (gpu != nullptr) {
    // A name taken from the renderer wins over the list's, while the entry still supplies the
    // number and both detail texts.
    if (!report.gpu_name) report.gpu_name = trim_to_limit(gpu->name, 96);
    report.gpu_detail_long = gpu->detail_long ? std::optional(trim_to_limit(*gpu->detail_long, 64)) : std::nullopt;
    report.gpu_number = gpu->number;
    report.gpu_detail_short = gpu->detail_short ? std::optional(trim_to_limit(*gpu->detail_short, 32)) : std::nullopt;
  }
  return report;
}

std::optional<DeviceFingerprint> device_report_for_send(std::string_view ui_language_code) {
  return DeviceInfoSlot::global().report_for_send(ui_language_code);
}

// Some names differ between the two sides, such as render_backend and gpu_backend. Designated
// initializers must follow the declaration order of DeviceRecord, so an entry cannot be moved here
// alone.
protocol::DeviceRecord to_device_record(const DeviceFingerprint& f) {
  return protocol::DeviceRecord{
      .os_family = f.os_family,
      .os_name = f.os_name,
      .kernel_release = f.kernel_release,
      .arch = f.arch,
      .locale = f.locale,
      .ui_language = f.ui_language,
      .timezone = f.timezone,
      .gpu_backend = f.render_backend,
      .cpu_model = f.cpu_model,
      .unused_10 = f.spare_count_1,
      .cpu_threads = f.cpu_threads,
      .gpu_name = f.gpu_name,
      .adapter_number = f.gpu_number,
      .adapter_text = f.gpu_detail_long,
      .adapter_detail = f.gpu_detail_short,
      .ram_mib = f.ram_mib,
      .unused_17 = f.spare_count_2,
      .unused_18 = f.spare_count_3,
      .unused_19 = f.spare_count_4,
      .disk_free_mib = f.disk_free_mib,
      .disk_id = f.disk_id,
      .machine_id = f.machine_id,
      .mac_address = f.mac_address,
  };
}

std::optional<DeviceFingerprint> device_report_for_send() {
  return device_report_for_send(locale::code(locale::active_language()));
}

void device_info_thread(DeviceInfoSlot& slot, const std::function<CollectedDeviceInfo()>& collect) {
  // Nothing may escape a thread; a collector that throws simply leaves the store empty.
  try {
    // Probing runs before the slot's lock is taken, so a slow probe does not hold up a thread
    // asking for a report.
    CollectedDeviceInfo collected = collect();
    slot.store_collected(std::move(collected));
  } catch (...) {
  }
}

bool start_device_info_collector(DeviceInfoSlot& slot, std::function<CollectedDeviceInfo()> collect) {
  try {
    // The thread may outlive this call, so `collect` is moved into the closure, while `slot` is
    // held by reference and must outlive the thread.
    std::thread worker([&slot, collect = std::move(collect)] {
      ::pthread_setname_np(::pthread_self(), "device-info");
      device_info_thread(slot, collect);
    });
    // Destroying a std::thread that is still joinable terminates the process, so this must come
    // before `worker` leaves scope.
    worker.detach();
    return true;
  } catch (const std::exception& e) {
    orvix::log::get(k_device_info_log_target)->warn("device-info: failed to start collector thread: {}", e.what());
  }
  return false;
}

}  // namespace orvix::launcher::session
