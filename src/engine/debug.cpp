// Per-thread trace setting and the trace line writer.
#include "engine/debug.h"

#include <cstdio>

namespace tavrel::engine::debug {

std::string_view level_name(DebugLevel level) {
  switch (level) {
    case DebugLevel::NONE: return "NONE";
    case DebugLevel::ERROR: return "ERROR";
    case DebugLevel::WARN: return "WARN";
    case DebugLevel::INFO: return "INFO";
    case DebugLevel::DEBUG: return "DEBUG";
    case DebugLevel::TRACE: return "TRACE";
  }
  return "NONE";
}

DebugConfig& thread_config() {
  thread_local DebugConfig config;
  return config;
}

bool is_debug_enabled(DebugLevel level, std::string_view module) {
  const DebugConfig& config = thread_config();
  if (static_cast<uint8_t>(config.level) < static_cast<uint8_t>(level)) return false;
  if (config.filters.empty()) return true;
  for (const std::string& filter : config.filters) {
    if (module.find(filter) != std::string_view::npos) return true;
  }
  return false;
}

void write_trace(std::string_view module, std::string_view message) {
  std::string line;
  line.reserve(module.size() + message.size() + 10);
  line += '[';
  line += level_name(DebugLevel::TRACE);
  line += ':';
  line += module;
  line += "] ";
  line += message;
  line += '\n';
  // One write per line, flushed like a line-buffered stream, so lines never
  // interleave with other output of the process in the middle.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace tavrel::engine::debug
