/*
 * CoInitialize per thread; a FAILED result gives 1, any other (S_FALSE too) 0.
 */
#include "platform/com.h"

#include <objbase.h>

int com_initialize() {
  HRESULT result = CoInitialize(nullptr);
  return FAILED(result) ? 1 : 0;
}

void com_uninitialize() {
  CoUninitialize();
}
