/*
 * Hands the arguments to tabkit_main and returns its exit status.
 */
#include "tabkit/tabkit.h"

int main(int argc, char** argv) {
  return tabkit_main(argc, argv);
}
