#ifndef TABVET_MESSAGES_LIST_H_
#define TABVET_MESSAGES_LIST_H_

#include <cstdint>

// A small singly linked list of copied byte blocks: the message queue and the
// debug flag list rest on it. Every operation first checks that it was handed a
// live list (the header's tag), and every failure is a negative result code.

// Result codes.
constexpr int kListOk = 0;
constexpr int kListBadPosition = -2;  // position outside 0 .. count - 1
constexpr int kListNotAList = -3;     // the header's tag does not match
constexpr int kListNoMemory = -4;     // a memory request failed
constexpr int kListNotFound = -5;     // no element matched
constexpr int kListEmpty = -6;        // the list holds no element
constexpr int kListNoCallback = -7;   // a required callback was not given

// The tag a live list carries; destroying a list overwrites its start.
constexpr char kListTag[] = "__OLIST__STRUCTURE__";
constexpr int kListTagSize = sizeof(kListTag);  // 20 characters and the NUL

struct ListElement {
  std::int32_t size;  // number of bytes in data
  void* data;         // copy of the inserted bytes, owned by the element
  ListElement* next;  // following element, or null at the tail
};

struct List {
  char tag[kListTagSize];  // kListTag while the list is live
  std::int32_t count;      // number of elements
  ListElement* head;       // element at position 0, or null when empty
};

/// Ordering callback of list_insert: the new element goes before the first
/// element for which it returns a negative value.
using ListOrderCallback = int (*)(const void* new_data, const void* element_data, void* context);
/// Match callback of list_find: non-zero when the element matches the key.
using ListMatchCallback = int (*)(const void* element_data, const void* key);
/// Comparison callback of list_remove_duplicates: negative removes the earlier
/// element, positive the later one, 0 keeps both.
using ListCompareCallback = int (*)(const void* earlier_data, const void* later_data,
                                    void* context);

/// Creates an empty list. Returns null when memory is short.
List* list_create();

/// Removes every element, marks the header dead and releases it. Returns 0, or
/// -3 when list is not a live list (nothing is released then).
int list_destroy(List* list);

/// Inserts a copy of size bytes at data: with order, before the first element
/// for which order returns a negative value (else at the tail); without, at the
/// tail. Returns 0, -3, or -4 when memory is short or size is negative.
int list_insert(List* list, const void* data, std::int32_t size, ListOrderCallback order,
                void* context);

/// Stores the data pointer of the element at position in *data (when data is
/// not null). Returns 0, -3, -6 for an empty list, or -2 for a bad position.
int list_get(List* list, std::int32_t position, void** data);

/// Removes the element at position and releases its data. Returns 0, -3, -6
/// for an empty list, or -2 for a bad position.
int list_remove(List* list, std::int32_t position);

/// Asks match for each element from *position on; at the first match stores its
/// position in *position and its data in *data (when data is not null). Returns
/// 0, -3, -6 for an empty list, -2 for a bad start position, -7 without match
/// or position, or -5 when nothing matches.
int list_find(List* list, ListMatchCallback match, const void* key, std::int32_t* position,
              void** data);

/// Removes duplicates: each element is compared with every later one, by
/// compare when given (see ListCompareCallback), else by size and bytes (the
/// earlier copy goes). Returns 0, -3, or -6 for an empty list.
int list_remove_duplicates(List* list, ListCompareCallback compare, void* context);

#endif  // TABVET_MESSAGES_LIST_H_
