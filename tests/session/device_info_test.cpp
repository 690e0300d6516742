/*
 * Feeds device collection a made-up file tree, environment, kernel release and CPU count, and
 * compares the resulting fingerprint with values worked out by hand. Most probe tests build a Tree
 * per row, fill in the few files that row is about and read one field back, so a file left out is
 * itself part of the input. The later tests follow the fingerprint onwards: a DeviceInfoSlot keeps
 * it, merges in the render adapter, and hands out a copy with the language filled in, which is
 * then converted to a wire record. The slot has no report until a collection is stored, and the
 * last test drives the same path through the plugin and the process-wide slot.
 */
#include "src/session/device_info.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "orvix/engine/log.hpp"
#include "secure_file_test_support.hpp"
#include "orvix/engine/ecs.hpp"
#include "orvix/protocol/message_codec.hpp"
#include "sanitized_build.hpp"
#include "src/session/device_info_plugin.hpp"
#include "src/session/device_info_store.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::session {
namespace {

namespace fs = std::filesystem;

// A fixture tree standing in for "/": files, folders and (relative) symbolic links.
class Tree {
 public:
  [[nodiscard]] const fs::path& root() const { return dir_.path(); }
  // The leading slash has to go through relative_path(): joining a path with an absolute one drops
  // the left side, so "/etc/os-release" would otherwise name the real system's file. Returning the
  // tree lets calls be chained.
  Tree& file(const std::string& path, const std::string& content) {
    orvix::test::write_file(root() / fs::path(path).relative_path(), content, 0644);
    return *this;
  }
  Tree& dir(const std::string& path) {
    fs::create_directories(root() / fs::path(path).relative_path());
    return *this;
  }
  // The target is stored as written and need not exist, so a test can plant a dangling link and
  // check what is read from its text alone. Creating the same link twice in one tree throws.
  Tree& link(const std::string& path, const std::string& target) {
    fs::path at = root() / fs::path(path).relative_path();
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
    return *this;
  }
  // Sources with nothing from the running system: no environment, an empty kernel release
  // and no CPUs unless a test says otherwise.
  [[nodiscard]] ProbeSources sources(std::map<std::string, std::string, std::less<>> env = {}) const {
    ProbeSources s;
    s.root = root();
    s.env = std::move(env);
    s.kernel_release = "";
    s.affinity_cpus = 0;
    return s;
  }
  // Keeps only the fingerprint. Tests that need the GPU list, a CPU count or a kernel release call
  // sources(), change the result and run the collection themselves.
  [[nodiscard]] DeviceFingerprint collect(std::map<std::string, std::string, std::less<>> env = {}) const {
    return collect_device_info(sources(std::move(env))).fingerprint;
  }

 private:
  orvix::test::TempDir dir_;
};

// The limit counts bytes, not characters, and blanks include the Unicode ones. Three Japanese
// characters take 9 bytes; with a limit of 7 only two fit whole, giving 6 bytes rather than 7 with
// a broken character at the end.
TEST(DeviceInfoTest, TrimToLimitCutsAtCharacterBoundaries) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"  plain\t\n", 16, "plain"},
      {"\u3000\u00a0wide\u2028", 16, "wide"},
      {"abcdef", 4, "abcd"},
      {"ab\u00e9", 3, "ab"},         // "é" is two bytes: it would cross the limit
      {"\u65e5\u672c\u8a9e", 7, "\u65e5\u672c"},  // three bytes each
      {"x", 0, ""},
      {" \xff ", 8, "\xef\xbf\xbd"},  // an invalid byte becomes U+FFFD
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_to_limit(c.text, c.limit), c.expected);
  }
}

// A key must stand at the very start of a line and be followed directly by "=", so neither NAME_X
// nor an indented NAME answers for NAME. Double quotes and the carriage return are removed, while
// single quotes and backslashes stay in the value.
TEST(DeviceInfoTest, OsReleaseValueRules) {
  const std::string text = "NAME_X=wrong\nNAME=\"Arch Linux\"\r\nID='arch'\nBUILD=a\\b\nEMPTY=\"\"\nEMPTY=later\n";
  EXPECT_EQ(os_release_value(text, "NAME"), "Arch Linux");
  EXPECT_EQ(os_release_value(text, "ID"), "'arch'");
  EXPECT_EQ(os_release_value(text, "BUILD"), "a\\b");
  EXPECT_EQ(os_release_value(text, "EMPTY"), std::nullopt);  // the first line decides
  EXPECT_EQ(os_release_value(text, "VERSION_ID"), std::nullopt);
  EXPECT_EQ(os_release_value(" NAME=indented", "NAME"), std::nullopt);
}

TEST(DeviceInfoTest, OsNameFromTheOsReleaseFiles) {
  struct Case {
    const char* name;
    std::optional<std::string> etc;
    std::optional<std::string> usr;
    std::optional<std::string> expected;
  };
  // The /usr/lib copy counts only when the /etc file is absent; an /etc file with no useful key
  // still ends the search. In the cut row the name is 31 + 2 = 33 bytes, one over 32, so the whole
  // two-byte character goes and 31 bytes remain. A version without a name comes out with no
  // leading space.
  const std::vector<Case> cases = {
      {"name and version", "NAME=Ubuntu\nVERSION_ID=\"24.04\"\n", std::nullopt, "Ubuntu 24.04"},
      {"quoted name only", "NAME=\"Arch Linux\"\n", std::nullopt, "Arch Linux"},
      {"empty name, version", "NAME=\nVERSION_ID=12\n", std::nullopt, "12"},
      {"cut to 32 bytes", "NAME=" + std::string(31, 'n') + "\u00e9\n", std::nullopt, std::string(31, 'n')},
      {"only the /usr/lib copy", std::nullopt, "NAME=Debian GNU/Linux\nVERSION_ID=\"12\"\n", "Debian GNU/Linux 12"},
      {"/etc without keys hides /usr/lib", "ID=x\n", "NAME=Other\n", std::nullopt},
      {"neither file", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each row, so that a file written for an earlier row cannot answer for one
    // that this row leaves out.
    Tree t;
    if (c.etc) t.file("/etc/os-release", *c.etc);
    if (c.usr) t.file("/usr/lib/os-release", *c.usr);
    EXPECT_EQ(t.collect().os_name, c.expected);
  }
}

// A FIFO where a probed file belongs (the probes read files of the whole system) is refused
// without waiting for a writer, and the probe goes on as without the file. The collection runs
// in a child that the kernel ends after a few seconds, so that a wait fails instead of hanging.
TEST(DeviceInfoTest, AFifoWhereAProbedFileBelongsIsNeverWaitedFor) {
  Tree t;
  t.file("/usr/lib/os-release", "NAME=Debian GNU/Linux\nVERSION_ID=\"12\"\n");
  t.file("/var/lib/dbus/machine-id", "0123456789abcdef0123456789abcdef\n");
  // The two regular files written above are the fallbacks for the first two FIFOs, so the name and
  // the machine id must still be found. The memory size has no fallback here and must come out
  // empty.
  for (const char* fifo : {"/etc/os-release", "/etc/machine-id", "/proc/meminfo", "/proc/cpuinfo"}) {
    const fs::path at = t.root() / fs::path(fifo).relative_path();
    fs::create_directories(at.parent_path());
    ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0) << fifo;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit so that it runs no destructors or test framework code: the
  // temporary tree belongs to the parent as well. Its exit code carries the verdict, 0 when all
  // three fields are as expected.
  if (child == 0) {
    ::alarm(5);
    const DeviceFingerprint f = t.collect();
    ::_exit(f.os_name == "Debian GNU/Linux 12" && f.machine_id.has_value() && !f.ram_mib ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // This has to come before the exit code is read, which means something only for a child that
  // ended by itself. SIGALRM from the alarm shows up here as a signal.
  ASSERT_FALSE(WIFSIGNALED(status)) << "the collection waited on a FIFO, ended by signal "
                                    << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DeviceInfoTest, LocaleAndTimeZoneFromTheEnvironmentAndFiles) {
  using Env = std::map<std::string, std::string, std::less<>>;
  struct LocaleCase {
    Env env;
    std::optional<std::string> expected;
  };
  // A value of exactly "C" or "POSIX" is passed over, but "C.UTF-8" is not, and loses its ending
  // to become "C". Endings after "." or "@" are cut and "_" turns into "-", so pt_BR.UTF-8@euro
  // gives pt-BR. An empty or invalid variable lets the next one answer, while one that becomes
  // empty only through this clean-up ends the search with no locale.
  const std::vector<LocaleCase> locales = {
      {{{"LC_MESSAGES", "C"}, {"LANG", "en_GB.UTF-8"}}, "en-GB"},
      {{{"LANG", "C.UTF-8"}}, "C"},
      {{{"LANG", "POSIX"}}, std::nullopt},
      {{{"LC_ALL", "pt_BR.UTF-8@euro"}, {"LANG", "de_DE"}}, "pt-BR"},
      {{{"LC_ALL", ""}, {"LANG", "sr_RS@latin"}}, "sr-RS"},
      {{{"LC_ALL", "\xff"}, {"LANG", "nl_NL"}}, "nl-NL"},  // not valid text: skipped
      {{{"LC_ALL", " .UTF-8"}, {"LANG", "nl_NL"}}, std::nullopt},  // empty after normalising: stop
  };
  // One empty tree serves these rows, because they differ only in the environment.
  Tree none;
  for (const auto& c : locales) {
    // The map is sorted by name, so this shows the value of LANG, which each row sets. A row with
    // an empty environment would make begin() invalid to dereference.
    SCOPED_TRACE(c.env.begin()->second);
    EXPECT_EQ(none.collect(c.env).locale, c.expected);
  }

  struct ZoneCase {
    const char* name;
    std::optional<std::string> tz;
    std::optional<std::string> etc_timezone;
    std::optional<std::string> localtime_link;
    std::optional<std::string> expected;
  };
  // The sources are tried in the order TZ, /etc/timezone, /etc/localtime. A TZ that is empty once
  // its colons are gone passes the question on, but one of blanks counts as set and ends the
  // search with nothing. A blank /etc/timezone does pass it on.
  const std::vector<ZoneCase> zones = {
      {"TZ with colon", ":Europe/Paris", "Asia/Tokyo\n", std::nullopt, "Europe/Paris"},
      {"TZ of colons falls through", ":::", "Asia/Tokyo\n", std::nullopt, "Asia/Tokyo"},
      {"empty TZ falls through", "", " America/Sao_Paulo \n", std::nullopt, "America/Sao_Paulo"},
      {"TZ of blanks stops", "   ", "Asia/Tokyo\n", std::nullopt, std::nullopt},
      {"blank /etc/timezone falls through", std::nullopt, " \n", "../usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin"},
      {"link without zoneinfo", std::nullopt, std::nullopt, "/etc/UTC", std::nullopt},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : zones) {
    SCOPED_TRACE(c.name);
    Tree t;
    if (c.etc_timezone) t.file("/etc/timezone", *c.etc_timezone);
    // The zone file that the link names is never created in the tree, so Europe/Berlin can only
    // come from the link's text after "zoneinfo/". The link to /etc/UTC has no such part and gives
    // no zone.
    if (c.localtime_link) t.link("/etc/localtime", *c.localtime_link);
    Env env;
    if (c.tz) env["TZ"] = *c.tz;
    EXPECT_EQ(t.collect(env).timezone, c.expected);
  }
}

TEST(DeviceInfoTest, CpuAndMemoryFromProc) {
  struct Case {
    const char* name;
    std::string cpuinfo;
    std::string meminfo;
    std::optional<std::string> cpu;
    std::optional<std::uint32_t> ram;
  };
  // Memory is turned from kB into MiB by whole division: 8388608 / 1024 = 8192, while 1023 kB
  // gives 0, a present value and not a missing one. A result too large for 32 bits is held at
  // 4294967295. For the CPU, a recognised line with an empty value still decides, so the model
  // name below it is not used.
  const std::vector<Case> cases = {
      {"x86", "processor\t: 0\nmodel name\t: AMD Ryzen 7  \nmodel name\t: later\n", "MemTotal:       8388608 kB\n",
       "AMD Ryzen 7", 8192},
      {"Hardware first", "Processor : ARMv7\nHardware : BCM2835\nmodel name : x\n", "MemFree: 1\nMemTotal: 1023 kB\n",
       "BCM2835", 0},
      {"empty value decides", "Model :   \nmodel name : x\n", "MemTotal: +2048 kB\n", std::nullopt, 2},
      {"no such line", "processor : 0\n", "MemTotal: lots kB\n", std::nullopt, std::nullopt},
      {"capped", "", "MemTotal: 18446744073709551615 kB\n", std::nullopt, 4294967295u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    t.file("/proc/cpuinfo", c.cpuinfo).file("/proc/meminfo", c.meminfo);
    auto f = t.collect();
    EXPECT_EQ(f.cpu_model, c.cpu);
    EXPECT_EQ(f.ram_mib, c.ram);
  }
}

TEST(DeviceInfoTest, CpuThreadsHonourTheControlGroupQuota) {
  struct Case {
    const char* name;
    unsigned affinity;
    std::string cgroup;
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::uint16_t> expected;
  };
  // The thread count is the affinity count lowered to quota / period: 200000 / 100000 = 2, and
  // half a CPU still counts as 1. Limits on parent groups apply too, so /a/b with no quota of its
  // own gets 3 from /a. In version 1 a quota of -1 means none. Counts above 16 bits are held at
  // 65535, and an affinity of 0 gives no value instead of 0.
  const std::vector<Case> cases = {
      {"no quota", 8, "0::/app.slice\n", {{"/sys/fs/cgroup/app.slice/cpu.max", "max 100000\n"}}, 8},
      {"v2 quota", 8, "0::/app.slice\n", {{"/sys/fs/cgroup/app.slice/cpu.max", "200000 100000\n"}}, 2},
      {"quota below one CPU", 8, "0::/a\n", {{"/sys/fs/cgroup/a/cpu.max", "50000 100000\n"}}, 1},
      {"a parent's quota", 8, "0::/a/b\n",
       {{"/sys/fs/cgroup/a/b/cpu.max", "max 100000\n"}, {"/sys/fs/cgroup/a/cpu.max", "300000 100000\n"}}, 3},
      {"v1 quota", 16, "4:cpu,cpuacct:/docker/x\n",
       {{"/sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_quota_us", "400000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n"}},
       4},
      {"v1 without quota", 16, "4:cpu,cpuacct:/\n",
       {{"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"}, {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       16},
      {"clamped", 70000, "", {}, 65535},
      {"unknown", 0, "", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    t.file("/proc/self/cgroup", c.cgroup);
    for (const auto& [path, content] : c.files) t.file(path, content);
    ProbeSources s = t.sources();
    // Has to be set after sources(), which puts 0 there, the value that stands for an unknown
    // count.
    s.affinity_cpus = c.affinity;
    EXPECT_EQ(collect_device_info(s).fingerprint.cpu_threads, c.expected);
  }
}

// A root file system on a logical volume whose one slave is the third partition of an NVMe disk.
void lvm_on_nvme(Tree& t, const std::string& serial) {
  // Only the line mounted at "/" may supply the device number, here 253:0. The lines around it are
  // there to be passed over: another mount, a line with too few fields, and /home on a
  // neighbouring volume.
  t.file("/proc/self/mountinfo",
         "22 1 0:21 / /proc rw - proc proc rw\n"
         "short line\n"
         "26 1 253:0 / / rw,relatime - ext4 /dev/mapper/vg-root rw\n"
         "27 26 253:1 / /home rw - ext4 /dev/mapper/vg-home rw\n");
  // The search runs from the device number to dm-0, from its slaves folder to the name nvme0n1p3,
  // and from there through /sys/class/block to the device folder. The "partition" file marks that
  // folder as a partition, so its parent, nvme0n1, is the disk whose serial is read.
  t.link("/sys/dev/block/253:0", "../../devices/virtual/block/dm-0");
  t.dir("/sys/devices/virtual/block/dm-0/slaves/nvme0n1p3");
  t.link("/sys/class/block/nvme0n1p3", "../../devices/pci0000:00/nvme/nvme0/nvme0n1/nvme0n1p3");
  t.file("/sys/devices/pci0000:00/nvme/nvme0/nvme0n1/nvme0n1p3/partition", "3\n");
  // An empty argument leaves the file out, whereas a blank one such as " \n" creates a file with
  // nothing usable in it.
  if (!serial.empty()) t.file("/sys/block/nvme0n1/device/serial", serial);
}

TEST(DeviceInfoTest, DiskIdOfTheRootFileSystem) {
  {
    SCOPED_TRACE("serial through the slave and the partition");
    Tree t;
    lvm_on_nvme(t, "  S4EWNX0R123456  \n");
    EXPECT_EQ(t.collect().disk_id, "S4EWNX0R123456");
  }
  {
    SCOPED_TRACE("blank serial falls back to the by-id links");
    Tree t;
    lvm_on_nvme(t, " \n");
    // Only the full model-and-serial link may win, giving the part after its last underscore,
    // S4EWNX0R999. The others are near misses: names made of an identifier instead of a serial, a
    // link to a partition, a "-part1" name that points at the whole disk, and a link to another
    // disk. The targets do not exist under /dev, so a link is matched by the name it points to.
    t.link("/dev/disk/by-id/nvme-eui.0025385b71b0ffff", "../../nvme0n1");
    t.link("/dev/disk/by-id/nvme-nvme.144d-5334", "../../nvme0n1");
    t.link("/dev/disk/by-id/nvme-Samsung_SSD_970_EVO_1TB_AAA-part3", "../../nvme0n1p3");
    t.link("/dev/disk/by-id/nvme-Samsung_SSD_970_EVO_1TB_S4EWNX0R999-part1", "../../nvme0n1");
    t.link("/dev/disk/by-id/nvme-Samsung_SSD_970_EVO_1TB_S4EWNX0R999", "../../nvme0n1");
    t.link("/dev/disk/by-id/ata-SAMPLE_DISK_500GB_SN0123", "../../sda");
    t.link("/dev/disk/by-id/wwn-0x5002538e", "../../nvme0n1");
    EXPECT_EQ(t.collect().disk_id, "S4EWNX0R999");
  }
  {
    SCOPED_TRACE("a plain disk, by-id name without underscore");
    Tree t;
    t.file("/proc/self/mountinfo", "26 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    t.link("/sys/dev/block/8:1", "../../devices/pci/ata1/block/sda/sda1");
    t.file("/sys/devices/pci/ata1/block/sda/sda1/partition", "1\n");
    // With no underscore there is nothing to split at, so the whole link name is the id, prefix
    // included.
    t.link("/dev/disk/by-id/ata-SERIALONLY", "../../sda");
    EXPECT_EQ(t.collect().disk_id, "ata-SERIALONLY");
  }
  {
    SCOPED_TRACE("a slave that does not resolve");
    Tree t;
    lvm_on_nvme(t, "S4EWNX0R123456\n");
    t.dir("/sys/devices/virtual/block/dm-0/slaves/missing0");  // sorts before nvme0n1p3
    // The serial is there and could be reached through the second slave, yet the result is empty:
    // the first slave in name order decides, and a failure there does not move on to the next.
    EXPECT_EQ(t.collect().disk_id, std::nullopt);
  }
}

TEST(DeviceInfoTest, MachineIdSources) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::string> expected;
  };
  const std::string uuid = "4C4C4544-0042-3510-8057-B4C04F4A3732";
  // A UUID is taken as it stands, while a machine-id of 32 hex digits is grouped 8-4-4-4-12 behind
  // "mid:", so the two kinds cannot be confused. A malformed firmware UUID lets the next source
  // answer, but a malformed /etc/machine-id ends the search even when the dbus copy is good.
  const std::vector<Case> cases = {
      {"firmware UUID, case kept", {{"/sys/class/dmi/id/product_uuid", uuid + "\n"}}, uuid},
      {"board file", {{"/var/lib/orvix/board-uuid", " 00000000-0000-0000-0000-000000000000 "}},
       "00000000-0000-0000-0000-000000000000"},
      {"malformed firmware UUID is skipped",
       {{"/sys/class/dmi/id/product_uuid", "4C4C4544-0042-3510-8057-B4C04F4A373Z"},
        {"/etc/machine-id", "0123456789ABCDEF0123456789abcdef\n"}},
       "mid:01234567-89AB-CDEF-0123-456789abcdef"},
      {"dbus copy only when /etc is unreadable", {{"/var/lib/dbus/machine-id", "0123456789abcdef0123456789abcdef"}},
       "mid:01234567-89ab-cdef-0123-456789abcdef"},
      {"a bad /etc/machine-id hides the dbus copy",
       {{"/etc/machine-id", "0123"}, {"/var/lib/dbus/machine-id", "0123456789abcdef0123456789abcdef"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    for (const auto& [path, content] : c.files) t.file(path, content);
    EXPECT_EQ(t.collect().machine_id, c.expected);
  }
}

TEST(DeviceInfoTest, MacAddressOfThePreferredPhysicalInterface) {
  // Builds the folder of one network interface. The "device" entry marks it as physical and the
  // "wireless" folder places it after the wired ones.
  auto interface = [](Tree& t, const std::string& name, const std::string& address, bool wireless) {
    t.dir("/sys/class/net/" + name + "/device");
    t.file("/sys/class/net/" + name + "/address", address);
    if (wireless) t.dir("/sys/class/net/" + name + "/wireless");
  };
  struct Case {
    const char* name;
    std::string eth1, enp3s0, wlan0;
    std::optional<std::string> expected;
  };
  // Among wired interfaces enp3s0 comes before eth1 by name. An address is refused when it is all
  // zeros, has a non-hex digit, has too few groups, or has the locally administered bit (value 2
  // of the first byte) set, as 02 and 06 do. A4 has that bit clear, so the wireless address is
  // accepted and written in lower case.
  const std::vector<Case> cases = {
      {"wired by name first", "00:11:22:33:44:55\n", "00:aa:bb:cc:dd:ee\n", "00:01:02:03:04:05\n", "00:aa:bb:cc:dd:ee"},
      {"then the next wired", "00:11:22:33:44:55\n", "00:00:00:00:00:00\n", "00:01:02:03:04:05\n", "00:11:22:33:44:55"},
      {"wireless last, lower-cased", "02:11:22:33:44:55\n", "00:00:00:00:00:00\n", "A4:5E:60:AA:BB:CC\n", "a4:5e:60:aa:bb:cc"},
      {"none usable", "06:11:22:33:44:55\n", "zz:11:22:33:44:55\n", "00:01:02:03:04\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    interface(t, "eth1", c.eth1, false);
    interface(t, "enp3s0", c.enp3s0, false);
    interface(t, "wlan0", c.wlan0, true);
    // The address is well formed, so the row that expects no result would fail if interfaces
    // without a device were considered.
    t.file("/sys/class/net/lo/address", "00:00:00:00:00:01\n");  // no device: virtual
    EXPECT_EQ(t.collect().mac_address, c.expected);
  }
  // A name sorts before a longer one that begins with it, and a path with no last component sorts
  // before any named interface.
  EXPECT_LT(net_interface_sort_key("/x/eth1"), net_interface_sort_key("/x/eth10"));
  EXPECT_LT(net_interface_sort_key("/"), net_interface_sort_key("/x/a"));
}

TEST(DeviceInfoTest, EmptyTreeGivesOnlyFamilyAndArch) {
  Tree t;
  DeviceFingerprint expected;
  expected.os_family = "Linux";
  // The architecture does not come from the tree, so the expected value is taken from a collection
  // on the running system. Comparing whole fingerprints then catches any other field that leaks in
  // from the host.
  expected.arch = collect_device_info().fingerprint.arch;
  EXPECT_EQ(t.collect(), expected);
  EXPECT_TRUE(collect_device_info(t.sources()).gpus.empty());

  // The free disk space was absent in the comparison above and appears once HOME is given. Only
  // its presence is checked, since the amount depends on the machine.
  ProbeSources s = t.sources({{"HOME", t.root().string()}});
  s.kernel_release = "6.1.0-\xff-amd64  ";
  auto f = collect_device_info(s).fingerprint;
  EXPECT_EQ(f.kernel_release, "6.1.0-\xef\xbf\xbd-amd64");
  EXPECT_TRUE(f.disk_free_mib.has_value());
}

TEST(DeviceInfoTest, CollectionOnThisMachineNeverFails) {
  auto collected = collect_device_info();
  EXPECT_EQ(collected.fingerprint.os_family, "Linux");
#if defined(__x86_64__)
  EXPECT_EQ(collected.fingerprint.arch, "x86_64");
#else
  EXPECT_TRUE(collected.fingerprint.arch.has_value());
#endif
  // These fields stay empty even on a real machine: the language is filled in when a report is
  // made, and the adapter's names reach the slot separately.
  EXPECT_FALSE(collected.fingerprint.ui_language.has_value());
  EXPECT_FALSE(collected.fingerprint.render_backend.has_value());
  EXPECT_FALSE(collected.fingerprint.gpu_name.has_value());
  EXPECT_TRUE(collected.gpus.empty());
}

// ---- the store, the report and the collector thread ----

CollectedDeviceInfo sample(std::vector<GpuEntry> gpus = {}) {
  CollectedDeviceInfo c;
  c.fingerprint.os_family = "Linux";
  c.fingerprint.arch = "x86_64";
  c.fingerprint.mac_address = "00:11:22:33:44:55";
  c.gpus = std::move(gpus);
  return c;
}

TEST(DeviceInfoSlotTest, ReportIsAPreparedCopy) {
  DeviceInfoSlot slot;
  EXPECT_FALSE(slot.report_for_send("en").has_value());

  slot.store_collected(sample());
  auto first = slot.report_for_send("en");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->ui_language, "en");
  EXPECT_FALSE(first->render_backend.has_value());
  EXPECT_FALSE(first->gpu_name.has_value());

  // 95 ASCII bytes then a three-byte character: the name is cut before it.
  const std::string long_name = std::string(95, 'g') + "\u65e5" + "tail";
  slot.store_render_adapter({"Vulkan", "  " + long_name});
  auto second = slot.report_for_send("pt-BR");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->ui_language, "pt-BR");
  EXPECT_EQ(second->render_backend, "Vulkan");
  EXPECT_EQ(second->gpu_name, std::string(95, 'g'));
  // The sample holds no GPU entries, so the number and both details have no source, although the
  // adapter supplies a name.
  EXPECT_FALSE(second->gpu_number.has_value());
  EXPECT_FALSE(second->gpu_detail_long.has_value());
  EXPECT_FALSE(second->gpu_detail_short.has_value());
  EXPECT_EQ(second->mac_address, "00:11:22:33:44:55");

  // The stored record is untouched: only the language of a later report changes.
  auto third = slot.report_for_send("ja");
  // Setting the one expected difference allows the whole records to be compared, which shows that
  // no other field changed between the two reports.
  second->ui_language = "ja";
  EXPECT_EQ(third, second);

  // Blank names still give present, empty fields.
  slot.store_render_adapter({" ", " "});
  // A later adapter replaces the earlier one. Blank names are trimmed to empty strings, which
  // differs from the missing values reported before any adapter was stored.
  EXPECT_EQ(slot.report_for_send("en")->render_backend, "");
  EXPECT_EQ(slot.report_for_send("en")->gpu_name, "");
}

TEST(DeviceInfoSlotTest, GpuEntryChoice) {
  const GpuEntry a{"Radeon RX", std::nullopt, std::nullopt, 1};
  const GpuEntry b{"GeForce GTX", "long b", "short b", 2};
  const GpuEntry c{"Intel UHD", "long c", "short c", 3};
  struct Case {
    const char* name;
    std::vector<GpuEntry> gpus;
    std::optional<RenderAdapter> adapter;
    std::optional<std::string> gpu_name;
    std::optional<std::uint32_t> number;
  };
  // An entry whose name equals the adapter's, ignoring case, is chosen first, then the first with
  // a short detail, then the first of all. The reported name is the adapter's when there is one:
  // with "llvmpipe" nothing matches, so the name stays "llvmpipe" while the number 2 comes from
  // the second entry.
  const std::vector<Case> cases = {
      {"adapter name in other case", {a, b, c}, RenderAdapter{"Gl", "intel uhd"}, "intel uhd", 3},
      {"no match: first with a short detail", {a, b, c}, RenderAdapter{"Gl", "llvmpipe"}, "llvmpipe", 2},
      {"no adapter: first with a short detail", {a, b, c}, std::nullopt, "GeForce GTX", 2},
      {"no short detail: first entry", {a}, std::nullopt, "Radeon RX", 1},
      {"empty list", {}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    DeviceInfoSlot slot;
    slot.store_collected(sample(k.gpus));
    if (k.adapter) slot.store_render_adapter(*k.adapter);
    auto r = slot.report_for_send("en");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->gpu_name, k.gpu_name);
    EXPECT_EQ(r->gpu_number, k.number);
  }
}

TEST(DeviceInfoSlotTest, CollectorRunsOnItsOwnNamedThread) {
  DeviceInfoSlot slot;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::string thread_name;
  // The callback runs on the new thread and uses this test's locals by reference, so the test must
  // not return before it has finished with them. Its wait on "release" holds the collection open,
  // which makes the check for a missing report below independent of timing.
  ASSERT_TRUE(start_device_info_collector(slot, [&] {
    char name[32] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    std::unique_lock lock(m);
    thread_name = name;
    cv.wait(lock, [&] { return release; });
    return sample();
  }));
  // A request before collection finishes has no report.
  EXPECT_FALSE(slot.report_for_send("en").has_value());
  {
    // Changing the flag under the mutex keeps the wake-up from being lost between the thread's
    // test of the flag and its going to sleep.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // Bounded wait for the store: the thread only has to copy a record in.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!slot.report_for_send("en") && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(slot.report_for_send("en").has_value());
  // The name was written by the other thread under this mutex, so it is read under it too.
  std::lock_guard lock(m);
  EXPECT_EQ(thread_name, "device-info");
}

// The sanitizers' runtimes need address space of their own, which the limit below takes away.
#if !ORVIX_SANITIZED_BUILD
TEST(DeviceInfoSlotTest, AThreadThatCannotStartLeavesTheStoreEmpty) {
  // No address space is left for a thread stack, so thread creation fails in the child.
  int child = orvix::test::run_with_file_size_limit(RLIM_INFINITY, [] {
    // Has to exist before the collector is started, so that it records the warning.
    orvix::log::Capture log;
    DeviceInfoSlot slot;
    // Earlier threads' stacks sit in the C library's cache and would be reused: hold them.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::thread> holders;
    // The condition is never true, so these threads keep their stacks until the process ends. They
    // can never be joined, and destroying a joinable std::thread terminates the program, which is
    // why the child must leave through _exit.
    for (int i = 0; i < 16; ++i) holders.emplace_back([&] {
      std::unique_lock lock(m);
      cv.wait(lock, [] { return false; });
    });
    rlimit lim{};
    ::getrlimit(RLIMIT_AS, &lim);
    // Only the soft limit is lowered, so it can be raised again. It is raised straight after the
    // attempt, because the checks that follow may need memory themselves.
    lim.rlim_cur = 0;
    ::setrlimit(RLIMIT_AS, &lim);
    bool started = start_device_info_collector(slot, [] { return sample(); });
    lim.rlim_cur = RLIM_INFINITY;
    ::setrlimit(RLIMIT_AS, &lim);
    auto warns = log.find("device-info: failed to start collector thread: ");
    // Each failure has its own bit: 1 when the thread started, 2 when there was not exactly one
    // warning, 4 when a report exists. An exit code of 5 would thus mean that the thread ran and
    // stored its record.
    int result = (started ? 1 : 0) + (warns.size() == 1 ? 0 : 2) + (slot.report_for_send("en") ? 4 : 0);
    ::_exit(result);  // the holders never end
    return result;
  });
  EXPECT_EQ(child, 0);
}
#endif

TEST(DeviceInfoSlotTest, WireRecordKeepsEveryFieldInPlace) {
  DeviceFingerprint f;
  // Each number is different, so two fields swapped in the conversion would show up. Several names
  // change on the way: gpu_detail_long becomes adapter_text, and gpu_detail_short becomes
  // adapter_detail.
  f.os_family = "Linux", f.os_name = "Debian GNU/Linux 12", f.kernel_release = "6.1.0", f.arch = "x86_64";
  f.locale = "pt-BR", f.ui_language = "ja", f.timezone = "Europe/Berlin", f.render_backend = "Gl";
  f.cpu_model = "cpu", f.spare_count_1 = 10, f.cpu_threads = 11, f.gpu_name = "gpu", f.gpu_number = 13;
  f.gpu_detail_long = "long", f.gpu_detail_short = "short", f.ram_mib = 16, f.spare_count_2 = 17;
  f.spare_count_3 = 18, f.spare_count_4 = 19, f.disk_free_mib = 20, f.disk_id = "disk", f.machine_id = "mid";
  f.mac_address = "00:11:22:33:44:55";
  protocol::DeviceRecord r = to_device_record(f);
  EXPECT_EQ(r.gpu_backend, "Gl");
  EXPECT_EQ(r.unused_10, 10);
  EXPECT_EQ(r.adapter_number, 13u);
  EXPECT_EQ(r.adapter_text, "long");
  EXPECT_EQ(r.adapter_detail, "short");
  EXPECT_EQ(r.unused_19, 19);
  EXPECT_EQ(r.mac_address, "00:11:22:33:44:55");

  // Through the codec and back, the report carries exactly what the fingerprint held.
  auto payload = protocol::encode_client_payload(protocol::ClientMessage{protocol::client::DeviceReport{r}});
  auto decoded = protocol::decode_client_payload(payload);
  ASSERT_TRUE(decoded.has_value());
  // The pointer leads into "decoded" and is null when the payload decoded to another kind of
  // message, so it is checked before use.
  const auto* report = std::get_if<protocol::client::DeviceReport>(&*decoded);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->device.os_name, f.os_name);
  EXPECT_EQ(report->device.cpu_threads, f.cpu_threads);
  EXPECT_EQ(report->device.disk_free_mib, f.disk_free_mib);
  EXPECT_EQ(report->device.machine_id, f.machine_id);
}

TEST(DeviceInfoPluginTest, RenderAdapterNames) {
  using engine::platform::RendererInfo;
  struct Case {
    RendererInfo info;
    std::optional<RenderAdapter> expected;
  };
  // Both OpenGL variants are reported as "Gl". A backend outside the known ones gives no adapter,
  // and neither does a known one without a device name, so a half-filled adapter is not produced.
  const std::vector<Case> cases = {
      {{"opengl", "Mesa Intel(R) UHD Graphics 620"}, RenderAdapter{"Gl", "Mesa Intel(R) UHD Graphics 620"}},
      {{"opengles2", "llvmpipe (LLVM 15.0.6, 256 bits)"}, RenderAdapter{"Gl", "llvmpipe (LLVM 15.0.6, 256 bits)"}},
      {{"vulkan", "AMD Radeon RX 6600"}, RenderAdapter{"Vulkan", "AMD Radeon RX 6600"}},
      {{"software", std::nullopt}, std::nullopt},
      {{"opengl", std::nullopt}, std::nullopt},
      {{"direct3d", "x"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info.backend);
    EXPECT_EQ(render_adapter_from(c.info), c.expected);
  }
}

// The one test in this binary that touches the process-wide store.
TEST(DeviceInfoPluginTest, CollectsOnceAndCapturesTheFirstAdapter) {
  using engine::platform::RendererInfo;
  using engine::platform::RendererNames;
  engine::App app;
  app.use_virtual_clock();
  app.add_plugin(DeviceInfoPlugin{});
  app.insert_resource(RendererNames{RendererInfo{"software", std::nullopt}});
  app.update();
  app.update();
  // A software renderer yields no adapter, and this must not use up the single capture: the plugin
  // still has to take the OpenGL one inserted next. The second OpenGL name then checks that the
  // first one is kept.
  EXPECT_FALSE(DeviceInfoSlot::global().render_adapter().has_value());

  app.insert_resource(RendererNames{RendererInfo{"opengl", "llvmpipe"}});
  app.update();
  app.insert_resource(RendererNames{RendererInfo{"opengl", "later"}});
  app.update();
  EXPECT_EQ(DeviceInfoSlot::global().render_adapter(), (RenderAdapter{"Gl", "llvmpipe"}));

  // Bounded wait for the collector thread started at start-up.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!device_report_for_send("fr") && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  auto report = device_report_for_send("fr");
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->ui_language, "fr");
  EXPECT_EQ(report->render_backend, "Gl");
  EXPECT_EQ(report->gpu_name, "llvmpipe");
  EXPECT_EQ(report->os_family, "Linux");
  // Without an argument the report carries the process-wide interface language.
  locale::set_active_language(locale::Language::PortugueseBr);
  EXPECT_EQ(device_report_for_send()->ui_language, "pt-BR");
  // The call is found through the namespace of its argument, so it is the same function as above.
  // It also leaves the process-wide language at English when the test ends.
  set_active_language(locale::Language::English);
  EXPECT_EQ(device_report_for_send()->ui_language, "en");
}

}  // namespace
}  // namespace orvix::launcher::session
