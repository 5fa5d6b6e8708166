#include "frontend/syntax_tree.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "driver/diagnostics.h"
#include "frontend/hash.h"
#include "frontend/lexer.h"
#include "frontend/working_units.h"
#include "platform/large_block.h"

// The pool's side of a node: makes nodes and reaches the parts the accessors
// hide. Only this file uses it.
struct NodeStorage {
  static constexpr int kLineLowBits = SyntaxNode::kLineLowBits;

  // A node of kind with no parts, made at a line whose low bits are line_low.
  static SyntaxNode blank(NodeKind kind, std::uint32_t line_low) {
    SyntaxNode node = {};
    node.kind_ = static_cast<std::uint32_t>(kind);
    node.next_ = kNoNode;
    node.line_low_ = line_low;
    return node;
  }
  static void set_parts(SyntaxNode* node, std::int32_t a, std::int32_t b, std::int32_t c) {
    node->a_ = a;
    node->b_ = b;
    node->c_ = c;
  }
  static void set_a(SyntaxNode* node, std::int32_t a) { node->a_ = a; }
  static void set_b(SyntaxNode* node, std::int32_t b) { node->b_ = b; }
  static void set_next(SyntaxNode* node, std::int32_t next) { node->next_ = next; }
  static std::uint32_t line_low(const SyntaxNode& node) { return node.line_low_; }

  // A Real keeps its 64-bit value in b and c.
  static void set_real(SyntaxNode* node, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    node->b_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    node->c_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32));
  }
  static double real(const SyntaxNode& node) {
    std::uint64_t bits = static_cast<std::uint64_t>(static_cast<std::uint32_t>(node.c_)) << 32 |
                         static_cast<std::uint32_t>(node.b_);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
};

static_assert(sizeof(SyntaxNode) == 20, "a node is five words");

double SyntaxNode::real_value() const { return NodeStorage::real(*this); }

namespace {

constexpr std::int32_t kStackAbsent = -1;        // count and capacity of a stack not created
constexpr std::int32_t kFirstHashCapacity = 2048;  // slots of a string pool's index at first
constexpr std::int32_t kEmptyHashSlot = -1;      // a free slot of a string pool's index

// One string pool: offsets of its texts in the shared character area, and an
// open-addressing index from text to position so interning stays linear in
// the number of strings.
struct StringPool {
  std::size_t* offsets;        // offset of each text in the area, in order of addition
  std::int32_t count;          // texts in the pool
  std::int32_t capacity;       // room in offsets
  std::int32_t* hash_slots;    // index of a text in the pool, or kEmptyHashSlot
  std::int32_t hash_capacity;  // slots in hash_slots, a power of two
};

// One series literal.
struct SeriesEntry {
  double* values;  // owned array of n values
  std::int32_t n;  // number of values
};

// One series pool.
struct SeriesPool {
  SeriesEntry* entries;   // entries in order of addition
  std::int32_t count;     // entries in the pool
  std::int32_t capacity;  // room in entries
};

// Nodes from first_node on (up to the next run's first node) have lines whose
// bits above a node's own low bits are high.
struct LineRun {
  std::int32_t first_node;  // first node of the run
  std::int32_t high;        // the lines' bits above those the node keeps
};

// Everything the tree and the literal pools hold during one compile.
struct TreeState {
  LargeBlock node_block;                 // the node pool's memory: grows in place
  SyntaxNode* nodes = nullptr;           // the node pool, at node_block.base
  std::int32_t node_count = 0;           // nodes made
  std::int32_t node_capacity = 0;        // room in nodes
  LineRun* line_runs = nullptr;          // high bits of the nodes' lines, by first node
  std::int32_t line_run_count = 0;       // runs in line_runs
  std::int32_t line_run_capacity = 0;    // room in line_runs
  std::int32_t line_run_hint = 0;        // the run node_line found last: the next is mostly the same
  std::int32_t* stack = nullptr;         // the node stack
  std::int32_t stack_count = kStackAbsent;     // values on the stack, -1 when absent
  std::int32_t stack_capacity = kStackAbsent;  // room on the stack, -1 when absent
  char* area = nullptr;                  // the texts of all string pools, each NUL-ended
  std::size_t area_used = 0;             // bytes of area in use
  std::size_t area_capacity = 0;         // bytes of area reserved
  bool strings_created = false;          // the area and the string pools exist
  StringPool strings[kStringPoolCount] = {};  // string pools 0..3
  bool series_created = false;           // the series pools exist
  SeriesPool series[kSeriesPoolCount] = {};  // series pools 0..1
  bool ranges_wanted = false;            // record each node's range (a compile in memory asks)
  SourceRange reduction;                 // range of the rule being reduced, while ranges_wanted
  SourceRange* ranges = nullptr;         // per node, the range of the rule that made it
  std::int32_t range_capacity = 0;       // room in ranges
};

TreeState g_tree;

[[noreturn]] void out_of_memory() {
  report_error(kMsgOutOfMemory);
  // report_error does not return for this class; end here should it ever.
  std::abort();
}

// Grows a malloc'ed array to new_count elements of elem_size bytes; the old
// array stays intact when the request fails.
void* grow_array(void* old, std::size_t new_count, std::size_t elem_size) {
  void* grown = std::realloc(old, new_count * elem_size);
  if (grown == nullptr) out_of_memory();
  return grown;
}

constexpr std::int32_t kNodeStackGrowth = 4096;  // node stack: first size and smallest step
constexpr std::int32_t kStringPoolGrowth = 1000;  // a string pool's texts: first size and step
constexpr std::int32_t kLineRunGrowth = 64;  // line runs: one per 32768 lines of source
constexpr int kNodeLineLowBits = NodeStorage::kLineLowBits;  // bits of a line kept in the node
constexpr std::uint32_t kLineLowMask = (std::uint32_t{1} << kNodeLineLowBits) - 1;

std::int32_t line_high(std::int32_t line) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(line) >> kNodeLineLowBits);
}

// Inserts a run at position at of the line table.
void insert_line_run(std::int32_t at, LineRun run) {
  if (g_tree.line_run_count == g_tree.line_run_capacity) {
    std::int32_t capacity = grown_capacity(g_tree.line_run_capacity, kLineRunGrowth);
    g_tree.line_runs = static_cast<LineRun*>(grow_array(g_tree.line_runs, capacity, sizeof(LineRun)));
    g_tree.line_run_capacity = capacity;
  }
  std::memmove(g_tree.line_runs + at + 1, g_tree.line_runs + at,
               sizeof(LineRun) * static_cast<std::size_t>(g_tree.line_run_count - at));
  g_tree.line_runs[at] = run;
  ++g_tree.line_run_count;
}

// Position in the line table of the run that holds node index: the last run
// starting at or before it.
std::int32_t line_run_of(std::int32_t index) {
  std::int32_t low = 0;
  std::int32_t high = g_tree.line_run_count;  // runs [low, high) may hold it
  while (high - low > 1) {
    std::int32_t middle = low + (high - low) / 2;
    if (g_tree.line_runs[middle].first_node <= index) low = middle;
    else high = middle;
  }
  return low;
}

// Notes the high bits of the line of node index, the last node made.
void record_line_high(std::int32_t index, std::int32_t line) {
  std::int32_t high = line_high(line);
  if (g_tree.line_run_count == 0 || g_tree.line_runs[g_tree.line_run_count - 1].high != high)
    insert_line_run(g_tree.line_run_count, LineRun{index, high});
}

// Drops the runs of nodes given back to the pool.
void forget_line_runs_from(std::int32_t first_node) {
  while (g_tree.line_run_count > 0 && g_tree.line_runs[g_tree.line_run_count - 1].first_node >= first_node)
    --g_tree.line_run_count;
}

// Makes room for one more node. The pool lives in a large block, so growing
// commits more of its range instead of copying every node made so far, and it
// grows by fixed steps: room committed ahead of the nodes would only add to
// the peak memory.
void grow_node_pool() {
  if (g_tree.nodes != nullptr && g_tree.node_count + 1 < g_tree.node_capacity) return;
  if (g_tree.nodes != nullptr && g_tree.node_capacity > INT32_MAX - kNodeGrowth) out_of_memory();
  std::int32_t capacity = g_tree.nodes == nullptr ? kNodeGrowth : g_tree.node_capacity + kNodeGrowth;
  if (!large_block_grow(&g_tree.node_block, static_cast<std::size_t>(capacity) * sizeof(SyntaxNode)))
    out_of_memory();
  g_tree.nodes = reinterpret_cast<SyntaxNode*>(g_tree.node_block.base);
  if (g_tree.node_block.committed / sizeof(SyntaxNode) < static_cast<std::size_t>(INT32_MAX))
    capacity = static_cast<std::int32_t>(g_tree.node_block.committed / sizeof(SyntaxNode));
  g_tree.node_capacity = capacity;
}

bool valid_node(std::int32_t index) { return index >= 0 && index < g_tree.node_count; }

std::uint32_t hash_text(const char* text) { return hash_bytes(std::string_view(text)); }

void create_string_pools() {
  if (g_tree.strings_created) return;
  if (g_tree.area == nullptr) {
    g_tree.area = static_cast<char*>(grow_array(nullptr, kStringAreaGrowth, 1));
    g_tree.area_capacity = kStringAreaGrowth;
    g_tree.area_used = 0;
  }
  for (StringPool& pool : g_tree.strings) {
    if (pool.offsets == nullptr) {
      pool.offsets = static_cast<std::size_t*>(grow_array(nullptr, kStringPoolGrowth, sizeof(std::size_t)));
      pool.capacity = kStringPoolGrowth;
      pool.count = 0;
    }
    if (pool.hash_slots == nullptr) {
      pool.hash_slots = static_cast<std::int32_t*>(grow_array(nullptr, kFirstHashCapacity, sizeof(std::int32_t)));
      pool.hash_capacity = kFirstHashCapacity;
      for (std::int32_t i = 0; i < kFirstHashCapacity; ++i) pool.hash_slots[i] = kEmptyHashSlot;
    }
  }
  g_tree.strings_created = true;
}

// The hash slot that holds text in pool, or the free slot where it belongs.
std::int32_t find_hash_slot(const StringPool& pool, const char* text, std::uint32_t hash) {
  std::uint32_t mask = static_cast<std::uint32_t>(pool.hash_capacity) - 1;
  for (std::uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
    std::int32_t index = pool.hash_slots[slot];
    if (index == kEmptyHashSlot || std::strcmp(g_tree.area + pool.offsets[index], text) == 0) {
      return static_cast<std::int32_t>(slot);
    }
  }
}

// Doubles the index of pool once it is half full, so probes stay short.
void grow_hash_index(StringPool& pool) {
  if ((pool.count + 1) * 2 <= pool.hash_capacity) return;
  std::int32_t capacity = pool.hash_capacity * 2;
  auto* slots = static_cast<std::int32_t*>(grow_array(nullptr, capacity, sizeof(std::int32_t)));
  for (std::int32_t i = 0; i < capacity; ++i) slots[i] = kEmptyHashSlot;
  std::uint32_t mask = static_cast<std::uint32_t>(capacity) - 1;
  for (std::int32_t index = 0; index < pool.count; ++index) {
    std::uint32_t slot = hash_text(g_tree.area + pool.offsets[index]) & mask;
    while (slots[slot] != kEmptyHashSlot) slot = (slot + 1) & mask;
    slots[slot] = index;
  }
  std::free(pool.hash_slots);
  pool.hash_slots = slots;
  pool.hash_capacity = capacity;
}

// Pops nodes down to the nearest marker (dropped) or the bottom of the stack,
// chains them in source order through their next members, and makes the
// first of them the first member of the Compound or ValueList at list_node
// (kNoNode when the list is empty).
void gather_list(std::int32_t list_node) {
  std::int32_t first = kNoNode;  // the member popped last is the first in source order
  while (g_tree.stack_count > 0) {
    std::int32_t index = pop_node();
    if (index == kStackMarker) break;
    if (!valid_node(index)) continue;
    SyntaxNode& member = g_tree.nodes[index];
    NodeStorage::set_next(&member, first);
    first = index;
  }
  NodeStorage::set_next(&g_tree.nodes[list_node], first);
}

// Frees values and reports out of memory: add_series owns the array it was
// given even when it cannot keep it.
[[noreturn]] void series_out_of_memory(double* values) {
  std::free(values);
  out_of_memory();
}

}  // namespace

// ---- Growth ----------------------------------------------------------------

namespace {

template <typename Count>
Count next_capacity(Count capacity, Count step) {
  Count extra = capacity / 2 > step ? capacity / 2 : step;
  if (capacity > std::numeric_limits<Count>::max() - extra) out_of_memory();
  return capacity + extra;
}

}  // namespace

std::int32_t grown_capacity(std::int32_t capacity, std::int32_t step) {
  return next_capacity(capacity, step);
}

std::size_t grown_capacity(std::size_t capacity, std::size_t step) {
  return next_capacity(capacity, step);
}

// ---- Node pool -------------------------------------------------------------

namespace {

// Gives the node at index the range of the rule being reduced.
void record_node_range(std::int32_t index) {
  if (index >= g_tree.range_capacity) {
    std::int32_t capacity = grown_capacity(g_tree.range_capacity, kNodeGrowth);
    g_tree.ranges = static_cast<SourceRange*>(grow_array(g_tree.ranges, capacity, sizeof(SourceRange)));
    g_tree.range_capacity = capacity;
  }
  g_tree.ranges[index] = g_tree.reduction;
}

}  // namespace

std::int32_t make_node(NodeKind kind, std::int32_t value) {
  if (kind == NodeKind::Marker) {
    // A marker only bounds a list on the stack; the list node drops it, so it
    // takes no room in the pool.
    push_node(kStackMarker);
    return kStackMarker;
  }
  grow_node_pool();
  // Fill a local node first: popping and the literal pools never move the
  // node pool, but a fatal error part-way must leave no half-made node counted.
  std::int32_t line = get_line();
  SyntaxNode node = NodeStorage::blank(kind, static_cast<std::uint32_t>(line) & kLineLowMask);
  switch (kind) {
    case NodeKind::If:
    case NodeKind::Switch: {
      std::int32_t second = pop_node();
      NodeStorage::set_parts(&node, pop_node(), second, 0);
      break;
    }
    case NodeKind::IfElse: {
      std::int32_t third = pop_node();
      std::int32_t second = pop_node();
      NodeStorage::set_parts(&node, pop_node(), second, third);
      break;
    }
    case NodeKind::Case:
    case NodeKind::Assign: {
      std::int32_t second = pop_node();
      NodeStorage::set_parts(&node, pop_node(), second, 0);
      break;
    }
    case NodeKind::Constant:
    case NodeKind::Lvalue:
    case NodeKind::Variable:
      NodeStorage::set_a(&node, value);
      break;
    case NodeKind::ListOp:
    case NodeKind::BinaryOp: {
      std::int32_t right = pop_node();
      NodeStorage::set_parts(&node, value, pop_node(), right);
      break;
    }
    case NodeKind::UnaryOp:
      NodeStorage::set_parts(&node, value, 0, pop_node());
      break;
    case NodeKind::Compound:
    case NodeKind::ValueList:
      break;  // gathered below, once the node is in the pool
    case NodeKind::Default:
      NodeStorage::set_b(&node, pop_node());
      break;
    case NodeKind::Integer:
      NodeStorage::set_b(&node, get_last_integer());
      break;
    case NodeKind::Real:
      NodeStorage::set_real(&node, get_last_real());
      break;
    case NodeKind::String:
      NodeStorage::set_parts(&node, value, target_string_pool(), 0);
      break;
    case NodeKind::Series: {
      std::int32_t n = value > 0 ? value : 0;
      std::int32_t pool = target_series_pool();
      auto* values = static_cast<double*>(std::malloc(sizeof(double) * (n > 0 ? n : 1)));
      if (values == nullptr) out_of_memory();
      for (std::int32_t i = n - 1; i >= 0; --i) values[i] = pop_numeric_value();
      NodeStorage::set_parts(&node, add_series(values, n, pool), pool, 0);
      break;
    }
    case NodeKind::WorkingUnits: {
      double mu = 0.0;
      double su = 0.0;
      double pu = 0.0;
      if (value & kUnitsPositional) pu = pop_numeric_value();
      if (value & kUnitsSub) su = pop_numeric_value();
      if (value & kUnitsMaster) mu = pop_numeric_value();
      NodeStorage::set_b(&node, to_positional_units(mu, su, pu));
      break;
    }
    case NodeKind::Marker:
    case NodeKind::Stop:
      break;  // no parts
  }
  // Counted only now: a series or working units literal gives the pool back
  // the number nodes it took its values from.
  std::int32_t index = g_tree.node_count;
  record_line_high(index, line);
  g_tree.nodes[index] = node;
  g_tree.node_count = index + 1;
  if (kind == NodeKind::Compound || kind == NodeKind::ValueList) gather_list(index);
  if (g_tree.ranges_wanted) record_node_range(index);
  push_node(index);
  return index;
}

SyntaxNode& get_node(std::int32_t index) { return g_tree.nodes[index]; }

std::int32_t node_count() { return g_tree.node_count; }

std::int32_t node_line(std::int32_t index) {
  std::uint32_t high = 0;
  if (g_tree.line_run_count > 0) {
    // Analysis asks for the lines of nodes near each other, so the run found
    // last mostly holds the next one too.
    std::int32_t run = g_tree.line_run_hint;
    bool holds = run < g_tree.line_run_count && g_tree.line_runs[run].first_node <= index &&
                 (run + 1 == g_tree.line_run_count || index < g_tree.line_runs[run + 1].first_node);
    if (!holds) {
      run = line_run_of(index);
      g_tree.line_run_hint = run;
    }
    high = static_cast<std::uint32_t>(g_tree.line_runs[run].high);
  }
  return static_cast<std::int32_t>(high << kNodeLineLowBits | NodeStorage::line_low(g_tree.nodes[index]));
}

void record_node_ranges(bool wanted) { g_tree.ranges_wanted = wanted; }

bool node_ranges_recorded() { return g_tree.ranges_wanted; }

void set_reduction_range(std::size_t start, std::size_t end) {
  g_tree.reduction.start = start;
  g_tree.reduction.end = end;
}

bool node_range(std::int32_t index, SourceRange* range) {
  if (!g_tree.ranges_wanted || index < 0 || index >= g_tree.node_count || index >= g_tree.range_capacity)
    return false;
  *range = g_tree.ranges[index];
  return true;
}

void expect_source_size(std::size_t source_bytes) {
  // A table makes about one node per five or six bytes of source.
  constexpr std::size_t kNodeBytesPerSourceByte = 4;
  // The pool's range is sized from this (the pool may move to a larger one
  // now, while it holds only the first nodes).
  large_block_expect(&g_tree.node_block, source_bytes * kNodeBytesPerSourceByte);
  if (g_tree.nodes != nullptr)
    g_tree.nodes = reinterpret_cast<SyntaxNode*>(g_tree.node_block.base);
}

void free_node_pool() {
  large_block_free(&g_tree.node_block);
  g_tree.nodes = nullptr;
  g_tree.node_count = 0;
  g_tree.node_capacity = 0;
  std::free(g_tree.line_runs);
  g_tree.line_runs = nullptr;
  g_tree.line_run_count = 0;
  g_tree.line_run_capacity = 0;
  g_tree.line_run_hint = 0;
  std::free(g_tree.ranges);
  g_tree.ranges = nullptr;
  g_tree.range_capacity = 0;
  g_tree.reduction = SourceRange();
}

// ---- Node stack ------------------------------------------------------------

std::int32_t push_node(std::int32_t value) {
  if (g_tree.stack == nullptr) {
    g_tree.stack = static_cast<std::int32_t*>(grow_array(nullptr, kNodeStackGrowth, sizeof(std::int32_t)));
    g_tree.stack_capacity = kNodeStackGrowth;
    g_tree.stack_count = 0;
  }
  if (g_tree.stack_count + 1 >= g_tree.stack_capacity) {
    std::int32_t capacity = grown_capacity(g_tree.stack_capacity, kNodeStackGrowth);
    g_tree.stack = static_cast<std::int32_t*>(grow_array(g_tree.stack, capacity, sizeof(std::int32_t)));
    g_tree.stack_capacity = capacity;
  }
  std::int32_t position = g_tree.stack_count;
  g_tree.stack[position] = value;
  g_tree.stack_count = position + 1;
  return position;
}

std::int32_t pop_node() {
  if (g_tree.stack_count <= 0) return -1;
  return g_tree.stack[--g_tree.stack_count];
}

std::int32_t node_stack_depth() { return g_tree.stack_count > 0 ? g_tree.stack_count : 0; }

void reset_node_stack() {
  if (g_tree.stack != nullptr) g_tree.stack_count = 0;
}

void free_node_stack() {
  std::free(g_tree.stack);
  g_tree.stack = nullptr;
  g_tree.stack_count = kStackAbsent;
  g_tree.stack_capacity = kStackAbsent;
}

double pop_numeric_value() {
  std::int32_t index = pop_node();
  if (!valid_node(index)) return 0.0;
  const SyntaxNode& node = g_tree.nodes[index];
  double value = 0.0;
  if (node.kind() == NodeKind::Integer) value = static_cast<double>(node.integer_value());
  if (node.kind() == NodeKind::Real) value = node.real_value();
  // The value now lives in the literal that popped it; a node on the stack
  // belongs to no other node, so the last one made goes back to the pool.
  if (index == g_tree.node_count - 1 && (node.kind() == NodeKind::Integer || node.kind() == NodeKind::Real)) {
    g_tree.node_count = index;
    forget_line_runs_from(index);
  }
  return value;
}

void negate_last_literal() {
  if (g_tree.node_count <= 0) return;
  SyntaxNode& node = g_tree.nodes[g_tree.node_count - 1];
  // The literal's range takes in the minus sign before it.
  if (g_tree.ranges_wanted && (node.kind() == NodeKind::Integer || node.kind() == NodeKind::Real))
    record_node_range(g_tree.node_count - 1);
  if (node.kind() == NodeKind::Integer) {
    // Negating the most negative integer would overflow; it stays as it is,
    // as two's complement arithmetic leaves it.
    std::int32_t value = get_last_integer();
    NodeStorage::set_b(&node, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value)));
  } else if (node.kind() == NodeKind::Real) {
    NodeStorage::set_real(&node, -get_last_real());
  }
}

// ---- String pools ----------------------------------------------------------

std::int32_t intern_string(const char* text, std::int32_t pool_number) {
  create_string_pools();
  StringPool& pool = g_tree.strings[pool_number];
  std::uint32_t hash = hash_text(text);
  std::int32_t slot = find_hash_slot(pool, text, hash);
  if (pool.hash_slots[slot] != kEmptyHashSlot) return pool.hash_slots[slot];

  std::size_t length = std::strlen(text);
  if (pool.count + 1 >= pool.capacity) {
    std::int32_t capacity = grown_capacity(pool.capacity, kStringPoolGrowth);
    pool.offsets = static_cast<std::size_t*>(grow_array(pool.offsets, capacity, sizeof(std::size_t)));
    pool.capacity = capacity;
  }
  if (g_tree.area_used + length + 1 >= g_tree.area_capacity) {
    // As much as a long text needs.
    std::size_t capacity = g_tree.area_capacity;
    while (g_tree.area_used + length + 1 >= capacity)
      capacity = grown_capacity(capacity, static_cast<std::size_t>(kStringAreaGrowth));
    g_tree.area = static_cast<char*>(grow_array(g_tree.area, capacity, 1));
    g_tree.area_capacity = capacity;
  }
  grow_hash_index(pool);  // may rebuild the index: look the free slot up again
  std::int32_t index = pool.count;
  std::memcpy(g_tree.area + g_tree.area_used, text, length + 1);
  pool.offsets[index] = g_tree.area_used;
  g_tree.area_used += length + 1;
  pool.count = index + 1;
  slot = find_hash_slot(pool, text, hash);
  pool.hash_slots[slot] = index;
  return index;
}

const char* string_at(std::int32_t pool, std::int32_t index) {
  return g_tree.area + g_tree.strings[pool].offsets[index];
}

std::int32_t string_count(std::int32_t pool) {
  return g_tree.strings_created ? g_tree.strings[pool].count : 0;
}

void free_string_pools() {
  for (StringPool& pool : g_tree.strings) {
    std::free(pool.offsets);
    std::free(pool.hash_slots);
    pool = StringPool{};
  }
  std::free(g_tree.area);
  g_tree.area = nullptr;
  g_tree.area_used = 0;
  g_tree.area_capacity = 0;
  g_tree.strings_created = false;
}

// ---- Series pools ----------------------------------------------------------

std::int32_t add_series(double* values, std::int32_t n, std::int32_t pool_number) {
  // The message is about the whole literal, the rule being reduced.
  if (g_tree.ranges_wanted) set_error_range(g_tree.reduction.start, g_tree.reduction.end);
  if (pool_number == kSeriesPoolTriple && n != 3) {
    report_error(kMsgSeriesNotThree, get_line());
  } else if (pool_number == kSeriesPoolPairs && n % 2 != 0) {
    report_error(kMsgSeriesOdd, get_line());
  }
  if (!g_tree.series_created) {
    for (SeriesPool& pool : g_tree.series) {
      if (pool.entries != nullptr) continue;
      pool.entries = static_cast<SeriesEntry*>(std::malloc(kSeriesPoolGrowth * sizeof(SeriesEntry)));
      if (pool.entries == nullptr) series_out_of_memory(values);
      pool.capacity = kSeriesPoolGrowth;
      pool.count = 0;
    }
    g_tree.series_created = true;
  }
  SeriesPool& pool = g_tree.series[pool_number];
  if (pool.count + 1 >= pool.capacity) {
    std::int32_t capacity = grown_capacity(pool.capacity, kSeriesPoolGrowth);
    void* grown = std::realloc(pool.entries, capacity * sizeof(SeriesEntry));
    if (grown == nullptr) series_out_of_memory(values);
    pool.entries = static_cast<SeriesEntry*>(grown);
    pool.capacity = capacity;
  }
  std::int32_t index = pool.count;
  pool.entries[index] = SeriesEntry{values, n};
  pool.count = index + 1;
  return index;
}

SeriesView series_at(std::int32_t pool, std::int32_t index) {
  const SeriesEntry& entry = g_tree.series[pool].entries[index];
  return SeriesView{entry.values, entry.n};
}

std::int32_t series_count(std::int32_t pool) {
  return g_tree.series_created ? g_tree.series[pool].count : 0;
}

void free_series_pools() {
  for (SeriesPool& pool : g_tree.series) {
    for (std::int32_t i = 0; i < pool.count; ++i) std::free(pool.entries[i].values);
    std::free(pool.entries);
    pool = SeriesPool{};
  }
  g_tree.series_created = false;
}
