/*
 * Tests the list through the functions a caller uses: inserting copies of byte blocks, with or
 * without an ordering callback, then reading, removing, finding and dropping duplicates by
 * zero-based position, and refusing any header whose tag is wrong. Each test gets a new empty list
 * from the fixture, and TearDown destroys it. The helpers store names with their NUL so elements
 * read back as C strings.
 */
#include "messages/list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// A list of NUL-terminated names, freed at the end of each test.
struct ListTest : testing::Test {
  // Made again for every test. A test that destroys the list itself sets this to null so TearDown
  // does not destroy it a second time.
  List* list = list_create();

  void TearDown() override {
    if (list != nullptr) {
      EXPECT_EQ(list_destroy(list), kListOk);
    }
  }

  void append(const char* name) {
    // The size counts the NUL, so "ab" stores three bytes. A null callback appends at the tail.
    ASSERT_EQ(list_insert(list, name, static_cast<std::int32_t>(std::strlen(name) + 1), nullptr,
                          nullptr),
              kListOk);
  }

  std::vector<std::string> names() {
    std::vector<std::string> out;
    // Reads the count field directly and fetches each position in turn, so the vector follows the
    // list's order from the head.
    for (std::int32_t i = 0; i < list->count; ++i) {
      void* data = nullptr;
      EXPECT_EQ(list_get(list, i, &data), kListOk);
      out.push_back(static_cast<const char*>(data));
    }
    return out;
  }
};

// A negative result puts the new element before the one it is compared with. When every result is
// negative, each insert lands at the head and the order comes out reversed.
int always_first(const void*, const void*, void*) {
  return -1;
}

// Keeps the list sorted by the first character.
int by_first_char(const void* new_data, const void* element_data, void*) {
  // Only a negative difference places the new name earlier. "m2" against "m" gives 0, so it goes
  // after "m".
  return *static_cast<const char*>(new_data) - *static_cast<const char*>(element_data);
}

// The debug flag list's rule: a later name equal without regard to case goes.
int later_same_name(const void* earlier, const void* later, void*) {
  // A nonzero (positive) result drops the later element. So x, y, X, Y, x, z keeps x, y, z.
  return strcasecmp(static_cast<const char*>(earlier), static_cast<const char*>(later)) == 0;
}

int earlier_goes_when_same(const void* earlier, const void* later, void*) {
  // A negative result drops the earlier element and the scan goes on. Three "a" before "b" and one
  // after all collapse to the last one.
  return std::strcmp(static_cast<const char*>(earlier), static_cast<const char*>(later)) == 0
             ? -1
             : 0;
}

// Nonzero means the element matches the key.
int same_name(const void* element_data, const void* key) {
  return std::strcmp(static_cast<const char*>(element_data), static_cast<const char*>(key)) == 0;
}

TEST_F(ListTest, CreateGivesEmptyLiveList) {
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->tag, "__OLIST__STRUCTURE__");
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->head, nullptr);
}

TEST_F(ListTest, InsertWithoutCallbackAppends) {
  append("a");
  append("b");
  append("c");
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ListTest, InsertCopiesTheBytes) {
  char name[] = "abc";
  ASSERT_EQ(list_insert(list, name, sizeof(name), nullptr, nullptr), kListOk);
  name[0] = 'x';
  EXPECT_EQ(names(), (std::vector<std::string>{"abc"}));
  // 4 is "abc" and its NUL. The change to name above does not reach the stored bytes.
  EXPECT_EQ(list->head->size, 4);
}

TEST_F(ListTest, OrderCallbackReturningNegativeInsertsAtHead) {
  for (const char* name : {"a", "b", "c"})
    ASSERT_EQ(list_insert(list, name, 2, always_first, nullptr), kListOk);
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(ListTest, OrderCallbackPlacesBeforeFirstNegative) {
  for (const char* name : {"m", "c", "x", "a", "m2"})
    ASSERT_EQ(list_insert(list, name, static_cast<std::int32_t>(std::strlen(name) + 1),
                          by_first_char, nullptr),
              kListOk);
  // Equal keys go after the ones already there.
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "c", "m", "m2", "x"}));
}

TEST_F(ListTest, InsertRefusesNegativeSize) {
  // A negative size is reported as kListNoMemory, and nothing is added.
  EXPECT_EQ(list_insert(list, "a", -1, nullptr, nullptr), kListNoMemory);
  EXPECT_EQ(list->count, 0);
}

TEST_F(ListTest, GetChecksEmptinessBeforePosition) {
  void* data = nullptr;
  // Emptiness is checked first, so even the out-of-range position 7 gives kListEmpty.
  EXPECT_EQ(list_get(list, 0, &data), kListEmpty);
  EXPECT_EQ(list_get(list, 7, &data), kListEmpty);
  append("a");
  append("b");
  EXPECT_EQ(list_get(list, 2, &data), kListBadPosition);
  EXPECT_EQ(list_get(list, -1, &data), kListBadPosition);
  // A null out pointer is accepted.
  EXPECT_EQ(list_get(list, 1, nullptr), kListOk);
}

TEST_F(ListTest, RemoveUnlinksAtEveryPosition) {
  for (const char* name : {"a", "b", "c", "d"})
    append(name);
  // Positions run from 0 to count-1, so 4 is past the end of four elements.
  EXPECT_EQ(list_remove(list, 4), kListBadPosition);
  EXPECT_EQ(list_remove(list, 1), kListOk);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(list_remove(list, 2), kListOk);
  EXPECT_EQ(list_remove(list, 0), kListOk);
  EXPECT_EQ(names(), (std::vector<std::string>{"c"}));
  EXPECT_EQ(list_remove(list, 0), kListOk);
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list_remove(list, 0), kListEmpty);
}

TEST_F(ListTest, FindStartsAtTheGivenPosition) {
  for (const char* name : {"x", "y", "x", "z"})
    append(name);
  std::int32_t position = 0;
  void* data = nullptr;
  // position is both the place the search starts and, on success, the place of the match.
  EXPECT_EQ(list_find(list, same_name, "x", &position, &data), kListOk);
  EXPECT_EQ(position, 0);
  EXPECT_STREQ(static_cast<const char*>(data), "x");
  position = 1;
  EXPECT_EQ(list_find(list, same_name, "x", &position, nullptr), kListOk);
  EXPECT_EQ(position, 2);
  position = 2;
  // A failed search leaves position as it was.
  EXPECT_EQ(list_find(list, same_name, "y", &position, nullptr), kListNotFound);
  EXPECT_EQ(position, 2);
}

TEST_F(ListTest, FindFailures) {
  std::int32_t position = 0;
  EXPECT_EQ(list_find(list, same_name, "x", &position, nullptr), kListEmpty);
  append("x");
  position = 1;
  EXPECT_EQ(list_find(list, same_name, "x", &position, nullptr), kListBadPosition);
  position = 0;
  EXPECT_EQ(list_find(list, nullptr, "x", &position, nullptr), kListNoCallback);
}

TEST_F(ListTest, RemoveDuplicatesWithoutCallbackDropsTheEarlierCopy) {
  for (const char* name : {"A", "B", "A"})
    append(name);
  // With no callback, equal bytes mark a duplicate. The earlier copy goes, so A, B, A becomes B,
  // A.
  EXPECT_EQ(list_remove_duplicates(list, nullptr, nullptr), kListOk);
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(ListTest, RemoveDuplicatesWithoutCallbackComparesSizeToo) {
  // The same first byte with different sizes counts as different, so both elements stay.
  ASSERT_EQ(list_insert(list, "ab", 1, nullptr, nullptr), kListOk);
  ASSERT_EQ(list_insert(list, "ab", 2, nullptr, nullptr), kListOk);
  EXPECT_EQ(list_remove_duplicates(list, nullptr, nullptr), kListOk);
  EXPECT_EQ(list->count, 2);
}

TEST_F(ListTest, RemoveDuplicatesPositiveDropsEveryLaterCopy) {
  for (const char* name : {"x", "y", "X", "Y", "x", "z"})
    append(name);
  EXPECT_EQ(list_remove_duplicates(list, later_same_name, nullptr), kListOk);
  EXPECT_EQ(names(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(list->count, 3);
}

TEST_F(ListTest, RemoveDuplicatesNegativeDropsEarlierAndGoesOn) {
  for (const char* name : {"a", "a", "a", "b", "a"})
    append(name);
  EXPECT_EQ(list_remove_duplicates(list, earlier_goes_when_same, nullptr), kListOk);
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(ListTest, RemoveDuplicatesOnEmptyList) {
  EXPECT_EQ(list_remove_duplicates(list, nullptr, nullptr), kListEmpty);
}

TEST_F(ListTest, DamagedTagIsRefusedEverywhere) {
  // A header that was not made by list_create but carries a damaged tag is
  // refused by every operation.
  List fake{};
  std::memcpy(fake.tag, kListTag, kListTagSize);
  // "GARBAGE" and its NUL overwrite the first eight bytes of the copied tag.
  std::memcpy(fake.tag, "GARBAGE", 8);
  std::int32_t position = 0;
  EXPECT_EQ(list_insert(&fake, "a", 1, nullptr, nullptr), kListNotAList);
  EXPECT_EQ(list_get(&fake, 0, nullptr), kListNotAList);
  EXPECT_EQ(list_remove(&fake, 0), kListNotAList);
  EXPECT_EQ(list_find(&fake, same_name, "a", &position, nullptr), kListNotAList);
  EXPECT_EQ(list_remove_duplicates(&fake, nullptr, nullptr), kListNotAList);
  EXPECT_EQ(list_destroy(&fake), kListNotAList);
  // A null list is refused the same way.
  EXPECT_EQ(list_destroy(nullptr), kListNotAList);
}

TEST_F(ListTest, DestroyReleasesEveryElement) {
  for (const char* name : {"a", "b", "c"})
    append(name);
  EXPECT_EQ(list_destroy(list), kListOk);
  // Null keeps TearDown from destroying the list again.
  list = nullptr;  // the sanitizer build finds any element left behind
}

}  // namespace
