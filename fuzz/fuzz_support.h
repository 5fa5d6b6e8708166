#ifndef TABVET_FUZZ_FUZZ_SUPPORT_H_
#define TABVET_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Helpers the fuzz harnesses share: a private scratch directory, whole-file
// writes and reads, and the message services set up the way the driver sets
// them up, with every delivered line swallowed.

/// A directory of this process's own under TMPDIR (or /tmp), made on first
/// use and removed with its files when the process ends normally (a crash
/// leaves it); the harness names its files inside it. Aborts when none can
/// be made.
const std::string& fuzz_scratch_directory();

/// The path of name inside the scratch directory.
std::string fuzz_path(const char* name);

/// Writes size bytes to path, replacing the file. Aborts on failure: a
/// harness that cannot write its input tests nothing.
void fuzz_write_file(const std::string& path, const std::uint8_t* data, std::size_t size);

/// Reads the whole file at path into *content. Returns false when it cannot be
/// opened.
bool fuzz_read_file(const std::string& path, std::string* content);

/// Takes the message lock, sets the locale as the driver does and installs an
/// output routine that drops every message.
void fuzz_init_messages();

/// Installs the message-dropping output routine in pass-through mode again:
/// a context made afresh (after the last catalog closed) has neither.
void fuzz_install_sink();

/// Opens the compiler's test catalog, so that messages run through the
/// formatter; aborts when it cannot be opened.
void fuzz_open_test_catalog();

#endif  // TABVET_FUZZ_FUZZ_SUPPORT_H_
