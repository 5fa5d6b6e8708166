/*
 * Keeps a tagged header with a count and a chain of elements, each owning a malloc'd copy of the
 * bytes inserted. Callers create a list, then insert, get, find, remove or deduplicate, and
 * destroy it last; each call checks the tag before touching any element. Insertion and removal
 * walk a pointer to the link being changed, so the head, a middle element and the tail are spliced
 * by the same assignments, and each splice adjusts the count to match the chain.
 */
#include "messages/list.h"

#include <cstdlib>
#include <cstring>

namespace {

// The word written over the start of the tag when a list is destroyed, so a
// later use of the same header fails the tag check instead of walking freed
// elements.
constexpr char kDeadTag[] = "GARBAGE";

bool is_live(const List* list) {
  // The comparison covers all 21 bytes of the tag, its NUL included.
  return list != nullptr && std::strncmp(list->tag, kListTag, kListTagSize) == 0;
}

void free_element(ListElement* element) {
  // The data goes first, then the element that holds the pointer to it.
  std::free(element->data);
  std::free(element);
}

// The link that points at the element at position (position within range).
ListElement** link_at(List* list, std::int32_t position) {
  // Position 0 gives &list->head; callers must have checked position < count, since the walk
  // follows each link without a null test.
  ListElement** link = &list->head;
  for (std::int32_t i = 0; i < position; ++i)
    link = &(*link)->next;
  return link;
}

// Checks shared by get, remove and find: a live list, not empty, a position in range.
int check_position(const List* list, std::int32_t position) {
  // The order of checks decides which code wins: a null or dead list gives -3, an empty list gives
  // -6 whatever the position, and only then is the range tested.
  if (!is_live(list))
    return kListNotAList;
  if (list->count == 0)
    return kListEmpty;
  if (position < 0 || position >= list->count)
    return kListBadPosition;
  return kListOk;
}

}  // namespace

List* list_create() {
  List* list = static_cast<List*>(std::malloc(sizeof(List)));
  if (list == nullptr)
    return nullptr;
  std::memcpy(list->tag, kListTag, kListTagSize);
  list->count = 0;
  list->head = nullptr;
  return list;
}

int list_destroy(List* list) {
  if (!is_live(list))
    return kListNotAList;
  ListElement* element = list->head;
  while (element != nullptr) {
    // The next pointer is read before the element is freed.
    ListElement* next = element->next;
    free_element(element);
    element = next;
  }
  std::memcpy(list->tag, kDeadTag, sizeof(kDeadTag));
  std::free(list);
  return kListOk;
}

int list_insert(List* list, const void* data, std::int32_t size, ListOrderCallback order,
                void* context) {
  if (!is_live(list))
    return kListNotAList;
  // A negative size, or a positive size with null data, is reported with the memory code; a zero
  // size may pass null data.
  if (size < 0 || (size > 0 && data == nullptr))
    return kListNoMemory;
  ListElement* element = static_cast<ListElement*>(std::malloc(sizeof(ListElement)));
  if (element == nullptr)
    return kListNoMemory;
  // A block of at least one byte, so an empty insert still owns real memory.
  element->data = std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1);
  if (element->data == nullptr) {
    std::free(element);
    return kListNoMemory;
  }
  if (size > 0)
    std::memcpy(element->data, data, static_cast<std::size_t>(size));
  element->size = size;

  ListElement** link = &list->head;
  if (order != nullptr) {
    // The walk stops at the first element for which order is negative, so equal elements keep
    // insertion order: with 1, 3, 3, 4 and order returning new minus element, a new 3 goes after
    // both 3s and before the 4.
    while (*link != nullptr && order(element->data, (*link)->data, context) >= 0)
      link = &(*link)->next;
  } else {
    // Without order, the walk always reaches the tail, so each append walks the whole chain.
    while (*link != nullptr)
      link = &(*link)->next;
  }
  // Works for an empty list, the head, the middle and the tail alike, since link is the very
  // pointer to replace.
  element->next = *link;
  *link = element;
  ++list->count;
  return kListOk;
}

int list_get(List* list, std::int32_t position, void** data) {
  int result = check_position(list, position);
  if (result != kListOk)
    return result;
  ListElement* element = *link_at(list, position);
  if (data != nullptr)
    *data = element->data;
  return kListOk;
}

int list_remove(List* list, std::int32_t position) {
  int result = check_position(list, position);
  if (result != kListOk)
    return result;
  ListElement** link = link_at(list, position);
  ListElement* element = *link;
  *link = element->next;
  free_element(element);
  --list->count;
  return kListOk;
}

int list_find(List* list, ListMatchCallback match, const void* key, std::int32_t* position,
              void** data) {
  if (!is_live(list))
    return kListNotAList;
  if (list->count == 0)
    return kListEmpty;
  if (position == nullptr)
    return kListNoCallback;
  int result = check_position(list, *position);
  if (result != kListOk)
    return result;
  if (match == nullptr)
    return kListNoCallback;
  // The search starts at *position, so a caller can find the next match by passing the last index
  // plus one; index follows the element being tested.
  std::int32_t index = *position;
  for (ListElement* element = *link_at(list, index); element != nullptr;
       element = element->next, ++index) {
    if (match(element->data, key) != 0) {
      *position = index;
      if (data != nullptr)
        *data = element->data;
      return kListOk;
    }
  }
  return kListNotFound;
}

int list_remove_duplicates(List* list, ListCompareCallback compare, void* context) {
  if (!is_live(list))
    return kListNotAList;
  if (list->count == 0)
    return kListEmpty;
  // Each pass keeps one earlier element and compares it with every later one. Example by size and
  // bytes: with A, B, A2 equal to A, A against A2 gives -1, so A is removed and the scan restarts
  // at B, and A2 survives.
  ListElement** earlier_link = &list->head;
  while (*earlier_link != nullptr) {
    ListElement* earlier = *earlier_link;
    bool earlier_removed = false;
    ListElement** later_link = &earlier->next;
    while (*later_link != nullptr) {
      ListElement* later = *later_link;
      int verdict;
      if (compare != nullptr) {
        verdict = compare(earlier->data, later->data, context);
      } else {
        // Two blocks of size zero compare equal, since memcmp is asked to compare no bytes.
        bool same = earlier->size == later->size &&
                    std::memcmp(earlier->data, later->data,
                                static_cast<std::size_t>(earlier->size)) == 0;
        verdict = same ? -1 : 0;
      }
      if (verdict < 0) {
        // The earlier element goes; the scan resumes with the one after it.
        *earlier_link = earlier->next;
        free_element(earlier);
        --list->count;
        earlier_removed = true;
        break;
      }
      if (verdict > 0) {
        *later_link = later->next;
        free_element(later);
        --list->count;
      } else {
        later_link = &later->next;
      }
    }
    if (!earlier_removed)
      earlier_link = &earlier->next;
  }
  return kListOk;
}
