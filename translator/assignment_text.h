#ifndef TABVET_TRANSLATOR_ASSIGNMENT_TEXT_H_
#define TABVET_TRANSLATOR_ASSIGNMENT_TEXT_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "featuretable/feature_model.h"

// The assignment lines of the generated pen table, and the accessors through
// which every assignment is read with the inherit rule applied: a feature
// that inherits reads its assignments from the nearest ancestor that does
// not, or from its top-level ancestor when all of them inherit.

/// Returns the record whose assignments the feature uses under the inherit rule.
const Feature* assignment_record(const Feature* feature);

/// Generic accessors: presence code of the item in the record chosen by the
/// inherit rule; the value is filled only when valued there. A wrong form
/// for the index returns 3.
int get_switch_assignment(const Feature* feature, Assignment index, int* value);
int get_integer_assignment(const Feature* feature, Assignment index, std::int32_t* value);
int get_real_assignment(const Feature* feature, Assignment index, double* value);
int get_text_assignment(const Feature* feature, Assignment index, std::string* value);

/// One accessor per assignment item, as the generic ones.
int get_inherit_assignment(const Feature* feature, int* value);
int get_aperture_assignment(const Feature* feature, std::int32_t* value);
int get_area_fill_assignment(const Feature* feature, int* value);
int get_boundary_color_assignment(const Feature* feature, std::string* value);
int get_boundary_display_assignment(const Feature* feature, int* value);
int get_characters_assignment(const Feature* feature, std::string* value);
int get_class_assignment(const Feature* feature, std::int32_t* value);
int get_cls_name_assignment(const Feature* feature, std::string* value);
int get_cls_scale_assignment(const Feature* feature, double* value);
int get_color_assignment(const Feature* feature, std::string* value);
int get_endcap_assignment(const Feature* feature, std::string* value);
int get_envr_variable_assignment(const Feature* feature, std::string* value);
int get_fill_color_assignment(const Feature* feature, std::string* value);
int get_flash_assignment(const Feature* feature, int* value);
int get_font_assignment(const Feature* feature, std::int32_t* value);
int get_font_name_assignment(const Feature* feature, std::string* value);
int get_hole_assignment(const Feature* feature, int* value);
int get_midline_joint_assignment(const Feature* feature, std::string* value);
int get_level_assignment(const Feature* feature, std::int32_t* value);
int get_pattern_assignment(const Feature* feature, std::string* value);
int get_nonsnappable_assignment(const Feature* feature, int* value);
int get_nonplanar_assignment(const Feature* feature, int* value);
int get_pattern_color_assignment(const Feature* feature, std::string* value);
int get_pen_assignment(const Feature* feature, std::int32_t* value);
int get_scale_assignment(const Feature* feature, double* value);
int get_screen_relative_assignment(const Feature* feature, int* value);
int get_size_assignment(const Feature* feature, std::string* value);
int get_style_assignment(const Feature* feature, std::string* value);
int get_thickness_assignment(const Feature* feature, std::string* value);
int get_translucent_assignment(const Feature* feature, int* value);
int get_translucent_fill_assignment(const Feature* feature, int* value);
int get_weight_assignment(const Feature* feature, std::int32_t* value);

/// Presence code of the item under the inherit rule; when present, *text is
/// the value as its line shows it (".true."/".false.", "%d", "%.5lf" or the
/// stored text).
int assignment_value_text(const Feature* feature, Assignment index, std::string* text);

/// Writes the assignment lines of a plotted feature at level, in their fixed
/// order: ignore_element = .false., the priority when priorities_differ, the
/// present items and the feature's own environment settings. Always returns
/// 0: a failed write ends the lines and is reported by the next line written.
int write_assignments(std::FILE* file, const Feature* feature, int level, bool priorities_differ);

/// The first present assignment (the priority last) as its keyword and value
/// text. Returns 0, or 2 when there is none.
int first_assignment_text(const Feature* feature, std::string* name, std::string* value);

#endif  // TABVET_TRANSLATOR_ASSIGNMENT_TEXT_H_
