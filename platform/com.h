#ifndef TABVET_PLATFORM_COM_H_
#define TABVET_PLATFORM_COM_H_

// The component system that the file toolkit lives in. Windows brings up COM
// for the calling thread; elsewhere there is nothing to bring up.

/// Initialises the component system for this thread. Returns 0 on success.
int com_initialize();

/// Undoes one com_initialize.
void com_uninitialize();

#endif  // TABVET_PLATFORM_COM_H_
