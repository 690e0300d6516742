#include "src/shell/paths_record.hpp"

#include "orvix/engine/log.hpp"
#include "src/shell/linux_install.hpp"
#include "src/base/text.hpp"

namespace orvix::launcher::shell {

void write_launcher_path_record(const Folders& folders, const std::filesystem::path& executable) {
  if (!prepare_launcher_data_dir(folders)) return;
  // In the shared temporary folder a planted link must not redirect the truncating open.
  const base::WriteMode mode{folders.temporary_fallback};
  if (auto written = base::write_whole_file(folders.launcher_data / "launcher.path",
                                            base::path_to_text(executable), mode);
      !written)
    orvix::log::get("orvix_launcher::core::paths")->warn("Failed to register launcher path: {}", written.error());
}

}  // namespace orvix::launcher::shell
