#ifndef TABVET_MESSAGES_MESSAGES_H_
#define TABVET_MESSAGES_MESSAGES_H_

#include <cstddef>
#include <cstdint>

// The program's one way of telling the user anything: messages are printed by
// 32-bit number from the open catalogs, their arguments substituted into the
// catalog's template, and delivered to the installed output routine (or the
// standard error stream). One re-entrant process-wide lock guards all of it.

// Result codes.
constexpr int kMsgOk = 0;
constexpr int kMsgFailed = -1;
constexpr int kMsgNoContext = -2;
constexpr int kMsgCannotOpenCatalog = -3;
constexpr int kMsgNotACatalog = -4;
constexpr int kMsgTooManyCatalogs = -5;
constexpr int kMsgCatalogNotOpen = -6;
constexpr int kMsgQueueDamaged = -7;
constexpr int kMsgNotFound = -8;
constexpr int kMsgCannotQueue = -9;
constexpr int kMsgQueueEmpty = -10;
constexpr int kMsgBadMode = -11;

/// Receives each delivered message: its number, its text in the ANSI code
/// page, and the context value given with the routine.
using MessageCallback = void (*)(std::uint32_t number, char* text, std::intptr_t context);

/// Takes a reference on the process-wide lock; the first creates it.
void message_lock_init();
/// Drops a reference; the last destroys the lock.
void message_lock_term();
/// Enters the lock (re-entrant for the owning thread).
void message_lock_enter();
/// Leaves the lock once.
void message_lock_leave();

/// Opens a catalog file. Returns 0, -2, -3, -4, -5 or -1.
int open_message_file(const char* path);
/// Closes a catalog opened by open_message_file; the last close releases the
/// message context. Returns 0, -6, or the result of the release.
int close_message_file(const char* path);

/// Releases the message context now, as the last close does: undelivered
/// messages, catalogs, mode and callback go. Returns 0, or -7 when the queue
/// was found damaged.
int release_message_context();

/// Prints message number with arguments described printf-style by description
/// ("%d%s" and the like; null for none). Integer conversions take an int, "%s"
/// a const char*, "%f"/"%e"/"%g" a double. Returns 0 or the delivery result;
/// -8 when the number was not found ("Invalid message ID [%08lx]" is delivered
/// instead); -1 when the template could not be formatted (nothing delivered).
int print_message(std::uint32_t number, const char* description, ...);

/// Delivers a literal text with a message number. Returns the delivery result.
int print_text(const char* text, std::uint32_t number);

/// Installs the output routine and its context value.
void set_output_callback(MessageCallback callback, std::intptr_t context);

/// Sets pass-through mode (1: deliver at once; 0: only queue). Stores the
/// previous mode in *previous when given. Returns 0, or -11 for another mode.
int set_pass_through(int mode, int* previous);

// Bytes make_path writes at most, with the NUL.
constexpr std::size_t kMakePathOutputSize = 520;

/// Builds a path from its optional parts into output (at least 520 bytes):
/// drive and ":", directory and a separator, name, "." and extension, ";" and
/// version. Returns 0, or 100 when the name or the whole path had to be cut.
int make_path(const char* drive, const char* directory, const char* name, const char* extension,
              const char* version, char* output);

/// Compares two texts without regard to case in the user's locale: 0 when
/// equal, else -1 or 1.
int compare_nocase(const char* a, const char* b);

/// Like compare_nocase over at most n characters.
int compare_nocase_n(const char* a, const char* b, int n);

#endif  // TABVET_MESSAGES_MESSAGES_H_
