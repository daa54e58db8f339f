// The trace switch: a per-thread setting that decides whether a diagnostic
// trace line of a given level and module is written to standard output.
// The default (level NONE, no filters) keeps every trace site silent; only
// tests raise a thread's level.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::engine::debug {

enum class DebugLevel : uint8_t { NONE = 0, ERROR = 1, WARN = 2, INFO = 3, DEBUG = 4, TRACE = 5 };

// "NONE", "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
std::string_view level_name(DebugLevel level);

struct DebugConfig {
  // Module filters: a module is admitted when one of them occurs inside its
  // name. An empty list admits every module.
  std::vector<std::string> filters;
  DebugLevel level = DebugLevel::NONE;
};

// The calling thread's setting, created with the defaults on first use.
DebugConfig& thread_config();

// Whether a line of `level` from `module` is to be written: the thread's
// level is at least `level`, and the filter list is empty or one filter is
// a substring of `module`.
bool is_debug_enabled(DebugLevel level, std::string_view module);

// Writes "[TRACE:<module>] <message>\n" to standard output and flushes it.
// Trace sites check is_debug_enabled(DebugLevel::TRACE, module) first and
// format the message only when it answers true.
void write_trace(std::string_view module, std::string_view message);

}  // namespace tavrel::engine::debug
