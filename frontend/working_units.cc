#include "frontend/working_units.h"

#include "frontend/language_tables.h"

namespace {

// The factors of the running compile.
struct WorkingUnitsState {
  double su_per_mu = kDefaultSuPerMu;  // sub-units per master unit
  double pu_per_su = kDefaultPuPerSu;  // positional units per sub-unit
};

WorkingUnitsState g_units;

}  // namespace

void set_working_units(double su_per_mu, double pu_per_su) {
  g_units.su_per_mu = su_per_mu;
  g_units.pu_per_su = pu_per_su;
}

double get_su_per_mu() { return g_units.su_per_mu; }

double get_pu_per_su() { return g_units.pu_per_su; }

std::int32_t to_positional_units(double mu, double su, double pu) {
  // A literal of huge numbers saturates to the 32-bit range rather than
  // overflow.
  return truncate_to_int32(mu * g_units.su_per_mu * g_units.pu_per_su + su * g_units.pu_per_su + pu);
}
