/*
 * Holds the language's predefined variables and named constants as compile-time tables and looks
 * words up in them by case-insensitive abbreviation. A word names a row when it is at least the
 * row's minimum length and a case-folded prefix of the row's name. find_variable and find_constant
 * narrow the search to the rows sharing the word's folded first byte through a compile-time index,
 * and return the first matching row number or -1. Each variable row carries, per value type, a
 * read and a write property number; the var_ accessors derive a read type, read id and writability
 * from them, and find_property_variable maps a property number back to its row. The accessors take
 * the row numbers the finders return and do not range-check them.
 */
#include "frontend/language_tables.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {

// Shorthands for the id pairs of the variable table.
constexpr PropertyIds kNo = {kNoProperty, kNoProperty};  // neither read nor assigned
// Each pair is {read id, write id}: var_read_id takes the first and var_write_id the second, so
// ro(8) lets cellname be read as property 8 but never assigned in that type.
constexpr PropertyIds ro(std::int32_t id) { return {id, kNoProperty}; }  // read only
// With no read id in any column, a row such as aperture's wo(1) makes var_read_type return
// kNoType.
constexpr PropertyIds wo(std::int32_t id) { return {kNoProperty, id}; }  // assigned only
// The same number serves both directions, so find_property_variable finds such a row whether it
// searches reads or writes.
constexpr PropertyIds rw(std::int32_t id) { return {id, id}; }           // read and assigned

}  // namespace

// The predefined variables. Lookups take the first match in this order, so
// `pattern` must stay before `pattern_color` and `class` before the `cls_`
// variables; the code generator writes the property numbers into compiled
// tables, so a row's ids never change.
// Fields: name, min_abbrev, {int, real, wu, string, series} ids, string_pool,
// series_pool, list_flag, has_range, range_min, range_max.
constexpr PredefinedVariable kPredefinedVariables[kVariableCount] = {
    {"angle", 2, {kNo, ro(0), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 0
    {"aperture", 2, {wo(1), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 1, 256},  // 1
    {"area_fill", 2, {rw(2), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 1},  // 2
    {"attributes", 2, {ro(3), kNo, kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 3
    {"boundary_color", 10, {wo(4), kNo, kNo, wo(5), wo(6)}, 0, 0, 0, 1, 0, 255},  // 4
    {"boundary_display", 10, {wo(7), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 1},  // 5
    {"cellname", 5, {kNo, kNo, kNo, ro(8), kNo}, 0, 0, 0, 0, 0, 0},  // 6
    {"characters", 2, {kNo, kNo, kNo, rw(9), kNo}, 0, 0, 0, 0, 0, 0},  // 7
    {"class", 2, {rw(10), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 6},  // 8
    {"color", 3, {rw(11), kNo, kNo, wo(12), wo(13)}, 0, 0, 0, 1, 0, 255},  // 9
    {"date", 2, {kNo, kNo, kNo, ro(14), kNo}, 0, 0, 0, 0, 0, 0},  // 10
    {"dgnspec", 2, {kNo, kNo, kNo, ro(15), kNo}, 0, 0, 0, 0, 0, 0},  // 11
    {"endcap", 1, {wo(16), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 3},  // 12
    {"file", 4, {ro(17), kNo, kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 13
    {"fill_color", 4, {wo(18), kNo, kNo, wo(19), wo(20)}, 0, 0, 0, 1, 0, 255},  // 14
    {"flash", 2, {wo(21), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 1},  // 15
    {"font", 2, {rw(22), kNo, kNo, kNo, kNo}, 1, 0, 0, 1, 0, 255},  // 16
    {"header_type", 2, {ro(23), kNo, kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 17
    {"hole", 2, {rw(24), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 1},  // 18
    {"ignore_element", 2, {wo(25), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 1},  // 19
    {"level_name", 7, {kNo, kNo, kNo, rw(149), kNo}, 0, 0, 0, 1, 1, 128},  // 20
    {"level", 2, {rw(26), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 1, 128},  // 21
    {"locked", 2, {ro(27), kNo, kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 22
    {"lname", 2, {kNo, kNo, kNo, ro(28), kNo}, 0, 0, 0, 0, 0, 0},  // 23
    {"midline_joint", 2, {wo(29), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 4},  // 24
    {"modified", 2, {ro(30), kNo, kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 25
    {"nested_cellname", 3, {kNo, kNo, kNo, ro(31), kNo}, 0, 0, 0, 0, 0, 0},  // 26
    {"new_element", 3, {ro(32), kNo, kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 27
    {"nonplanar", 4, {rw(33), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 1},  // 28
    {"nonsnappable", 4, {rw(34), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 1},  // 29
    {"pattern", 2, {kNo, kNo, kNo, wo(36), kNo}, 2, 0, 0, 0, 0, 0},  // 30
    {"pattern_color", 9, {wo(37), kNo, kNo, wo(38), wo(39)}, 0, 0, 0, 1, 0, 255},  // 31
    {"pen", 2, {wo(40), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 1, 256},  // 32
    {"priority", 2, {wo(41), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, -1000000, 1000000},  // 33
    {"scale", 3, {kNo, wo(42), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 34
    {"screen_relative", 3, {rw(43), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 1},  // 35
    {"size", 2, {kNo, kNo, rw(44), kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 36
    {"style", 2, {rw(45), kNo, kNo, wo(46), wo(47)}, 3, 1, 0, 1, 0, 7},  // 37
    {"sytime", 2, {kNo, kNo, kNo, ro(48), kNo}, 0, 0, 0, 0, 0, 0},  // 38
    {"thickness", 2, {kNo, wo(49), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 39
    {"time", 2, {kNo, kNo, kNo, ro(50), kNo}, 0, 0, 0, 0, 0, 0},  // 40
    {"translucent", 3, {wo(51), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 1},  // 41
    {"translucent_fill", 12, {wo(52), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 1},  // 42
    {"type", 2, {ro(53), kNo, kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 43
    {"username", 2, {kNo, kNo, kNo, ro(54), kNo}, 0, 0, 0, 0, 0, 0},  // 44
    {"weight", 2, {rw(55), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 31},  // 45
    {"weight_base", 8, {kNo, wo(56), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 46
    {"weight_delta", 8, {kNo, wo(57), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 47
    {"width", 2, {kNo, kNo, ro(58), kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 48
    {"units", 2, {wo(59), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 1, 5},  // 49
    {"mr_xsize", 7, {kNo, kNo, kNo, ro(60), kNo}, 0, 0, 0, 0, 0, 0},  // 50
    {"mr_ysize", 7, {kNo, kNo, kNo, ro(61), kNo}, 0, 0, 0, 0, 0, 0},  // 51
    {"mr_origin_x", 11, {kNo, kNo, kNo, ro(62), kNo}, 0, 0, 0, 0, 0, 0},  // 52
    {"mr_origin_y", 11, {kNo, kNo, kNo, ro(63), kNo}, 0, 0, 0, 0, 0, 0},  // 53
    {"mr_scale", 4, {kNo, kNo, kNo, ro(64), kNo}, 0, 0, 0, 0, 0, 0},  // 54
    {"mr_rotation", 4, {kNo, kNo, kNo, ro(65), kNo}, 0, 0, 0, 0, 0, 0},  // 55
    {"mr_mirror", 5, {kNo, kNo, kNo, ro(66), kNo}, 0, 0, 0, 0, 0, 0},  // 56
    {"mr_data_rescale_x", 17, {kNo, kNo, kNo, ro(67), kNo}, 0, 0, 0, 0, 0, 0},  // 57
    {"mr_data_rescale_y", 17, {kNo, kNo, kNo, ro(68), kNo}, 0, 0, 0, 0, 0, 0},  // 58
    {"mr_plot_rescale_x", 17, {kNo, kNo, kNo, ro(69), kNo}, 0, 0, 0, 0, 0, 0},  // 59
    {"mr_plot_rescale_y", 17, {kNo, kNo, kNo, ro(70), kNo}, 0, 0, 0, 0, 0, 0},  // 60
    {"mr_queue", 4, {kNo, kNo, kNo, ro(71), kNo}, 0, 0, 0, 0, 0, 0},  // 61
    {"mr_view", 4, {kNo, kNo, kNo, ro(72), kNo}, 0, 0, 0, 0, 0, 0},  // 62
    {"mr_design", 5, {kNo, kNo, kNo, ro(73), kNo}, 0, 0, 0, 0, 0, 0},  // 63
    {"mr_color_table", 5, {kNo, kNo, kNo, ro(74), kNo}, 0, 0, 0, 0, 0, 0},  // 64
    {"mr_pen_table", 5, {kNo, kNo, kNo, ro(75), kNo}, 0, 0, 0, 0, 0, 0},  // 65
    {"mr_feature_table", 5, {kNo, kNo, kNo, ro(76), kNo}, 0, 0, 0, 0, 0, 0},  // 66
    {"mr_linestyle_lib", 100, {kNo, kNo, kNo, ro(77), kNo}, 0, 0, 0, 0, 0, 0},  // 67
    {"mr_pattern_lib", 100, {kNo, kNo, kNo, ro(78), kNo}, 0, 0, 0, 0, 0, 0},  // 68
    {"mr_font_resource", 100, {kNo, kNo, kNo, ro(79), kNo}, 0, 0, 0, 0, 0, 0},  // 69
    {"mr_qpr_options", 5, {kNo, kNo, kNo, ro(80), kNo}, 0, 0, 0, 0, 0, 0},  // 70
    {"mr_rendering_attributes", 6, {kNo, kNo, kNo, ro(81), kNo}, 0, 0, 0, 0, 0, 0},  // 71
    {"mr_region", 6, {kNo, kNo, kNo, ro(82), kNo}, 0, 0, 0, 0, 0, 0},  // 72
    {"mr_volume", 5, {kNo, kNo, kNo, ro(83), kNo}, 0, 0, 0, 0, 0, 0},  // 73
    {"mr_logical_index", 5, {kNo, kNo, kNo, wo(84), kNo}, 0, 0, 0, 0, 0, 0},  // 74
    {"mr_display", 5, {kNo, kNo, kNo, ro(85), kNo}, 0, 0, 0, 0, 0, 0},  // 75
    {"mr_nodisplay", 7, {kNo, kNo, kNo, ro(86), kNo}, 0, 0, 0, 0, 0, 0},  // 76
    {"mr_fast", 5, {kNo, kNo, kNo, ro(87), kNo}, 0, 0, 0, 0, 0, 0},  // 77
    {"mr_nofast", 7, {kNo, kNo, kNo, ro(88), kNo}, 0, 0, 0, 0, 0, 0},  // 78
    {"mr_levels", 5, {kNo, kNo, kNo, ro(89), kNo}, 0, 0, 0, 0, 0, 0},  // 79
    {"mr_ref_filename", 6, {kNo, kNo, kNo, ro(90), kNo}, 0, 0, 0, 0, 0, 0},  // 80
    {"mr_xysize", 5, {kNo, kNo, kNo, ro(91), kNo}, 0, 0, 0, 0, 0, 0},  // 81
    {"mr_origin", 6, {kNo, kNo, kNo, ro(92), kNo}, 0, 0, 0, 0, 0, 0},  // 82
    {"mr_fence", 6, {kNo, kNo, kNo, ro(93), kNo}, 0, 0, 0, 0, 0, 0},  // 83
    {"mr_units", 6, {kNo, kNo, kNo, ro(94), kNo}, 0, 0, 0, 0, 0, 0},  // 84
    {"mr_data_rescale", 11, {kNo, kNo, kNo, ro(95), kNo}, 0, 0, 0, 0, 0, 0},  // 85
    {"mr_plot_rescale", 11, {kNo, kNo, kNo, ro(96), kNo}, 0, 0, 0, 0, 0, 0},  // 86
    {"mr_environment", 6, {kNo, kNo, kNo, ro(97), kNo}, 0, 0, 0, 0, 0, 0},  // 87
    {"mr_symbology_resource", 100, {kNo, kNo, kNo, ro(98), kNo}, 0, 0, 0, 0, 0, 0},  // 88
    {"font_name", 6, {kNo, kNo, kNo, rw(99), kNo}, 0, 0, 0, 0, 0, 0},  // 89
    {"mr_project", 7, {kNo, kNo, kNo, ro(100), kNo}, 0, 0, 0, 0, 0, 0},  // 90
    {"case_sensitive", 5, {wo(101), kNo, kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 91
    {"tag_set", 5, {kNo, kNo, kNo, wo(102), kNo}, 0, 0, 0, 0, 0, 0},  // 92
    {"tag_name", 5, {kNo, kNo, kNo, wo(103), kNo}, 0, 0, 0, 0, 0, 0},  // 93
    {"tag_character", 8, {kNo, kNo, kNo, ro(104), kNo}, 0, 0, 0, 0, 0, 0},  // 94
    {"tag_integer", 6, {ro(105), kNo, kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 95
    {"tag_real", 6, {kNo, ro(106), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 96
    {"tag_display", 7, {ro(107), kNo, kNo, kNo, kNo}, 0, 0, 0, 1, 0, 1},  // 97
    {"envr_variable", 8, {kNo, kNo, kNo, wo(108), kNo}, 0, 0, 0, 0, 0, 0},  // 98
    {"envr_value", 8, {kNo, kNo, kNo, rw(109), kNo}, 0, 0, 0, 0, 0, 0},  // 99
    {"long_date", 6, {kNo, kNo, kNo, ro(110), kNo}, 0, 0, 0, 0, 0, 0},  // 100
    {"short_date", 7, {kNo, kNo, kNo, ro(111), kNo}, 0, 0, 0, 0, 0, 0},  // 101
    {"long_time", 6, {kNo, kNo, kNo, ro(112), kNo}, 0, 0, 0, 0, 0, 0},  // 102
    {"short_time", 7, {kNo, kNo, kNo, ro(113), kNo}, 0, 0, 0, 0, 0, 0},  // 103
    {"month_name", 8, {kNo, kNo, kNo, ro(114), kNo}, 0, 0, 0, 0, 0, 0},  // 104
    {"month_abbreviation", 8, {kNo, kNo, kNo, ro(115), kNo}, 0, 0, 0, 0, 0, 0},  // 105
    {"month_number", 8, {kNo, kNo, kNo, ro(116), kNo}, 0, 0, 0, 0, 0, 0},  // 106
    {"day_name", 6, {kNo, kNo, kNo, ro(117), kNo}, 0, 0, 0, 0, 0, 0},  // 107
    {"day_abbreviation", 6, {kNo, kNo, kNo, ro(118), kNo}, 0, 0, 0, 0, 0, 0},  // 108
    {"day_number", 6, {kNo, kNo, kNo, ro(119), kNo}, 0, 0, 0, 0, 0, 0},  // 109
    {"year", 4, {kNo, kNo, kNo, ro(120), kNo}, 0, 0, 0, 0, 0, 0},  // 110
    {"short_year", 7, {kNo, kNo, kNo, ro(121), kNo}, 0, 0, 0, 0, 0, 0},  // 111
    {"hour", 4, {kNo, kNo, kNo, ro(122), kNo}, 0, 0, 0, 0, 0, 0},  // 112
    {"hour_12", 7, {kNo, kNo, kNo, ro(123), kNo}, 0, 0, 0, 0, 0, 0},  // 113
    {"hour_24", 7, {kNo, kNo, kNo, ro(124), kNo}, 0, 0, 0, 0, 0, 0},  // 114
    {"minute", 3, {kNo, kNo, kNo, ro(125), kNo}, 0, 0, 0, 0, 0, 0},  // 115
    {"second", 3, {kNo, kNo, kNo, ro(126), kNo}, 0, 0, 0, 0, 0, 0},  // 116
    {"am_pm", 2, {kNo, kNo, kNo, ro(127), kNo}, 0, 0, 0, 0, 0, 0},  // 117
    {"cls_name", 5, {kNo, kNo, kNo, rw(128), kNo}, 0, 0, 0, 0, 0, 0},  // 118
    {"cls_origin_width", 5, {kNo, rw(129), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 119
    {"cls_end_width", 5, {kNo, rw(130), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 120
    {"cls_scale", 5, {kNo, rw(131), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 121
    {"cls_shift_distance", 11, {kNo, rw(132), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 122
    {"cls_shift_fraction", 11, {kNo, rw(133), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 123
    {"page_number", 3, {kNo, kNo, kNo, ro(134), kNo}, 0, 0, 0, 0, 0, 0},  // 124
    {"total_pages", 2, {kNo, kNo, kNo, ro(135), kNo}, 0, 0, 0, 0, 0, 0},  // 125
    {"plot_name", 2, {kNo, kNo, kNo, ro(136), kNo}, 0, 0, 0, 0, 0, 0},  // 126
    {"mr_short_design", 11, {kNo, kNo, kNo, ro(137), kNo}, 0, 0, 0, 0, 0, 0},  // 127
    {"mr_short_color_table", 11, {kNo, kNo, kNo, ro(138), kNo}, 0, 0, 0, 0, 0, 0},  // 128
    {"mr_short_pen_table", 11, {kNo, kNo, kNo, ro(139), kNo}, 0, 0, 0, 0, 0, 0},  // 129
    {"mr_short_feature_table", 11, {kNo, kNo, kNo, ro(140), kNo}, 0, 0, 0, 0, 0, 0},  // 130
    {"mr_short_rendering_attributes", 12, {kNo, kNo, kNo, ro(141), kNo}, 0, 0, 0, 0, 0, 0},  // 131
    {"mr_short_ref_filename", 12, {kNo, kNo, kNo, ro(142), kNo}, 0, 0, 0, 0, 0, 0},  // 132
    {"mr_short_scale", 11, {kNo, kNo, kNo, ro(143), kNo}, 0, 0, 0, 0, 0, 0},  // 133
    {"mr_scale_num", 10, {kNo, ro(144), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 134
    {"mr_xsize_num", 10, {kNo, ro(145), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 135
    {"mr_ysize_num", 10, {kNo, ro(146), kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 136
    {"mr_workspace", 3, {kNo, kNo, kNo, ro(147), kNo}, 0, 0, 0, 0, 0, 0},  // 137
    {"text_node_number", 11, {ro(148), kNo, kNo, kNo, kNo}, 0, 0, 0, 0, 0, 0},  // 138
    {"mr_viewgroup", 12, {kNo, kNo, kNo, ro(150), kNo}, 0, 0, 0, 0, 0, 0},  // 139
    {"mr_model", 8, {kNo, kNo, kNo, ro(151), kNo}, 0, 0, 0, 0, 0, 0},  // 140
    {"mr_logical_name", 15, {kNo, kNo, kNo, ro(152), kNo}, 0, 0, 0, 0, 0, 0},  // 141
};

// The named constants, in lookup order. Fields: name, min_abbrev, value.
constexpr NamedConstant kNamedConstants[kConstantCount] = {
    {"false", 5, 0},  // 0
    {"true", 4, 1},  // 1
    {".false.", 7, 0},  // 2
    {".true.", 6, 1},  // 3
    {"cell", 2, 2},  // 4
    {"line", 2, 3},  // 5
    {"line_string", 5, 4},  // 6
    {"shape", 2, 6},  // 7
    {"text_node", 5, 7},  // 8
    {"curve", 2, 11},  // 9
    {"connected_string", 3, 12},  // 10
    {"complex_shape", 3, 14},  // 11
    {"ellipse", 2, 15},  // 12
    {"arc", 2, 16},  // 13
    {"text", 2, 17},  // 14
    {"surface", 2, 18},  // 15
    {"solid", 2, 19},  // 16
    {"assoc_dim", 6, 33},  // 17
    {"shared_cell", 6, 35},  // 18
    {"multiline", 6, 36},  // 19
    {"primary", 5, 0},  // 20
    {"pattern_component", 10, 1},  // 21
    {"construction", 7, 2},  // 22
    {"dimension", 3, 3},  // 23
    {"primary_rule", 5, 4},  // 24
    {"linear_pattern", 8, 5},  // 25
    {"construction_rule", 14, 6},  // 26
    {"centimeters", 5, 1},  // 27
    {"millimeters", 5, 2},  // 28
    {"meters", 1, 3},  // 29
    {"inches", 2, 4},  // 30
    {"feet", 2, 5},  // 31
    {"cm", 2, 1},  // 32
    {"mm", 2, 2},  // 33
    {"ft", 2, 5},  // 34
    {"pixels", 2, 6},  // 35
    {"points", 2, 7},  // 36
    {"butt", 2, 0},  // 37
    {"extend", 2, 1},  // 38
    {"miter", 2, 2},  // 39
    {"circle", 2, 3},  // 40
    {"bevel", 2, 4},  // 41
    {"properties", 3, 1},  // 42
    {"bspline_curve", 9, 27},  // 43
    {"bspline_surface", 9, 24},  // 44
    {"no_tag_num", 10, INT32_MIN},  // 45
};

// The named indices of the header must name the rows they claim to.
static_assert(std::string_view(kPredefinedVariables[kVarColor].name) == "color");
// Each check compares a named index with its row's name at compile time, so inserting or removing
// a row ahead of one of these breaks the build here instead of silently shifting the index.
static_assert(std::string_view(kPredefinedVariables[kVarEndcap].name) == "endcap");
static_assert(std::string_view(kPredefinedVariables[kVarFont].name) == "font");
static_assert(std::string_view(kPredefinedVariables[kVarPattern].name) == "pattern");
static_assert(std::string_view(kPredefinedVariables[kVarPriority].name) == "priority");
static_assert(std::string_view(kPredefinedVariables[kVarStyle].name) == "style");
static_assert(std::string_view(kPredefinedVariables[kVarUnits].name) == "units");

namespace {

// tolower of one byte. An ASCII byte other than a capital letter is its own
// lower case in every locale, and words are mostly such bytes, so only the
// others ask the locale.
int lower_byte(unsigned char c) {
  // Bytes from here up are not ASCII, and what tolower makes of them depends on the current C
  // locale.
  constexpr unsigned char kFirstNonAscii = 0x80;
  // Digits, the underscore, punctuation and lower-case letters come back unchanged without a
  // library call.
  if (c < kFirstNonAscii && !(c >= 'A' && c <= 'Z')) return c;
  // Only capitals and high bytes reach std::tolower, and they reach it as unsigned char values,
  // which is the range it accepts besides EOF.
  return std::tolower(c);
}

}  // namespace

// True when word is a case-insensitive prefix of name at least min_abbrev bytes long. For example,
// "COL" against "color" with min 3 passes the length test and each byte folds to the name's, so it
// is true; "co" fails the length test, and "colors" reaches the name's end. A row whose min_abbrev
// exceeds its name's length, like the rows with 100, can match no word.
bool matches_abbreviation(std::string_view word, const char* name, std::int32_t min_abbrev) {
  // Widening to signed 64 bits compares the size and the int32 exactly, where a size_t comparison
  // would turn a negative min_abbrev into a huge unsigned value.
  if (static_cast<std::int64_t>(word.size()) < min_abbrev) return false;
  // Only word's bytes are walked, so a word shorter than the name still matches as a prefix.
  for (std::size_t i = 0; i < word.size(); ++i) {
    // The name's NUL ends it: a longer word never matches, whatever its byte.
    if (name[i] == '\0') return false;
    // Names are lower case, so a byte equal to the name's needs no tolower.
    if (word[i] == name[i]) continue;
    // A differing byte gets a second chance after folding, so "Color" matches "color" at 'C'.
    const int lower = lower_byte(static_cast<unsigned char>(word[i]));
    // The name byte is read as unsigned char so that a high byte compares like tolower's 0 to 255
    // result.
    if (lower != static_cast<unsigned char>(name[i])) return false;
  }
  return true;
}

namespace {

// Each index is built at compile time from its table's names. find_row reads index.start[b] up to
// index.start[b+1] as the span of index.order listing the rows whose name begins with byte b.
// Since names are lower case, lookups key it by the word's folded first byte.
constexpr FirstByteIndex<kVariableCount> kVariableIndex = make_first_byte_index(kPredefinedVariables);
constexpr FirstByteIndex<kConstantCount> kConstantIndex = make_first_byte_index(kNamedConstants);

// The first row of rows that word names: the rows of the word's lower-cased
// first byte in table order, or every row for an empty word.
template <typename Row, std::size_t N>
std::int32_t find_row(std::string_view word, const Row (&rows)[N], const FirstByteIndex<N>& index) {
  // An empty word has no first byte to index by, so every row is tried in table order. In both
  // tables every min_abbrev is at least 1, so this scan ends at -1.
  if (word.empty()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (matches_abbreviation(word, rows[i].name, rows[i].min_abbrev)) return static_cast<std::int32_t>(i);
    }
    return -1;
  }
  // Casting tolower's int back to unsigned char keeps first within byte values for indexing start.
  const int first = static_cast<unsigned char>(lower_byte(static_cast<unsigned char>(word[0])));
  // For constants and "m", the bucket holds multiline, millimeters, meters and mm in table order.
  // The first two fail on length (1 < 6, 1 < 5), and meters (min 1) matches, giving row 29. For
  // "mm", meters fails at its 'e' and mm, row 33, matches.
  for (std::int32_t k = index.start[first]; k < index.start[first + 1]; ++k) {
    const Row& row = rows[index.order[k]];
    // The returned value is the table row from order, not the position k within the bucket.
    if (matches_abbreviation(word, row.name, row.min_abbrev)) return index.order[k];
  }
  // -1 when no row in the bucket matches, including when no name starts with that byte.
  return -1;
}

}  // namespace

// For "pattern_c", the 'p' bucket tries pattern first and meets its end at byte 7. It then tries
// pattern_color, whose min 9 the 9-byte word meets, and returns row 31.
std::int32_t find_variable(std::string_view word) {
  return find_row(word, kPredefinedVariables, kVariableIndex);
}

// Returns a row number, not the constant's value; const_value maps the row to its value.
std::int32_t find_constant(std::string_view word) {
  return find_row(word, kNamedConstants, kConstantIndex);
}

// Reverse lookup: returns the first row whose read id (when reads is true) or write id in the
// given type column equals property. For example, property 12 with type 3, the string column, and
// reads false finds color, row 9, through wo(12); with reads true nothing matches and -1 results.
std::int32_t find_property_variable(std::int32_t property, std::int32_t type, bool reads) {
  // A negative property would otherwise match the unset ids that kNo fills, and an out-of-range
  // type would index past the row's ids.
  if (property < 0 || type < 0 || type >= kValueTypeCount) return -1;
  // The scan runs in table order, so if two rows shared a number in one column, the earlier would
  // be returned.
  for (std::int32_t i = 0; i < kVariableCount; ++i) {
    const PropertyIds& ids = kPredefinedVariables[i].ids[type];
    if ((reads ? ids.read_id : ids.write_id) == property) return i;
  }
  return -1;
}

// No range check is made: variable must be a row such as find_variable returns, 0 up to
// kVariableCount - 1, and a failed lookup's -1 must not reach here.
const char* var_name(std::int32_t variable) { return kPredefinedVariables[variable].name; }

// The loop index is the type number, so a column's position in ids is its type. The first column
// with a read id wins: color reads as column 0 even though it is also assigned in two other
// columns.
std::int32_t var_read_type(std::int32_t variable) {
  for (std::int32_t type = 0; type < kValueTypeCount; ++type) {
    if (kPredefinedVariables[variable].ids[type].read_id != kNoProperty) return type;
  }
  return kNoType;
}

// Gives the read id in var_read_type's column, for example 11 for color from rw(11). A variable
// with no read id anywhere, like pattern, yields kNoProperty.
std::int32_t var_read_id(std::int32_t variable) {
  const std::int32_t type = var_read_type(variable);
  // Without a read type the series id stands in; it is -1 in every row.
  const std::int32_t pair = type == kNoType ? kTypeSeries : type;
  return kPredefinedVariables[variable].ids[pair].read_id;
}

// Returns 1 or 0 rather than bool. An out-of-range type counts as not writable through
// var_write_id's own check.
std::int32_t var_is_writable(std::int32_t variable, std::int32_t type) {
  return var_write_id(variable, type) != kNoProperty ? 1 : 0;
}

// Only type is range-checked here, and variable must already be a valid row. For example, style
// with type 3 gives 46, from wo(46).
std::int32_t var_write_id(std::int32_t variable, std::int32_t type) {
  if (type < 0 || type >= kValueTypeCount) return kNoProperty;
  return kPredefinedVariables[variable].ids[type].write_id;
}

// These are plain field reads with the same valid-row precondition as var_name. The string pool is
// nonzero only for font (1), pattern (2) and style (3), and the series pool only for style (1).
std::int32_t var_string_pool(std::int32_t variable) { return kPredefinedVariables[variable].string_pool; }
std::int32_t var_series_pool(std::int32_t variable) { return kPredefinedVariables[variable].series_pool; }
std::int32_t var_list_flag(std::int32_t variable) { return kPredefinedVariables[variable].list_flag; }
// has_range is 1 where range_min and range_max apply, such as priority's -1000000 and 1000000.
// Every row with 0 keeps both bounds at 0.
std::int32_t var_has_range(std::int32_t variable) { return kPredefinedVariables[variable].has_range; }
std::int32_t var_range_min(std::int32_t variable) { return kPredefinedVariables[variable].range_min; }
std::int32_t var_range_max(std::int32_t variable) { return kPredefinedVariables[variable].range_max; }

// constant must be a row from find_constant. Values repeat across rows, with false, .false.,
// primary and butt all giving 0, so a value does not identify its name.
const char* const_name(std::int32_t constant) { return kNamedConstants[constant].name; }
std::int32_t const_value(std::int32_t constant) { return kNamedConstants[constant].value; }
