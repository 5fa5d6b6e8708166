#include "driver/feature_input.h"

#include <cstdio>
#include <cstring>

#include "featuretable/feature_loader.h"
#include "host/temp_names.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/pages.h"
#include "translator/pen_table_writer.h"

namespace {

constexpr std::size_t kMagicLength = 8;
constexpr const char* kTemporaryPrefix = "tvk";

// True when the text starts with the feature table magic.
bool starts_with_magic(const SourceText& text) {
  return text.size >= kMagicLength &&
         std::memcmp(text.block.base, kFeatureTableMagic, kMagicLength) == 0;
}

}  // namespace

FeatureInput convert_feature_table(SourceText* text, std::string* path) {
  if (!starts_with_magic(*text))
    return FeatureInput::kAsIs;

  FeatureTable* table = nullptr;
  if (load_feature_table_text(path->c_str(), text->block.base, text->size, &table) != kLoadOk) {
    std::fprintf(stderr, "Error loading feature table %s\n", path_for_console(path->c_str()).c_str());
    return FeatureInput::kAsIs;
  }

  const char* temporary = MTTempnam(nullptr, kTemporaryPrefix);
  if (temporary == nullptr) {
    std::fprintf(stderr, "Error creating temporary file\n");
    const TempNameState& names = temp_name_state();
    if (names.problem != nullptr)
      std::fprintf(stderr, "tabvet: the temporary folder \"%s\" %s.\n",
                   path_for_console(names.unusable_dir.c_str()).c_str(), names.problem);
    free_feature_table(table);
    return FeatureInput::kAsIs;
  }
  *path = temporary;
  track_temporary_file(path->c_str());
  // The model holds everything the translation needs.
  free_source_text(text);

  int written = write_pen_table(table, path->c_str());
  free_feature_table(table);
  // The model is as large as the feature table or larger; giving its memory
  // back keeps it out of the compile's peak.
  return_free_heap();
  if (written != 0) {
    // The partial pen table is compiled as far as it was written and stays on
    // disk, so its author can see where the translation stopped.
    untrack_temporary_file(path->c_str());
    std::fprintf(stderr, "Error writing temporary pen table %s\n", path_for_console(path->c_str()).c_str());
    return FeatureInput::kPartial;
  }
  return FeatureInput::kTranslated;
}
