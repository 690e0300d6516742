// File work shared by the saved session and the session slots: locating the user's folders,
// reading a secret file whole, replacing it atomically and wiping it in place before removal.
// Does not know any record format or log line; callers decide what each outcome means.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvix/expected.hpp"
#include "orvix/secret_string.hpp"

namespace orvix::launcher::session::secure_file {

/// A failed system call, as its errno value.
struct SystemError {
  int code = 0;
  /// The system's text for the error, such as "File too large".
  [[nodiscard]] std::string message() const;
};

/// The home folder: `HOME` when set and not empty, else the account entry of the real user id;
/// nothing when neither gives one.
[[nodiscard]] std::optional<std::filesystem::path> home_dir();

/// The user's configuration folder: `XDG_CONFIG_HOME` when it is absolute, else ".config" in
/// the home folder.
[[nodiscard]] std::optional<std::filesystem::path> config_dir();

/// The user's data folder: `XDG_DATA_HOME` when it is absolute, else ".local/share" in the home
/// folder. Deliberately no fall-back to the temporary folder.
[[nodiscard]] std::optional<std::filesystem::path> data_dir();

/// Reads a file of our own that holds a secret whole into a zeroing buffer: only a regular file
/// is read, never through a symbolic link at `path` (ELOOP), and a FIFO or other special file is
/// refused (EINVAL) without waiting for a writer. A file that is not UTF-8 fails with EILSEQ; the
/// limit is 1 MiB (EFBIG beyond it), far above any record these files hold.
[[nodiscard]] Expected<orvix::SecretString, SystemError> read_own_file(const std::filesystem::path& path);

/// Whether the entry at `path`, looked at without following a link, is neither a regular file
/// nor a folder: a symbolic link, a FIFO, a socket or a device.
[[nodiscard]] bool holds_special_entry(const std::filesystem::path& path);

/// Replaces `path` with `bytes` so that a failure never loses the previous file: the text goes
/// to a new owner-only (0600) file in the same folder, is synced and renamed over the target.
/// The previous file is kept open across the rename and its blocks are overwritten with zeros
/// afterwards, because the rename alone would free them with the old secret still in them; a
/// previous file that another name still leads to (a hard link) keeps its bytes. On failure the
/// temporary file is wiped and removed and the target is untouched.
[[nodiscard]] Expected<Ok, SystemError> replace(const std::filesystem::path& path, std::string_view bytes);

/// What happened to a file that `wipe` was asked to remove.
enum class WipeOutcome {
  /// There was nothing at the path.
  absent,
  /// Overwritten (where possible) and removed.
  removed,
  /// Overwritten where possible but still there; see `error`.
  remove_failed,
};

/// The outcome of `wipe` with the removal's error when it failed.
struct WipeResult {
  WipeOutcome outcome = WipeOutcome::absent;
  SystemError error;
};

/// Overwrites the file's current length with zeros in place (never truncating first, which
/// would free the blocks unwritten), syncs, then removes it. A failing overwrite is ignored and
/// the removal is still attempted. Only a regular file with this one name is overwritten; a
/// hard link (a file with other names), a symbolic link or a special file is only removed, so
/// what the other names lead to keeps its bytes.
WipeResult wipe(const std::filesystem::path& path);

/// Creates an empty owner-only (0600) file at `path`, never through a link; true also when a
/// regular file already stands there.
[[nodiscard]] bool create_empty(const std::filesystem::path& path);

/// Creates a folder with every missing parent (default permissions).
[[nodiscard]] Expected<Ok, SystemError> create_dirs(const std::filesystem::path& path);

}  // namespace orvix::launcher::session::secure_file
