#ifndef TABVET_DRIVER_DRIVER_H_
#define TABVET_DRIVER_DRIVER_H_

// The run of tabvet from start-up to exit: bring up the lock, the component
// system, the file toolkit, the locale and the message catalog; read the
// command line; turn a feature table into a temporary pen table; compile once;
// shut everything down again.

/// Runs tabvet on its command line (argv[0] is the program). Returns the exit
/// status: 0 on success, 1 for start-up failures and fatal errors, else the
/// class 2..5 of the last classed compiler message.
int run_tabvet(int argc, char** argv);

#endif  // TABVET_DRIVER_DRIVER_H_
