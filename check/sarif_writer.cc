#include "check/writers.h"
