/*
 * Tests the feature table model through its C-style API. Tables and features are created, filled
 * through typed setters, read back through getters that return presence codes, and then freed.
 * Most tests use a fixture that makes one table per test and frees it afterwards, and a helper
 * that creates and names each feature. The checks cover presence codes, operator texts, criterion
 * and assignment round trips, per-field text capacities, tree links with ignore inheritance,
 * environment settings and reuse of a reset record. Outputs are often seeded with sentinel values
 * to show that a getter reporting kAbsent writes nothing.
 */
#include "featuretable/feature_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A table that frees itself; most tests need one.
struct ModelTest : testing::Test {
  // ASSERT inside SetUp ends the test before its body if creation fails, so no test body runs with
  // a null table.
  void SetUp() override { ASSERT_EQ(kFtOk, create_feature_table(&table)); }
  // No test frees its features one by one; TearDown only hands the table back.
  void TearDown() override { free_feature_table(table); }

  // gtest's ASSERT cannot be used in a function that returns a value, so EXPECT is used. A failure
  // is reported, but the caller still receives whatever pointer create_feature left.
  Feature* make(const char* name) {
    Feature* feature = nullptr;
    EXPECT_EQ(kFtOk, create_feature(table, &feature));
    EXPECT_EQ(kFtOk, store_text(feature, kFieldName, name));
    return feature;
  }

  // Null until SetUp fills it; every TEST_F body reads it only after SetUp has run.
  FeatureTable* table = nullptr;
};

// The units text is set once, and each row varies only the stated and valued bits. Units are
// copied out only when the valued bit is set, whatever the stated bit says. For example,
// kGlobalUnitsValued alone gives kValuedOnly and "inches", while kGlobalUnitsStated alone gives
// kStatedOnly and leaves "untouched".
TEST_F(ModelTest, PresenceCodesFollowTheStatedAndValuedFlags) {
  store_text_cut(table->units, "inches");
  const struct {
    std::uint32_t flags;
    int code;
    const char* value;  // what get_units leaves in its output
  } cases[] = {
      {kGlobalUnitsStated | kGlobalUnitsValued, kPresent, "inches"},
      {kGlobalUnitsStated, kStatedOnly, "untouched"},
      {kGlobalUnitsValued, kValuedOnly, "inches"},
      {0, kAbsent, "untouched"},
  };
  for (const auto& c : cases) {
    // kGlobalCreated is kept in every row because a new table always carries it; only the units
    // bits change between rows.
    table->global_flags = kGlobalCreated | c.flags;
    std::string value = "untouched";
    // Streaming c.flags labels a failure with the flags of the row that failed.
    EXPECT_EQ(c.code, get_units(table, &value)) << c.flags;
    EXPECT_EQ(c.value, value) << c.flags;
  }
}

// Each known operator code maps to its dotted text. Codes outside that set, here zero, 3 and 256,
// map to the empty string.
TEST(Model, OperatorTexts) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {kOpEq, ".eq."}, {kOpLt, ".lt."}, {kOpLe, ".le."}, {kOpGt, ".gt."}, {kOpGe, ".ge."},
      {kOpNe, ".ne."}, {kOpIn, ".in."}, {kOpNi, ".ni."}, {0, ""},         {3, ""},
      {256, ""}};
  // EXPECT_STREQ treats a null pointer as different from "", so unknown codes must yield an empty
  // C string, not null.
  for (const auto& [code, text] : cases) EXPECT_STREQ(text, operator_text(code)) << code;
}

TEST_F(ModelTest, NewTableHasOnlyTheCreationFlag) {
  EXPECT_EQ(kGlobalCreated, table->global_flags);
  EXPECT_EQ(0u, table->feature_count);
  EXPECT_EQ(nullptr, table->first_feature);
  double value = -1;
  EXPECT_EQ(kAbsent, get_weight_base(table, &value));
  EXPECT_EQ(-1, value);
}

// Dispatches each criterion to the getter for its form. A criterion whose form matches none of the
// three cases is skipped without any check.
TEST_F(ModelTest, FreshFeatureIsPlottedWithPriorityAndNoCriterion) {
  Feature* feature = make("");
  EXPECT_TRUE(is_plotted(feature));
  EXPECT_EQ(1u, feature->priority_stated);
  EXPECT_EQ(0, feature->priority);
  std::uint32_t op = 99;
  std::string text = "untouched";
  IndexSet set{};
  int value = 7;
  for (int c = 0; c < kCriterionCount; ++c) {
    const Criterion criterion = static_cast<Criterion>(c);
    // Tags any failure inside this loop with the keyword of the criterion being checked.
    SCOPED_TRACE(criterion_keyword(criterion));
    switch (criterion_form(criterion)) {
      case kFormText: EXPECT_EQ(kAbsent, get_text_criterion(feature, criterion, &op, &text)); break;
      case kFormSet: EXPECT_EQ(kAbsent, get_set_criterion(feature, criterion, &op, &set)); break;
      case kFormBoolean: EXPECT_EQ(kAbsent, get_boolean_criterion(feature, criterion, &op, &value)); break;
    }
  }
  // The same set is passed as both outputs; this is harmless here because the kAbsent path writes
  // neither.
  EXPECT_EQ(kAbsent, get_properties_criterion(feature, &set, &set));
  // The sentinels 99, "untouched" and 7 were shared by every getter above. Seeing them intact
  // proves that no kAbsent path wrote an operator, a text or a boolean.
  EXPECT_EQ(99u, op);
  EXPECT_EQ("untouched", text);
  EXPECT_EQ(7, value);
  std::string keyword;
  // With no criterion stated there is nothing to render, and the call reports kFtBad rather than
  // kAbsent.
  EXPECT_EQ(kFtBad, first_criterion_text(feature, &keyword, &op, &text));
}

// Each criterion form is stored through its own setter and read back through the matching getter.
// Criteria of the same form that were never set report kAbsent.
TEST_F(ModelTest, CriteriaRoundTripThroughTheirAccessors) {
  Feature* feature = make("f");
  ASSERT_EQ(kFtOk, set_text_criterion(feature, kCritLevel, kOpEq, "5"));
  ASSERT_EQ(kFtOk, set_text_criterion(feature, kCritAngle, kOpGt, "45"));
  IndexSet colors{};
  // The range is inclusive at both ends, so 1 to 3 sets three indices, which are formatted back as
  // "1-3".
  set_index_range(&colors, 1, 3);
  ASSERT_EQ(kFtOk, set_set_criterion(feature, kCritColor, kOpIn, colors));
  ASSERT_EQ(kFtOk, set_boolean_criterion(feature, kCritTagDisplay, kOpNe, true));

  std::uint32_t op = 0;
  std::string text;
  EXPECT_EQ(kPresent, get_text_criterion(feature, kCritLevel, &op, &text));
  EXPECT_EQ(kOpEq, op);
  EXPECT_EQ("5", text);
  EXPECT_EQ(kPresent, get_text_criterion(feature, kCritAngle, &op, &text));
  EXPECT_EQ("45", text);
  EXPECT_EQ(kAbsent, get_text_criterion(feature, kCritWidth, &op, &text));

  IndexSet out{};
  set_index_range(&out, 250, 250);  // inside the color width: overwritten
  EXPECT_EQ(kPresent, get_set_criterion(feature, kCritColor, &op, &out));
  EXPECT_EQ(kOpIn, op);
  EXPECT_EQ("1-3", format_index_list(out, 256));

  int value = 0;
  EXPECT_EQ(kPresent, get_boolean_criterion(feature, kCritTagDisplay, &op, &value));
  EXPECT_EQ(kOpNe, op);
  // The boolean getter reports true as the int 1.
  EXPECT_EQ(1, value);
  EXPECT_EQ(kAbsent, get_boolean_criterion(feature, kCritAreaFill, &op, &value));

  // A set copy overwrites only the first width bits of the caller's set.
  IndexSet classes{};
  set_index_range(&classes, 2, 2);
  ASSERT_EQ(kFtOk, set_set_criterion(feature, kCritClass, kOpEq, classes));
  IndexSet caller{};
  set_index_range(&caller, 0, 0);
  set_index_range(&caller, 100, 100);
  EXPECT_EQ(kPresent, get_set_criterion(feature, kCritClass, &op, &caller));
  // Class bit 2 replaces the caller's bit 0 because both lie inside the class criterion's width.
  // The caller's bit 100 lies past that width and survives, giving "2,100".
  EXPECT_EQ("2,100", format_index_list(caller, 256));

  // Wrong form is refused.
  EXPECT_EQ(kFtBad, set_text_criterion(feature, kCritColor, kOpEq, "1"));
  // A boolean setter on a text criterion is refused, just like a text setter on a set criterion.
  EXPECT_EQ(kFtBad, set_boolean_criterion(feature, kCritLevel, kOpEq, true));
}

// A text one character over its capacity is refused and the old value stays in place. A text of
// exactly the capacity fits.
TEST_F(ModelTest, OverlongTextsAreRefusedWhole) {
  Feature* feature = make("f");
  const std::string fits(kCriterionTextCapacity, 'a');
  const std::string over(kCriterionTextCapacity + 1, 'a');
  EXPECT_EQ(kFtOk, set_text_criterion(feature, kCritCellname, kOpEq, fits));
  EXPECT_EQ(kFtBad, set_text_criterion(feature, kCritCellname, kOpEq, over));
  std::uint32_t op = 0;
  std::string text;
  EXPECT_EQ(kPresent, get_text_criterion(feature, kCritCellname, &op, &text));
  // The refused over-long store left the earlier full-length text unchanged.
  EXPECT_EQ(fits, text);

  EXPECT_EQ(kFtBad, store_text(feature, kFieldName, std::string(kFeatureNameCapacity + 1, 'n')));
  EXPECT_EQ(kFtOk, store_text(feature, kFieldName, std::string(kFeatureNameCapacity, 'n')));
  EXPECT_EQ(std::string(kFeatureNameCapacity, 'n'), feature_name(feature));

  // A class name holds 30 characters, so 31 is refused; a size holds 132, so 133 is refused.
  EXPECT_EQ(kFtBad, set_text_assignment(feature, kAsgClsName, std::string(31, 'c')));
  EXPECT_EQ(kFtOk, set_text_assignment(feature, kAsgClsName, std::string(30, 'c')));
  EXPECT_EQ(kFtBad, set_text_assignment(feature, kAsgSize, std::string(133, 's')));
  EXPECT_EQ(kFtBad, set_tag_name(feature, std::string(kTagTextCapacity + 1, 't')));
  // A refused substitution adds nothing to the table's substitution list.
  EXPECT_EQ(kFtBad, append_substitution(table, std::string(kSubstitutionTextCapacity + 1, 'x'), "'b'"));
  EXPECT_TRUE(table->substitutions.empty());
}

TEST_F(ModelTest, PropertiesCriterion) {
  Feature* feature = make("f");
  IndexSet values{};
  IndexSet mask{};
  set_index_range(&mask, 1, 2);    // hole, locked
  set_index_range(&values, 1, 1);  // must have hole, must not be locked
  // The values set gives the required state of each property selected by the mask.
  set_properties_criterion(feature, values, mask);
  IndexSet got_values{};
  IndexSet got_mask{};
  EXPECT_EQ(kPresent, get_properties_criterion(feature, &got_values, &got_mask));
  EXPECT_EQ("1-2", format_index_list(got_mask, kPropertyWidth));
  EXPECT_EQ("1", format_index_list(got_values, kPropertyWidth));

  std::string keyword;
  std::string value;
  std::uint32_t op = 0;
  // Only the property whose value bit is set is named ("hole"). Locked is masked but required
  // false, so it is left out. The operator comes back as kOpEq.
  EXPECT_EQ(kFtOk, first_criterion_text(feature, &keyword, &op, &value));
  EXPECT_EQ("properties", keyword);
  EXPECT_EQ("hole", value);
  EXPECT_EQ(kOpEq, op);
}

// Each step adds a criterion that the renderer puts ahead of the ones already present. The first
// criterion therefore moves from weight to level to area_fill to characters. Sets render as
// ranges, a false boolean as ".false.", and texts verbatim.
TEST_F(ModelTest, FirstCriterionTextFollowsItsOrder) {
  Feature* feature = make("f");
  std::string keyword;
  std::string value;
  std::uint32_t op = 0;
  IndexSet weights{};
  set_index_range(&weights, 0, 2);
  set_set_criterion(feature, kCritWeight, kOpIn, weights);
  ASSERT_EQ(kFtOk, first_criterion_text(feature, &keyword, &op, &value));
  EXPECT_EQ("weight", keyword);
  EXPECT_EQ("0-2", value);

  set_text_criterion(feature, kCritLevel, kOpEq, "7");
  ASSERT_EQ(kFtOk, first_criterion_text(feature, &keyword, &op, &value));
  EXPECT_EQ("level", keyword);

  set_boolean_criterion(feature, kCritAreaFill, kOpEq, false);
  ASSERT_EQ(kFtOk, first_criterion_text(feature, &keyword, &op, &value));
  EXPECT_EQ("area_fill", keyword);
  EXPECT_EQ(".false.", value);

  set_text_criterion(feature, kCritCharacters, kOpEq, "'x'");
  ASSERT_EQ(kFtOk, first_criterion_text(feature, &keyword, &op, &value));
  EXPECT_EQ("characters", keyword);
  EXPECT_EQ("'x'", value);
}

// Assignments are typed: color takes text, so an integer store into it is refused. The cast index
// 23 is refused by the switch setter.
TEST_F(ModelTest, AssignmentsRoundTripInTheirOwnRecord) {
  Feature* feature = make("f");
  EXPECT_EQ(kFtOk, set_switch_assignment(feature, kAsgHole, true));
  EXPECT_EQ(kFtOk, set_switch_assignment(feature, kAsgFlash, false));
  EXPECT_EQ(kFtOk, set_integer_assignment(feature, kAsgWeight, 6));
  EXPECT_EQ(kFtOk, set_real_assignment(feature, kAsgScale, 2.5));
  EXPECT_EQ(kFtOk, set_text_assignment(feature, kAsgColor, "3"));
  EXPECT_EQ(kFtBad, set_integer_assignment(feature, kAsgColor, 3));
  EXPECT_EQ(kFtBad, set_switch_assignment(feature, static_cast<Assignment>(23), true));

  // The -1 sentinel shows that a kPresent read writes exactly 1 or 0.
  int on = -1;
  EXPECT_EQ(kPresent, read_switch_assignment(feature, kAsgHole, &on));
  EXPECT_EQ(1, on);
  EXPECT_EQ(kPresent, read_switch_assignment(feature, kAsgFlash, &on));
  EXPECT_EQ(0, on);
  // A switch never set reports kAbsent even while other switches in the same record are set.
  EXPECT_EQ(kAbsent, read_switch_assignment(feature, kAsgTranslucent, &on));
  std::int32_t number = 0;
  EXPECT_EQ(kPresent, read_integer_assignment(feature, kAsgWeight, &number));
  EXPECT_EQ(6, number);
  double real = 0;
  EXPECT_EQ(kPresent, read_real_assignment(feature, kAsgScale, &real));
  EXPECT_EQ(2.5, real);
  std::string text;
  EXPECT_EQ(kPresent, read_text_assignment(feature, kAsgColor, &text));
  EXPECT_EQ("3", text);
  EXPECT_EQ(kAbsent, read_text_assignment(feature, kAsgStyle, &text));
}

// Top-level features join first_feature's sibling chain in the order they are appended. Children
// join their parent's first_child chain the same way, with previous_sibling and parent links
// filled in. feature_count counts both levels, giving 4 here.
TEST_F(ModelTest, TreeKeepsFileOrderAndParents) {
  Feature* a = make("a");
  Feature* b = make("b");
  Feature* a1 = make("a1");
  Feature* a2 = make("a2");
  append_top_level_feature(table, a);
  append_top_level_feature(table, b);
  append_child_feature(table, a, a1);
  append_child_feature(table, a, a2);
  EXPECT_EQ(4u, table->feature_count);
  EXPECT_EQ(a, table->first_feature);
  EXPECT_EQ(b, a->next_sibling);
  EXPECT_EQ(a, b->previous_sibling);
  EXPECT_EQ(a1, a->first_child);
  EXPECT_EQ(a2, a1->next_sibling);
  EXPECT_EQ(a1, a2->previous_sibling);
  EXPECT_EQ(a, a2->parent);
  EXPECT_EQ(nullptr, b->parent);
}

// set_ignore clears plotting for descendants that already exist, without marking them as stated. A
// child appended later takes on the state only when inherit_plotted is called for it.
TEST_F(ModelTest, IgnoreReachesFeaturesBelowAndLaterChildrenInheritIt) {
  Feature* top = make("top");
  Feature* child = make("child");
  append_top_level_feature(table, top);
  append_child_feature(table, top, child);
  set_ignore(top, true);
  EXPECT_FALSE(is_plotted(top));
  EXPECT_FALSE(is_plotted(child));
  // Only the feature passed to set_ignore carries kDisplayIgnoreStated; the child lost plotting
  // without getting the flag.
  EXPECT_TRUE(top->display_flags & kDisplayIgnoreStated);
  EXPECT_FALSE(child->display_flags & kDisplayIgnoreStated);

  Feature* grandchild = make("grandchild");
  append_child_feature(table, child, grandchild);
  // The grandchild's parent never stated ignore, but top did, and the grandchild is still not
  // plotted. So inherit_plotted must look further up than the parent, and it has to run after the
  // child is appended.
  inherit_plotted(grandchild);
  EXPECT_FALSE(is_plotted(grandchild));

  // A feature that stated ignore itself keeps its own flag.
  Feature* own = make("own");
  // Stating ignore as false still counts as stating it, and that is what lets this feature keep
  // its own flag below an ignored parent.
  set_ignore(own, false);
  append_child_feature(table, top, own);
  inherit_plotted(own);
  EXPECT_TRUE(is_plotted(own));

  // Without any ancestor stating ignore the feature stays plotted.
  Feature* other = make("other");
  append_top_level_feature(table, other);
  Feature* under = make("under");
  append_child_feature(table, other, under);
  inherit_plotted(under);
  EXPECT_TRUE(is_plotted(under));
}

// Storing to an existing variable replaces its value in place, so "A" stays first.
// envr_setting_count still grows with every store: three stores leave two entries and a count of
// 3.
TEST_F(ModelTest, EnvironmentSettingReplacesSameVariableAndCountsEveryStore) {
  Feature* feature = make("f");
  EXPECT_EQ(kFtOk, store_envr_setting(feature, "A", "'1'"));
  EXPECT_EQ(kFtOk, store_envr_setting(feature, "B", "'2'"));
  EXPECT_EQ(kFtOk, store_envr_setting(feature, "A", "'3'"));
  // The ASSERTs stop the test before the dereferences below can touch a missing or short list.
  ASSERT_NE(nullptr, feature->envr_settings);
  ASSERT_EQ(2u, feature->envr_settings->size());
  EXPECT_EQ("A", (*feature->envr_settings)[0].variable);
  EXPECT_EQ("'3'", (*feature->envr_settings)[0].value);
  EXPECT_EQ(3u, feature->envr_setting_count);
}

// initialise_feature clears the name, criteria, ignore state and priority. The record then reads
// like a freshly created, plotted feature.
TEST_F(ModelTest, InitialiseResetsARecordForReuse) {
  Feature* feature = make("gone");
  set_text_criterion(feature, kCritLevel, kOpEq, "5");
  set_ignore(feature, true);
  feature->priority = 9;
  initialise_feature(feature);
  EXPECT_STREQ("", feature_name(feature));
  EXPECT_TRUE(is_plotted(feature));
  EXPECT_EQ(0, feature->priority);
  EXPECT_EQ(0u, feature->criterion_stated);
}

// Every text field with the capacity it has always had.
struct TextCapacity {
  FeatureField field;
  std::size_t capacity;
};

// Criterion text slots are numbered consecutively from kFieldCriterionTexts, so slot n maps to the
// field kFieldCriterionTexts plus n.
constexpr FeatureField criterion_text_field(CriterionTextSlot slot) {
  return static_cast<FeatureField>(static_cast<int>(kFieldCriterionTexts) + static_cast<int>(slot));
}

constexpr TextCapacity kTextCapacities[] = {
    {kFieldName, 80},
    {kFieldTagName, 256},
    {kFieldTagSet, 256},
    {kFieldAngle, 256},
    {criterion_text_field(kTextLevel), 256},
    {criterion_text_field(kTextTextNodeNumber), 256},
    {kFieldBoundaryColor, 32},
    {kFieldCharacters, 256},
    {kFieldClsName, 30},
    {kFieldColor, 32},
    {kFieldEndcap, 30},
    {kFieldEnvrVariable, 32},
    {kFieldFillColor, 32},
    {kFieldFontName, 32},
    {kFieldMidlineJoint, 30},
    {kFieldPattern, 32},
    {kFieldPatternColor, 32},
    {kFieldSize, 132},
    {kFieldStyle, 32},
    {kFieldThickness, 256},
};

// For each field, a neighbour text is stored first. The test then checks that an over-long store
// is refused and leaves "old", and that a full-capacity store lands. Finally, the neighbour must
// still read "keep", so a store into one field never overwrites another field in the same storage.
TEST_F(ModelTest, EveryTextFieldRefusesTextsPastItsCapacity) {
  for (const TextCapacity& c : kTextCapacities) {
    SCOPED_TRACE(static_cast<int>(c.field));
    Feature* feature = make("");
    // A neighbour in the same block must survive every store below.
    const FeatureField neighbour = c.field == kFieldName ? kFieldTagName : kFieldName;
    ASSERT_EQ(kFtOk, store_text(feature, neighbour, "keep"));

    ASSERT_EQ(kFtOk, store_text(feature, c.field, "old"));
    EXPECT_EQ(kFtBad, store_text(feature, c.field, std::string(c.capacity + 1, 'x')));
    EXPECT_STREQ("old", feature_text(feature, c.field));
    EXPECT_EQ(kFtOk, store_text(feature, c.field, std::string(c.capacity, 'a')));
    EXPECT_EQ(std::string(c.capacity, 'a'), feature_text(feature, c.field));
    EXPECT_STREQ("keep", feature_text(feature, neighbour));
  }
}

// assignment_capacity must agree with each listed capacity. A refused text assignment must not
// create the assignment: it still reads kAbsent and leaves the output untouched.
TEST_F(ModelTest, TextAssignmentsRefuseBeyondTheirCapacity) {
  const std::pair<Assignment, std::size_t> cases[] = {
      {kAsgBoundaryColor, 32}, {kAsgCharacters, 256}, {kAsgClsName, 30}, {kAsgColor, 32},
      {kAsgEndcap, 30},        {kAsgEnvrVariable, 32}, {kAsgFillColor, 32}, {kAsgFontName, 32},
      {kAsgMidlineJoint, 30},  {kAsgPattern, 32},     {kAsgPatternColor, 32}, {kAsgSize, 132},
      {kAsgStyle, 32},         {kAsgThickness, 256}};
  for (const auto& [index, capacity] : cases) {
    SCOPED_TRACE(assignment_keyword(index));
    Feature* feature = make("f");
    EXPECT_EQ(capacity, assignment_capacity(index));
    EXPECT_EQ(kFtBad, set_text_assignment(feature, index, std::string(capacity + 1, 'x')));
    std::string text = "untouched";
    EXPECT_EQ(kAbsent, read_text_assignment(feature, index, &text));
    EXPECT_EQ("untouched", text);
    EXPECT_EQ(kFtOk, set_text_assignment(feature, index, std::string(capacity, 'y')));
    EXPECT_EQ(kPresent, read_text_assignment(feature, index, &text));
    EXPECT_EQ(std::string(capacity, 'y'), text);
    // Checking the name shows that text assignments never disturb the feature's own text fields.
    EXPECT_STREQ("f", feature_name(feature));
  }
}

// Every text field reads as "" before any store, and a field that is not text also reads as ""
// rather than null.
TEST_F(ModelTest, EmptyTextsReadAsEmptyAndOnlyTextFieldsTakeText) {
  Feature* feature = make("");
  for (const TextCapacity& c : kTextCapacities) EXPECT_STREQ("", feature_text(feature, c.field));
  ASSERT_EQ(kFtOk, store_text(feature, kFieldColor, "'red'"));
  EXPECT_STREQ("'red'", feature_text(feature, kFieldColor));
  EXPECT_EQ(kFtOk, store_text(feature, kFieldColor, ""));
  EXPECT_STREQ("", feature_text(feature, kFieldColor));
  // The name was stored empty and color was the only text set. Finding items null after emptying
  // color shows that empty texts hold no storage.
  EXPECT_EQ(nullptr, feature->items) << "an emptied field takes no room";

  // A text read as a C string stops at an embedded NUL, as it always has.
  EXPECT_EQ(kFtOk, store_text(feature, kFieldColor, std::string("ab\0cd", 5)));
  // Five characters are stored, but reading back as a C string stops at the embedded NUL, leaving
  // "ab".
  EXPECT_STREQ("ab", feature_text(feature, kFieldColor));

  // These fields are not text fields: store_text refuses them, and feature_text still reads them
  // as "".
  for (const FeatureField field : {kFieldEnd, kFieldClassSet, kFieldWeight, kFieldCount}) {
    SCOPED_TRACE(static_cast<int>(field));
    EXPECT_EQ(kFtBad, store_text(feature, field, "1"));
    EXPECT_STREQ("", feature_text(feature, field));
  }
  // The refused stores above left color's text intact.
  EXPECT_STREQ("ab", feature_text(feature, kFieldColor));
}

// Every criterion text is filled to capacity, alongside wide sets and typed assignments. Then one
// text shrinks, one empties and one assignment grows. Every other item must keep its value through
// those size changes.
TEST_F(ModelTest, ItemsKeepTheirValuesWhileOthersGrowShrinkAndGo) {
  Feature* feature = make("busy");
  const std::string long_text(kCriterionTextCapacity, 'L');
  for (int slot = 0; slot < kCriterionTextCount; ++slot) {
    ASSERT_EQ(kFtOk, store_text(feature, criterion_text_field(static_cast<CriterionTextSlot>(slot)),
                                long_text));
  }
  IndexSet all{};
  // Sets every bit from 0 to kIndexSetMaxWidth - 1, so each criterion's stored width shows in what
  // comes back.
  set_index_range(&all, 0, kIndexSetMaxWidth - 1);
  ASSERT_EQ(kFtOk, set_set_criterion(feature, kCritColor, kOpIn, all));
  ASSERT_EQ(kFtOk, set_set_criterion(feature, kCritHeaderType, kOpIn, all));
  ASSERT_EQ(kFtOk, set_integer_assignment(feature, kAsgWeight, -7));
  ASSERT_EQ(kFtOk, set_real_assignment(feature, kAsgScale, 2.5));
  ASSERT_EQ(kFtOk, set_text_assignment(feature, kAsgColor, "'blue'"));

  // Shrink one text, empty another, grow a third.
  ASSERT_EQ(kFtOk, store_text(feature, criterion_text_field(kTextLname), "short"));
  ASSERT_EQ(kFtOk, store_text(feature, criterion_text_field(kTextSize), ""));
  ASSERT_EQ(kFtOk, set_text_assignment(feature, kAsgColor, std::string(32, 'c')));

  for (int slot = 0; slot < kCriterionTextCount; ++slot) {
    const FeatureField field = criterion_text_field(static_cast<CriterionTextSlot>(slot));
    const char* expected = slot == kTextLname ? "short" : slot == kTextSize ? "" : long_text.c_str();
    EXPECT_STREQ(expected, feature_text(feature, field)) << slot;
  }
  std::uint32_t op = 0;
  IndexSet set{};
  EXPECT_EQ(kPresent, get_set_criterion(feature, kCritColor, &op, &set));
  EXPECT_EQ("0-255", format_index_list(set, 256));
  IndexSet wide{};
  EXPECT_EQ(kPresent, get_set_criterion(feature, kCritHeaderType, &op, &wide));
  // Color reads back 0-255 while header type reads back 0-36. Each set criterion therefore keeps
  // only bits within its own width when stored.
  EXPECT_EQ("0-36", format_index_list(wide, 256)) << "bits past the width are never kept";
  std::int32_t weight = 0;
  EXPECT_EQ(kPresent, read_integer_assignment(feature, kAsgWeight, &weight));
  EXPECT_EQ(-7, weight);
  double scale = 0;
  EXPECT_EQ(kPresent, read_real_assignment(feature, kAsgScale, &scale));
  EXPECT_EQ(2.5, scale);
  std::string color;
  EXPECT_EQ(kPresent, read_text_assignment(feature, kAsgColor, &color));
  EXPECT_EQ(std::string(32, 'c'), color);
  EXPECT_STREQ("busy", feature_name(feature));
}

TEST_F(ModelTest, ZeroNumbersAndEmptySetsStayPresent) {
  Feature* feature = make("z");
  ASSERT_EQ(kFtOk, set_integer_assignment(feature, kAsgPen, 9));
  ASSERT_EQ(kFtOk, set_integer_assignment(feature, kAsgPen, 0));
  std::int32_t pen = 99;
  EXPECT_EQ(kPresent, read_integer_assignment(feature, kAsgPen, &pen));
  EXPECT_EQ(0, pen);
  // EXPECT_EQ treats 0.0 and -0.0 as equal, so signbit below is what proves the sign of -0.0
  // survives the round trip. Zero values are never treated as absent.
  ASSERT_EQ(kFtOk, set_real_assignment(feature, kAsgClsScale, -0.0));
  double cls_scale = 1;
  EXPECT_EQ(kPresent, read_real_assignment(feature, kAsgClsScale, &cls_scale));
  EXPECT_EQ(0.0, cls_scale);
  EXPECT_TRUE(std::signbit(cls_scale));

  IndexSet none{};
  // An empty set still makes the criterion present.
  ASSERT_EQ(kFtOk, set_set_criterion(feature, kCritWeight, kOpIn, none));
  std::uint32_t op = 0;
  IndexSet set{};
  set_index_range(&set, 40, 40);
  EXPECT_EQ(kPresent, get_set_criterion(feature, kCritWeight, &op, &set));
  EXPECT_EQ(kOpIn, op);
  // Bit 40 survives because the stored empty set overwrites only the caller's bits below the
  // weight criterion's width.
  EXPECT_EQ("40", format_index_list(set, 256)) << "only the first 32 bits are the criterion's";
}

}  // namespace
