// The saved interface language: where its one-line file lives, reading it at start and writing it
// when the user (or the signed-in account) picks a language. Does not change the current language.
#pragma once

#include <filesystem>
#include <optional>

#include "src/locale/locale.hpp"

namespace orvix::launcher::locale {

/// The saved-language file: "Orvix/language" in the user configuration folder, which is
/// `XDG_CONFIG_HOME` when that is an absolute path, else ".config" in the home folder (`HOME`
/// when set and not empty, else the user database's entry). None when no home folder is known.
/// Creates nothing.
std::optional<std::filesystem::path> language_file_path();

/// The language the file names, or none when there is no path, the file is missing or
/// unreadable, is not a regular file (a symbolic link, a FIFO, a folder: none is followed or
/// waited for), is over 256 bytes, is not UTF-8, or holds anything but one language code (white
/// space aside). Says nothing in the log.
std::optional<Language> read_saved_language();

/// Writes the language's code (and nothing else) to the file, creating its folders. The file
/// is replaced atomically, so a failed write keeps the previous choice. Failures are logged
/// as WARN "Failed to save language: {}" and never returned.
void save_language(Language language);

}  // namespace orvix::launcher::locale
