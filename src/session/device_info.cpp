/*
 * Builds a fingerprint of a Linux machine from environment variables, system calls and files under
 * /proc, /sys, /etc and the like. The collector makes one Probe over the given sources and hands
 * it to the probe functions, which do not depend on one another's results. A probe that finds no
 * acceptable value returns nothing, so its field stays unset while the others are still filled.
 * Paths of system files are placed below the sources' root, and the sources can also supply the
 * kernel release and CPU count in place of a system call. Text results pass through one cleaning
 * step that trims them and cuts them to a byte limit.
 */
#include "src/session/device_info.hpp"

#include <sched.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>

#include "src/base/small_files.hpp"
#include "src/base/text.hpp"

// POSIX leaves this declaration to the program. The array ends with a null pointer, which
// ProbeSources::system() relies on to stop.
extern char** environ;

namespace orvix::launcher::session {

namespace {

namespace fs = std::filesystem;

// The system files probed are small, but /proc/self/mountinfo runs long on a machine with many
// mounts.
constexpr std::size_t k_probe_file_limit = 16 << 20;

// Blank text becomes nothing, so a text field is either unset or holds at least one visible
// character. The limit counts bytes, not characters.
std::optional<std::string> normalised(std::string_view text, std::size_t limit) {
  std::string out = trim_to_limit(text, limit);
  if (out.empty()) return std::nullopt;
  return out;
}

// Where the probes look: a system path below the sources' root.
class Probe {
 public:
  explicit Probe(const ProbeSources& sources) : s_(sources) {}

  // relative_path() drops the leading slash; joining an absolute path would discard the root
  // altogether. With root "/tmp/r", "/proc/cpuinfo" becomes "/tmp/r/proc/cpuinfo".
  [[nodiscard]] fs::path at(std::string_view absolute) const { return s_.root / fs::path(absolute).relative_path(); }

  /// Reads a path already below the root: a regular file in UTF-8 of at most 16 MiB, links
  /// followed (/etc/os-release often is one); a FIFO or device there is refused, not waited for.
  [[nodiscard]] std::optional<std::string> read_at(const fs::path& path) const {
    auto text = base::read_small_file(path, k_probe_file_limit);
    if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
    return text;
  }
  [[nodiscard]] std::optional<std::string> read(std::string_view absolute) const { return read_at(at(absolute)); }

  // An unset variable and one that is not UTF-8 look alike to the caller, but a variable set to
  // nothing comes back as an empty view, which callers must test for themselves.
  [[nodiscard]] std::optional<std::string_view> env(std::string_view name) const {
    auto it = s_.env.find(name);
    if (it == s_.env.end() || !base::is_valid_utf8(it->second)) return std::nullopt;
    return std::string_view(it->second);
  }

  [[nodiscard]] const ProbeSources& sources() const { return s_; }

 private:
  // Held by reference: the sources must outlive the Probe, and the views env() returns point into
  // them.
  const ProbeSources& s_;
};

// Lines as the probes see them: split at line feeds, one trailing carriage return dropped,
// no empty piece after a final line feed.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The pieces are views into `text`, so the caller's string must stay alive while they are used.
  // "a\r\n\nb\n" gives "a", "" and "b": empty lines in the middle are kept.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    // Needed to end the loop: npos + 1 wraps to 0, so the removal below would take nothing away.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// Runs of spaces and tabs count as one separator, and blanks at either end give no empty field: "
// 16384 kB" gives "16384" and "kB". The fields are views into `line`.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// True for an empty view, so callers check the length first.
bool all_hex(std::string_view s) { return std::all_of(s.begin(), s.end(), is_hex); }

std::optional<std::string> probe_os_name(const Probe& p) {
  auto text = p.read("/etc/os-release");
  // The second file is a fallback for an unreadable first one, not for a first one that lacks the
  // keys.
  if (!text) text = p.read("/usr/lib/os-release");
  std::string content = text.value_or("");
  auto name = os_release_value(content, "NAME");
  auto version = os_release_value(content, "VERSION_ID");
  std::string joined;
  if (name && version) {
    joined = *name + " " + *version;
  } else if (name || version) {
    joined = name ? *name : *version;
  } else {
    return std::nullopt;
  }
  return normalised(joined, 32);
}

std::optional<std::string> probe_kernel_release(const Probe& p) {
  if (p.sources().kernel_release) return normalised(base::to_utf8_lossy(*p.sources().kernel_release), 32);
  struct utsname u {};
  if (::uname(&u) != 0) return std::nullopt;
  return normalised(base::to_utf8_lossy(u.release), 32);
}

// Fixed at compile time, so it describes the build rather than the machine: a 32-bit x86 build
// reports "x86" on a 64-bit kernel too.
std::optional<std::string> build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return std::nullopt;
#endif
}

// Takes the first variable with a usable value; "C" and "POSIX" are passed over rather than ending
// the search. LC_ALL=C with LANG=de_DE.UTF-8 gives "de-DE".
std::optional<std::string> probe_locale(const Probe& p) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto v = p.env(name);
    if (!v || v->empty() || *v == "C" || *v == "POSIX") continue;
    std::string tag(v->substr(0, v->find_first_of(".@")));
    std::replace(tag.begin(), tag.end(), '_', '-');
    return normalised(tag, 16);
  }
  return std::nullopt;
}

// Tries TZ, then /etc/timezone, then the target of the /etc/localtime link; a later source is
// consulted only when the earlier ones gave no text.
std::optional<std::string> probe_timezone(const Probe& p) {
  std::optional<std::string> candidate;
  if (auto tz = p.env("TZ")) {
    std::string_view rest = *tz;
    while (rest.starts_with(':')) rest.remove_prefix(1);
    if (!rest.empty()) candidate = std::string(rest);
  }
  if (!candidate) {
    if (auto text = p.read("/etc/timezone"); text && !base::trim_white_space(*text).empty())
      candidate = *text;
  }
  if (!candidate) {
    std::error_code ec;
    // Reads the link's own text without resolving it, since the zone name exists only in that
    // path. Where localtime is a regular file this fails and the zone stays unknown.
    fs::path target = fs::read_symlink(p.at("/etc/localtime"), ec);
    if (ec) return std::nullopt;
    std::string link = base::to_utf8_lossy(target.native());
    std::size_t at = link.find("zoneinfo/");
    if (at == std::string::npos) return std::nullopt;
    // 9 is the length of "zoneinfo/": "/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin".
    candidate = link.substr(at + 9);
  }
  return normalised(*candidate, 64);
}

// The first line with one of the three keys decides, even if its value is blank. Keys are trimmed
// because /proc/cpuinfo pads them with tabs before the colon.
std::optional<std::string> probe_cpu_model(const Probe& p) {
  auto text = p.read("/proc/cpuinfo");
  if (!text) return std::nullopt;
  for (std::string_view line : lines_of(*text)) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = base::trim_white_space(line.substr(0, colon));
    if (key == "model name" || key == "Hardware" || key == "Model") return normalised(line.substr(colon + 1), 96);
  }
  return std::nullopt;
}

// The smallest CPU quota (quota / period, at least 1) of the process's control group and its
// ancestors, cgroup v2 first and then the v1 cpu controller; nothing without a quota.
std::optional<std::uint64_t> cgroup_cpu_quota(const Probe& p) {
  auto self = p.read("/proc/self/cgroup");
  if (!self) return std::nullopt;
  std::optional<std::uint64_t> best;
  auto consider = [&](std::uint64_t quota, std::uint64_t period) {
    if (period == 0) return;
    // Rounds down, but never to 0: 250000 / 100000 gives 2, and 50000 / 100000 gives 1.
    std::uint64_t n = std::max<std::uint64_t>(1, quota / period);
    best = best ? std::min(*best, n) : n;
  };
  // The whole text must be a number that fits, so empty, signed or trailing text yields nothing
  // instead of a partial value.
  auto number = [](std::string_view s) -> std::optional<std::uint64_t> {
    std::uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
  };
  for (std::string_view line : lines_of(*self)) {
    // "hierarchy-id:controllers:path"
    std::size_t a = line.find(':');
    // Without a first colon there is no second; searching from npos + 1 would start again at 0.
    // Only two colons are split on, so the path may contain more.
    std::size_t b = a == std::string_view::npos ? a : line.find(':', a + 1);
    if (b == std::string_view::npos) continue;
    std::string_view controllers = line.substr(a + 1, b - a - 1);
    fs::path group = fs::path(line.substr(b + 1)).relative_path();
    bool v2 = line.substr(0, a) == "0" && controllers.empty();
    bool v1_cpu = false;
    for (std::string_view c : {"cpu", "cpu,cpuacct", "cpuacct,cpu"}) v1_cpu = v1_cpu || controllers == c;
    if (!v2 && !v1_cpu) continue;
    fs::path base = v2 ? p.at("/sys/fs/cgroup") : p.at("/sys/fs/cgroup") / std::string(controllers);
    // A limit on any ancestor also binds the process, so "a/b" is followed by "a" and then the
    // empty path, the hierarchy's root. The exit test comes after the body so that the root is
    // examined too. It relies on `group` being relative: the parent of "/" is "/" and would never
    // become empty.
    for (fs::path g = group;; g = g.parent_path()) {
      if (v2) {
        if (auto max = p.read_at(base / g / "cpu.max")) {
          auto f = fields_of(base::trim_white_space(*max));
          // The file holds quota and period: "200000 100000" means 2 CPUs, while "max 100000"
          // means no limit at this level.
          if (f.size() == 2 && f[0] != "max") {
            auto q = number(f[0]);
            auto per = number(f[1]);
            if (q && per) consider(*q, *per);
          }
        }
      } else {
        auto q = p.read_at(base / g / "cpu.cfs_quota_us");
        auto per = p.read_at(base / g / "cpu.cfs_period_us");
        if (q && per) {
          auto qv = number(base::trim_white_space(*q));
          auto pv = number(base::trim_white_space(*per));
          if (qv && pv) consider(*qv, *pv);  // "-1" (no quota) does not parse as unsigned
        }
      }
      if (g.empty()) break;
    }
  }
  return best;
}

std::optional<std::uint16_t> probe_cpu_threads(const Probe& p) {
  std::uint64_t count = 0;
  if (p.sources().affinity_cpus) {
    count = *p.sources().affinity_cpus;
  } else {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
      count = static_cast<std::uint64_t>(CPU_COUNT(&set));
    } else {
      // sched_getaffinity fails when the kernel's CPU mask is larger than cpu_set_t; the number of
      // CPUs online then stands in.
      long n = ::sysconf(_SC_NPROCESSORS_ONLN);
      count = n > 0 ? static_cast<std::uint64_t>(n) : 0;
    }
  }
  // The smaller bound wins: 8 allowed CPUs under a quota of 2 give 2. An unknown count of 0 stays
  // 0, so a quota alone never produces a result.
  if (auto quota = cgroup_cpu_quota(p)) count = std::min(count, *quota);
  if (count == 0) return std::nullopt;
  // Capped before the cast, which would otherwise wrap large counts.
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 65535));
}

std::optional<std::uint32_t> probe_ram_mib(const Probe& p) {
  auto text = p.read("/proc/meminfo");
  if (!text) return std::nullopt;
  for (std::string_view line : lines_of(*text)) {
    if (!line.starts_with("MemTotal:")) continue;
    // 9 is the length of "MemTotal:". The figure is in KiB, so "MemTotal: 16384000 kB" ends as
    // 16000 MiB.
    auto f = fields_of(line.substr(9));
    if (f.empty()) return std::nullopt;
    std::string_view token = f[0];
    // from_chars does not accept a leading plus sign.
    if (token.starts_with('+')) token.remove_prefix(1);
    std::uint64_t kib = 0;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), kib);
    if (token.empty() || ec != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(kib / 1024, std::numeric_limits<std::uint32_t>::max()));
  }
  return std::nullopt;
}

std::optional<std::uint64_t> probe_disk_free_mib(const Probe& p) {
  auto home = p.env("HOME");
  if (!home) return std::nullopt;
  struct statvfs st {};
  // The path in HOME is asked of the running system as it stands, not placed below the sources'
  // root.
  if (::statvfs(std::string(*home).c_str(), &st) != 0) return std::nullopt;
  std::uint64_t bytes = 0;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. A product beyond
  // 64 bits becomes the maximum instead of wrapping to a small number.
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(st.f_bavail), static_cast<std::uint64_t>(st.f_frsize), &bytes)) {
    bytes = std::numeric_limits<std::uint64_t>::max();
  }
  return bytes / 1048576;
}

// Directory order is unspecified, and callers take the first suitable name, so sorting keeps their
// choice repeatable. `ok` says only whether the directory opened; an error midway ends the list
// with the names read so far.
std::vector<std::string> sorted_names(const fs::path& dir, bool& ok) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  ok = !ec;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Goes from the root mount to its device number, through stacked devices and partitions to a whole
// disk, then takes that disk's serial or, failing that, the tail of its by-id link.
std::optional<std::string> probe_disk_id(const Probe& p) {
  auto mountinfo = p.read("/proc/self/mountinfo");
  if (!mountinfo) return std::nullopt;
  std::optional<std::string> device;
  for (std::string_view line : lines_of(*mountinfo)) {
    auto f = fields_of(line);
    if (f.size() < 5) continue;
    if (f[4] == "/") {
      // In mountinfo the third field is major:minor and the fifth the mount point, so "29 1 8:2 /
      // / rw" gives "8:2".
      device = std::string(f[2]);
      break;
    }
  }
  if (!device) return std::nullopt;

  std::error_code ec;
  // Resolving the link yields the real device directory, in which a partition lies inside its
  // disk; the parent_path() step below depends on that.
  fs::path dev = fs::canonical(p.at("/sys/dev/block") / *device, ec);
  if (ec) return std::nullopt;
  // A logical volume or RAID sits on slaves; follow the first one down a few levels.
  for (int step = 0; step < 4; ++step) {
    bool ok = false;
    auto slaves = sorted_names(dev / "slaves", ok);
    if (!ok || slaves.empty()) break;
    dev = fs::canonical(p.at("/sys/class/block") / slaves.front(), ec);
    if (ec) return std::nullopt;
  }
  if (fs::exists(dev / "partition", ec)) {
    if (!dev.has_parent_path()) return std::nullopt;
    dev = dev.parent_path();
  }
  std::string name = dev.filename().string();
  if (name.empty()) return std::nullopt;

  std::string candidate;
  if (auto serial = p.read_at(p.at("/sys/block") / name / "device" / "serial");
      serial && !base::trim_white_space(*serial).empty()) {
    candidate = *serial;
  } else {
    bool ok = false;
    fs::path by_id = p.at("/dev/disk/by-id");
    std::optional<std::string> chosen;
    // Only the last component of the link's target is compared, so "../../sda" matches "sda".
    for (const std::string& link : sorted_names(by_id, ok)) {
      fs::path target = fs::read_symlink(by_id / link, ec);
      if (ec || target.filename().string() != name) continue;
      bool bus = false;
      for (std::string_view prefix : {"ata-", "nvme-", "scsi-", "mmc-", "usb-"}) bus = bus || link.starts_with(prefix);
      if (!bus || link.starts_with("nvme-eui.") || link.starts_with("nvme-nvme.")) continue;
      if (link.find("-part") != std::string::npos) continue;
      chosen = link;
      break;
    }
    if (!chosen) return std::nullopt;
    std::size_t underscore = chosen->rfind('_');
    // Keeps what follows the last underscore: "ata-MODEL_SER123" gives "SER123".
    candidate = underscore == std::string::npos ? *chosen : chosen->substr(underscore + 1);
  }
  return normalised(candidate, 64);
}

// Accepts exactly the 8-4-4-4-12 form in either case. The length is checked before each group is
// read, and the final comparison rejects trailing text.
bool is_uuid(std::string_view s) {
  constexpr std::array<std::size_t, 5> groups{8, 4, 4, 4, 12};
  std::size_t at = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) {
      if (at >= s.size() || s[at] != '-') return false;
      ++at;
    }
    if (s.size() < at + groups[g] || !all_hex(s.substr(at, groups[g]))) return false;
    at += groups[g];
  }
  return at == s.size();
}

// Prefers a UUID from the first two files; one that is unreadable or malformed is passed over.
// Otherwise a 32-digit machine-id is laid out like a UUID behind "mid:", which keeps the two kinds
// distinct. That makes 4 + 36 = 40 bytes, exactly the limit, so nothing is cut.
std::optional<std::string> probe_machine_id(const Probe& p) {
  for (std::string_view file : {"/sys/class/dmi/id/product_uuid", "/var/lib/orvix/board-uuid"}) {
    auto text = p.read(file);
    if (!text) continue;
    std::string_view id = base::trim_white_space(*text);
    if (is_uuid(id)) return normalised(id, 40);
  }
  auto text = p.read("/etc/machine-id");
  if (!text) text = p.read("/var/lib/dbus/machine-id");
  if (!text) return std::nullopt;
  std::string_view id = base::trim_white_space(*text);
  if (id.size() != 32 || !all_hex(id)) return std::nullopt;
  std::string out = "mid:";
  out.append(id.substr(0, 8)).append("-").append(id.substr(8, 4)).append("-").append(id.substr(12, 4));
  out.append("-").append(id.substr(16, 4)).append("-").append(id.substr(20, 12));
  return normalised(out, 40);
}

std::optional<std::string> probe_mac_address(const Probe& p) {
  std::error_code ec;
  fs::path net = p.at("/sys/class/net");
  fs::directory_iterator it(net, ec);
  if (ec) return std::nullopt;
  std::vector<std::pair<std::pair<bool, std::optional<std::string>>, fs::path>> interfaces;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code e;
    if (!fs::exists(it->path() / "device", e) || e) continue;  // loopback, bridges, tunnels
    interfaces.emplace_back(net_interface_sort_key(it->path()), it->path());
  }
  // false sorts before true, so wired interfaces come before wireless ones, and names decide
  // within each group: "eth0" precedes "wlan0".
  std::stable_sort(interfaces.begin(), interfaces.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, dir] : interfaces) {
    auto text = p.read_at(dir / "address");
    if (!text) continue;
    std::string address(base::trim_white_space(*text));
    std::transform(address.begin(), address.end(), address.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // Checking the first two characters guarantees that stoul below has digits to parse and does
    // not throw.
    if (address.size() != 17 || !is_hex(address[0]) || !is_hex(address[1])) continue;
    unsigned octet = static_cast<unsigned>(std::stoul(address.substr(0, 2), nullptr, 16));
    // Bit 1 of the first octet marks a locally administered address, which need not belong to the
    // hardware: 0x3e & 2 is 2 and is skipped, 0x3c & 2 is 0 and is kept. The all-zero address
    // passes that test, so it is excluded by name.
    if ((octet & 2) != 0 || address == "00:00:00:00:00:00") continue;
    return normalised(address, 17);
  }
  return std::nullopt;
}

}  // namespace

ProbeSources ProbeSources::system() {
  ProbeSources s;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    // Splits at the first equals sign, so a value may contain further ones.
    std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    s.env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return s;
}

std::string trim_to_limit(std::string_view text, std::size_t limit) {
  std::string valid = base::to_utf8_lossy(text);
  std::string_view trimmed = base::trim_white_space(valid);
  if (trimmed.size() > limit) {
    // trimmed[cut] is in range because the text is longer than the limit. Stepping back over
    // continuation bytes keeps a character from being split: "aé" is 3 bytes, so a limit of 2
    // lands inside "é" and leaves "a".
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(trimmed[cut]) & 0xC0) == 0x80) --cut;
    trimmed = trimmed.substr(0, cut);
  }
  return std::string(trimmed);
}

std::optional<std::string> os_release_value(std::string_view text, std::string_view key) {
  for (std::string_view line : lines_of(text)) {
    // The equals sign must follow the key directly, so "NAME" matches neither "NAME_X=" nor
    // "PRETTY_NAME=".
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string_view value = base::trim_white_space(line.substr(key.size() + 1));
    while (value.starts_with('"')) value.remove_prefix(1);
    while (value.ends_with('"')) value.remove_suffix(1);
    // The first line with the key decides; an empty value there ends the search.
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

// Feeds the ordering in probe_mac_address. An error while looking for "wireless" counts as wired,
// and a path ending in a slash has no name, which sorts before any name.
std::pair<bool, std::optional<std::string>> net_interface_sort_key(const fs::path& interface_dir) {
  std::error_code ec;
  bool wireless = fs::exists(interface_dir / "wireless", ec) && !ec;
  std::optional<std::string> name;
  if (interface_dir.has_filename()) name = interface_dir.filename().string();
  return {wireless, name};
}

// The temporary sources live until the call returns, which covers the Probe's reference to them.
CollectedDeviceInfo collect_device_info() { return collect_device_info(ProbeSources::system()); }

CollectedDeviceInfo collect_device_info(const ProbeSources& sources) {
  Probe p(sources);
  CollectedDeviceInfo out;
  DeviceFingerprint& f = out.fingerprint;
  f.os_family = "Linux";
  f.os_name = probe_os_name(p);
  f.kernel_release = probe_kernel_release(p);
  if (auto arch = build_arch()) f.arch = normalised(*arch, 16);
  f.locale = probe_locale(p);
  f.timezone = probe_timezone(p);
  f.cpu_model = probe_cpu_model(p);
  f.cpu_threads = probe_cpu_threads(p);
  f.ram_mib = probe_ram_mib(p);
  f.disk_free_mib = probe_disk_free_mib(p);
  f.disk_id = probe_disk_id(p);
  f.machine_id = probe_machine_id(p);
  f.mac_address = probe_mac_address(p);
  return out;
}

}  // namespace orvix::launcher::session
