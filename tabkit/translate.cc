#include "tabkit/translate.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "featuretable/feature_loader.h"
#include "featuretable/feature_report.h"
#include "tabkit/compile_messages.h"
#include "platform/outputs.h"
#include "translator/pen_table_writer.h"

namespace {

// Keeps each message of the loader and the translator in the translation.
void keep_message(std::uint32_t number, const std::vector<std::string>& arguments, void* context) {
  static_cast<Translation*>(context)->messages.push_back(feature_compile_message(number, arguments));
}

// Sends the feature-table messages to a translation while it lives, and back
// to whichever sink was set before, however the translation ends.
struct MessagesKept {
  explicit MessagesKept(Translation* result) {
    previous = feature_message_sink(&previous_context);
    set_feature_message_sink(keep_message, result);
  }
  ~MessagesKept() { set_feature_message_sink(previous, previous_context); }
  MessagesKept(const MessagesKept&) = delete;
  MessagesKept& operator=(const MessagesKept&) = delete;

  FeatureMessageSink previous = nullptr;
  void* previous_context = nullptr;
};

// The options of translate.
struct TranslateOptions {
  std::string table_path;
  std::string output_path;  // empty: standard output
};

// Takes the options out of run->operands; false after a usage error, with
// *status set.
bool take_options(CommandRun* run, TranslateOptions* options, int* status) {
  const std::vector<std::string>& words = run->operands;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (word == "-o" || is_option(word, "--output")) {
      if (!options->output_path.empty()) {
        *status = usage_error(run, "expected one output file");
        return false;
      }
      if (!option_value(run, word == "-o" ? "-o" : "--output", "a file", false, &i, &options->output_path,
                        status))
        return false;
    } else if (word.size() > 1 && word[0] == '-') {
      *status = usage_error(run, "unknown option \"" + std::string(word) + "\"");
      return false;
    } else if (options->table_path.empty()) {
      options->table_path = word;
    } else {
      *status = usage_error(run, "expected one feature table, and \"" + std::string(word) + "\" is a second");
      return false;
    }
  }
  if (options->table_path.empty()) {
    *status = usage_error(run, "expected a feature table");
    return false;
  }
  return true;
}

// The bytes of the pen table as a file holds it: with CRLF line ends on
// Windows, as tabvet's temporary pen table and standard output have them.
std::string file_bytes(std::string text) {
#ifdef _WIN32
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n')
      converted.push_back('\r');
    converted.push_back(c);
  }
  return converted;
#else
  return text;
#endif
}

// Writes text to the file at path, whole or not at all: it goes to a
// temporary file beside the target, which then replaces it. False after
// printing why.
bool write_output(CommandRun* run, const std::string& input, const std::string& path,
                  const std::string& text) {
  const std::string who = "tabkit translate: ";
  if (same_output_file(path.c_str(), input.c_str())) {
    run->err += who + "the output " + path + " is the feature table itself; nothing was written\n";
    return false;
  }
  OutputTarget target;
  switch (check_output_target(path.c_str(), &target)) {
    case kTargetOk:
      break;
    case kTargetUnsafeLink:
      run->err += who + path + " is a link that another user made in a shared directory; nothing was written\n";
      return false;
    case kTargetInUse:
      run->err += who + "cannot replace " + path + ": in use by another program\n";
      return false;
    default:
      run->err += who + "cannot write " + path + "\n";
      return false;
  }
  const std::string bytes = file_bytes(text);
  StagedOutput staged;
  if (!stage_output(target, bytes.data(), bytes.size(), &staged)) {
    run->err += who + "cannot write " + path + "\n";
    return false;
  }
  std::string reason;
  if (commit_output(target, &staged, &reason) != kCommitOk) {
    run->err += who + "cannot replace " + path + ": " + reason + "\n";
    return false;
  }
  return true;
}

}  // namespace

bool translate_feature_table(const std::string& name, const unsigned char* bytes, std::size_t size,
                             Translation* result) {
  *result = Translation();
  MessagesKept kept(result);
  FeatureTable* table = nullptr;
  int loaded = load_feature_table_text(name.c_str(), reinterpret_cast<const char*>(bytes), size, &table);
  if (loaded == kLoadNotFeatureTable) {
    result->outcome = TranslateOutcome::kNotFeatureTable;
    result->messages.clear();
    return false;
  }
  if (loaded != kLoadOk) {
    result->outcome = TranslateOutcome::kNotLoaded;
    return false;
  }
  int written = write_pen_text(table, &result->pen_text, nullptr);
  free_feature_table(table);
  result->outcome = written == kPenTableOk ? TranslateOutcome::kTranslated : TranslateOutcome::kPartial;
  return result->outcome == TranslateOutcome::kTranslated;
}

int run_translate(CommandRun* run) {
  TranslateOptions options;
  int status = kStatusSuccess;
  if (!take_options(run, &options, &status))
    return status;
  const std::string who = "tabkit translate: ";
  const std::string& path = options.table_path;
  std::vector<unsigned char> bytes;
  std::string problem;
  if (!read_file(path, &bytes, &problem)) {
    run->err += who + path + ": " + problem + "\n";
    return kStatusUsage;
  }
  Translation translation;
  translate_feature_table(path, bytes.data(), bytes.size(), &translation);
  std::string messages;
  for (const CompileMessage& message : translation.messages)
    messages += "  " + compile_message_line(path, message) + "\n";
  switch (translation.outcome) {
    case TranslateOutcome::kNotFeatureTable:
      run->err += who + path + " is not a feature table: it does not start with " + kFeatureTableMagic + "\n";
      return kStatusUsage;
    case TranslateOutcome::kNotLoaded:
      run->err += who + path + " does not load:\n" + messages;
      return kStatusUsage;
    case TranslateOutcome::kPartial:
      run->err += who + path + " was not translated completely:\n" + messages;
      return kStatusUsage;
    case TranslateOutcome::kTranslated:
      break;
  }
  // Warnings of a table that loaded do not stop it.
  if (!messages.empty())
    run->err += who + path + " warns:\n" + messages;
  if (options.output_path.empty()) {
    run->out += translation.pen_text;
    return kStatusSuccess;
  }
  return write_output(run, path, options.output_path, translation.pen_text) ? kStatusSuccess : kStatusUsage;
}
