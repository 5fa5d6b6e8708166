#ifndef TABVET_FRONTEND_WORKING_UNITS_H_
#define TABVET_FRONTEND_WORKING_UNITS_H_

#include <cstdint>

// The working-unit factors of the running compile and the conversion of a
// working-units literal (master units, sub-units, positional units) into a
// whole number of positional units. The compile driver stores the factors at
// the start of each compile; the node builder and the compiled file writer
// read them.

constexpr double kDefaultSuPerMu = 10.0;  // sub-units per master unit
constexpr double kDefaultPuPerSu = 10.0;  // positional units per sub-unit

/// Stores the factors of the compile about to run.
void set_working_units(double su_per_mu, double pu_per_su);

/// Sub-units per master unit (10.0 until set).
double get_su_per_mu();

/// Positional units per sub-unit (10.0 until set).
double get_pu_per_su();

/// mu * su_per_mu * pu_per_su + su * pu_per_su + pu, formed in 64-bit float
/// and truncated toward zero. A sum beyond the 32-bit range gives the nearest
/// 32-bit value; a sum that is not a number gives 0.
std::int32_t to_positional_units(double mu, double su, double pu);

#endif  // TABVET_FRONTEND_WORKING_UNITS_H_
