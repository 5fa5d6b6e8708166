#ifndef TABVET_PLATFORM_INTERRUPT_H_
#define TABVET_PLATFORM_INTERRUPT_H_

// Removing temporary files when the run is interrupted. The files a run makes
// while it works (the staged outputs, the translated pen table of a feature
// table) are registered here; SIGINT, SIGTERM and SIGHUP on POSIX, and Ctrl+C,
// Ctrl+Break and closing the console on Windows, remove every registered file
// and then end the process as that signal would have (POSIX: the default
// action, raised again; Windows: STATUS_CONTROL_C_EXIT), so the caller sees a
// run ended by the interrupt.

/// Installs the handlers. Call once at start-up, before any file is registered.
void install_interrupt_cleanup();

/// Registers path (copied) for removal on interrupt. Returns false when every
/// slot is taken; the file is then only removed by the run itself.
bool track_temporary_file(const char* path);

/// Forgets path: it was removed, renamed into place or is to be kept.
void untrack_temporary_file(const char* path);

#endif  // TABVET_PLATFORM_INTERRUPT_H_
