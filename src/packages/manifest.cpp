/*
 * Downloads the update manifest, reads it strictly and reduces its releases to those this machine
 * can run. The body goes from the HTTPS client through the JSON parser into plain entries, which
 * are then filtered by component suffix, checked for usable values and sorted by processor family.
 * A member that is missing or of the wrong type fails the whole manifest, while an entry that
 * reads well but holds unusable values is only dropped with a warning. On an arm64 host the arm64
 * releases are finally laid over the x64 ones.
 */
#include "src/packages/manifest.hpp"

#include <sys/utsname.h>

#include <map>
#include <vector>

#include "orvix/engine/log.hpp"
#include "src/base/result.hpp"
#include "src/base/strict_json.hpp"
#include "src/base/text.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::packages {

namespace {

constexpr std::string_view k_log_target = "orvix_launcher::games::manifest";
constexpr std::string_view k_linux_suffix = "-linux";
constexpr std::string_view k_arm64_suffix = "-arm64";

// The document as read. The schema number is only stored here; manifest_from_text judges it after
// all entries have been read.
struct ApiManifest {
  std::uint32_t schema = 0;
  std::optional<std::string> bundle_version;
  std::vector<ApiRelease> releases;
};

// Moves a result into `out`, or its message into `error` and returns false, leaving `out`
// untouched. The bool lets reads be chained with && so that the first failure ends the chain.
template <class T>
bool take(Expected<T, std::string>&& r, T& out, std::string& error) {
  if (!r) {
    error = std::move(r.error());
    return false;
  }
  out = std::move(*r);
  return true;
}

namespace json = base::json::document;

Expected<ApiManifest, std::string> read_api_manifest(const base::json::Value& doc) {
  if (doc.kind != base::json::Kind::Object)
    return unexpected("invalid type: " + json::type_text(doc) + ", expected an object");
  ApiManifest m;
  const base::json::Value* schema = json::member(doc, "schema");
  if (!schema) return unexpected(std::string("missing field `schema`"));
  // The range test precedes the cast below, which would otherwise turn 4294967296 into 0.
  if (!json::is_unsigned(*schema) || schema->magnitude > 0xFFFFFFFFu) {
    return unexpected("invalid type: " + json::type_text(*schema) + ", expected a u32 for field `schema`");
  }
  m.schema = static_cast<std::uint32_t>(schema->magnitude);
  std::string error;
  if (!take(json::optional_string(doc, "bundle_version"), m.bundle_version, error)) return unexpected(error);
  // A manifest without this member is valid and simply has no releases.
  if (const base::json::Value* releases = json::member(doc, "releases")) {
    if (releases->kind != base::json::Kind::Array) {
      return unexpected("invalid type: " + json::type_text(*releases) +
                        ", expected a sequence for field `releases`");
    }
    for (const auto& entry : releases->items) {
      auto r = read_api_release(entry);
      // One entry with a missing or mistyped member ends the reading of the whole manifest, even
      // if it is for another platform, because component names are looked at only later.
      if (!r) return unexpected(std::move(r.error()));
      m.releases.push_back(std::move(*r));
    }
  }
  return m;
}

bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  // Keeps the subtraction below from wrapping when the text is shorter than the suffix.
  if (text.size() < suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  }
  return true;
}

// A SHA-256 digest is 32 bytes, hence 64 hex digits; upper and lower case both pass.
bool is_hex_digest(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The first reason an entry cannot be used, or nothing.
std::optional<std::string> rejection(const ApiRelease& r, bool allow_http) {
  if (!is_bare_exe_name(r.exe)) return "invalid exe: " + r.exe;
  if (!is_hex_digest(r.sha256)) return std::string("invalid sha256");
  if (auto ok = net::require_https(r.url, allow_http); !ok) return locale::translate(ok.error());
  if (base::trim_white_space(r.version).empty()) return std::string("empty version");
  return std::nullopt;
}

// An unusable value becomes nothing and does not fail the manifest. " 1.4.2 " gives "1.4.2", while
// "1.4-beta" and anything longer than 16 characters after trimming give nothing.
std::optional<std::string> bundle_version_of(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  std::string_view v = base::trim_white_space(*raw);
  if (v.empty() || v.size() > 16) return std::nullopt;
  for (char c : v)
    if (!(c == '.' || (c >= '0' && c <= '9'))) return std::nullopt;
  return std::string(v);
}

}  // namespace

HostArch host_arch_from_machine(std::string_view machine) {
  return machine == "arm64" || machine == "aarch64" ? HostArch::Arm64 : HostArch::X64;
}

HostArch host_arch() {
  utsname name{};
  if (::uname(&name) != 0) return HostArch::X64;
  return host_arch_from_machine(name.machine);
}

bool is_bare_exe_name(std::string_view exe) {
  if (exe.empty() || exe == "." || exe == ".." || exe.front() == '-') return false;
  if (ends_with_ascii_nocase(exe, ".exe")) return false;
  // The slash is not in the set, so a name joined to a folder cannot lead out of it. The ranges
  // are spelled out to stay independent of the C locale.
  for (char c : exe) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

Expected<ApiRelease, std::string> read_api_release(const base::json::Value& value) {
  if (value.kind != base::json::Kind::Object)
    return unexpected("invalid type: " + json::type_text(value) + ", expected a release object");
  ApiRelease r;
  std::string error;
  std::optional<std::uint64_t> size;
  std::optional<bool> encrypted;
  // Members are read in this order and the chain stops at the first failure, so the error names
  // the first bad member even when several are wrong.
  bool ok = take(json::required_string(value, "component"), r.component, error) &&
            take(json::required_string(value, "version"), r.version, error) &&
            take(json::required_string(value, "url"), r.url, error) &&
            take(json::required_string(value, "sha256"), r.sha256, error) &&
            take(json::required_string(value, "exe"), r.exe, error) &&
            take(json::optional_string(value, "min_supported_version"), r.min_supported_version, error) &&
            take(json::optional_u64(value, "size"), size, error) &&
            take(json::optional_string(value, "signature"), r.signature, error) &&
            take(json::optional_bool(value, "encrypted"), encrypted, error);
  if (!ok) return unexpected(error);
  r.size = size.value_or(0);
  r.encrypted = encrypted.value_or(false);
  return r;
}

Expected<ManifestData, base::Error> manifest_from_text(std::string_view body, bool allow_http,
                                                       HostArch host) {
  auto invalid = [](std::string error) {
    return unexpected(base::Error("manifest-error-invalid", {base::arg("error", std::move(error))}));
  };
  auto doc = json::parse(body);
  if (!doc) return invalid(std::move(doc.error()));
  auto manifest = read_api_manifest(*doc);
  if (!manifest) return invalid(std::move(manifest.error()));
  if (manifest->schema != 1) {
    return unexpected(
        base::Error("manifest-error-schema", {base::Arg{"schema", std::int64_t(manifest->schema)}}));
  }

  // Index 0 collects x64 and index 1 arm64, keyed by the component name without its suffixes.
  // Index 0 is also what is returned in the end, whatever the host.
  std::map<std::string, Release> by_arch[2];
  std::optional<Release> launcher[2];
  auto log = orvix::log::get(k_log_target);
  for (const auto& entry : manifest->releases) {
    std::string_view name = entry.component;
    int arch = 0;
    // The processor suffix stands last and must come off first: "vantorel-linux-arm64" becomes
    // "vantorel-linux", then "vantorel". Without it the entry counts as x64.
    if (name.ends_with(k_arm64_suffix)) {
      arch = 1;
      name.remove_suffix(k_arm64_suffix.size());
    }
    if (!name.ends_with(k_linux_suffix)) continue;  // another platform: not ours, not worth a line
    name.remove_suffix(k_linux_suffix.size());
    if (auto reason = rejection(entry, allow_http)) {
      log->warn("Manifest release {} ignored: {}", entry.component, *reason);
      continue;
    }
    // The values go in by position, and the first four are all strings, so swapping two of them
    // would still compile.
    Release release{entry.version,
                    entry.url,
                    entry.sha256,
                    entry.exe,
                    entry.min_supported_version,
                    entry.signature,
                    entry.size,
                    entry.encrypted,
                    arch == 1 ? "arm64" : "x64"};
    // The launcher's own release is kept apart and does not show up among the games.
    if (name == "launcher") {
      launcher[arch] = std::move(release);
    } else {
      // When a component appears twice for one family, the later usable entry wins; a rejected one
      // never gets here and so replaces nothing.
      by_arch[arch].insert_or_assign(std::string(name), std::move(release));
    }
  }
  // An arm64 build replaces the x64 one of the same name, and a component offered only for x64
  // keeps that build. On an x64 host the arm64 releases are dropped.
  if (host == HostArch::Arm64) {
    for (auto& [name, release] : by_arch[1]) by_arch[0].insert_or_assign(name, std::move(release));
    if (launcher[1]) launcher[0] = std::move(launcher[1]);
  }
  return ManifestData{std::move(launcher[0]), bundle_version_of(manifest->bundle_version),
                      std::move(by_arch[0])};
}

Expected<ManifestData, base::Error> fetch_manifest(std::string_view url, bool allow_http,
                                                   net::HttpsClientOptions client_options) {
  if (auto ok = net::require_https(url, allow_http); !ok) return unexpected(std::move(ok.error()));
  // The two time-outs and allow_http overwrite whatever the caller put in the options; the
  // remaining settings pass through.
  client_options.connect_timeout = std::chrono::seconds(10);
  // Runs once until the head has arrived and once more for the body: at most about 40 s.
  client_options.request_timeout = std::chrono::seconds(20);
  client_options.allow_http = allow_http;
  auto client = net::HttpsClient::create(std::move(client_options));
  if (!client) return unexpected(base::Error::plain(std::move(client.error())));
  auto body = client->get_text(url);
  if (!body) {
    // Only a failure in the request stage is shown as a failed fetch; one in any other stage is
    // reported as an invalid manifest.
    const char* key = body.error().stage == net::HttpFailureStage::Request ? "manifest-error-fetch"
                                                                           : "manifest-error-invalid";
    return unexpected(base::Error(key, {base::arg("error", std::move(body.error().text))}));
  }
  return manifest_from_text(*body, allow_http, host_arch());
}

}  // namespace orvix::launcher::packages
