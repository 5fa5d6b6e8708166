/*
 * No component system here: initialising always succeeds, undoing does nothing.
 */
#include "platform/com.h"

int com_initialize() {
  return 0;
}

void com_uninitialize() {}
