/*
 * Tests the per-thread trace switch of engine/debug and the text forms of the engine/error values.
 * ScopedConfig replaces the calling thread's config for one scope and puts the old one back, so
 * each case starts from a known setting. The cases show how the switch decides. With the default
 * config only level NONE passes. Otherwise a message passes when its level is at most the
 * configured one and some filter is a substring of the module name; an empty filter list admits
 * every module. The error tests pin down `to_string`, `debug` and the escaping done by
 * `debug_quote`.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/debug.h"
#include "engine/error.h"

namespace debug = tavrel::engine::debug;
namespace error = tavrel::engine::error;
using debug::DebugLevel;

namespace {

// Raises this thread's trace setting for one test and restores it after.
class ScopedConfig {
 public:
  // Copies the current config before overwriting it; the new config is built as {filters, level}.
  ScopedConfig(DebugLevel level, std::vector<std::string> filters) : saved_(debug::thread_config()) {
    debug::thread_config() = {std::move(filters), level};
  }
  // Restores the saved copy, so a failing assertion inside the scope still leaves the thread's
  // setting as before.
  ~ScopedConfig() { debug::thread_config() = saved_; }

 private:
  debug::DebugConfig saved_;
};

}  // namespace

// Under the default config only NONE is admitted, for every module name including the empty one.
TEST(DebugSwitch, DefaultsAdmitOnlyLevelNone) {
  for (const char* module : {"grammar", "deriv", "synth", "fusion", "fusion_parser", "fusion_memory", ""}) {
    EXPECT_TRUE(debug::is_debug_enabled(DebugLevel::NONE, module)) << module;
    EXPECT_FALSE(debug::is_debug_enabled(DebugLevel::ERROR, module)) << module;
    EXPECT_FALSE(debug::is_debug_enabled(DebugLevel::TRACE, module)) << module;
  }
}

TEST(DebugSwitch, LevelAndFilters) {
  struct Case {
    DebugLevel level;
    std::vector<std::string> filters;
    const char* module;
    bool admitted;
  };
  const Case cases[] = {
      {DebugLevel::TRACE, {"fusion"}, "fusion", true},
      {DebugLevel::TRACE, {"fusion"}, "fusion_parser", true},
      {DebugLevel::TRACE, {"fusion"}, "fusion_memory", true},
      {DebugLevel::TRACE, {"fusion"}, "synth", false},
      {DebugLevel::TRACE, {""}, "synth", true},
      {DebugLevel::TRACE, {""}, "", true},
      {DebugLevel::TRACE, {}, "deriv", true},
      // The module is the haystack, the filter the needle.
      {DebugLevel::TRACE, {"fusion_parser"}, "fusion", false},
      {DebugLevel::TRACE, {"x", "ynt"}, "synth", true},
      {DebugLevel::DEBUG, {}, "deriv", false},
      {DebugLevel::DEBUG, {""}, "deriv", false},
  };
  for (const Case& c : cases) {
    ScopedConfig scope(c.level, c.filters);
    EXPECT_EQ(debug::is_debug_enabled(DebugLevel::TRACE, c.module), c.admitted) << c.module;
  }
  // With level DEBUG, messages at DEBUG and at the lower ERROR level pass, while TRACE (checked
  // above) does not.
  ScopedConfig scope(DebugLevel::DEBUG, {});
  EXPECT_TRUE(debug::is_debug_enabled(DebugLevel::DEBUG, "x"));
  EXPECT_TRUE(debug::is_debug_enabled(DebugLevel::ERROR, "x"));
}

// The new thread reads its own default config, so the TRACE scope set here does not reach it.
TEST(DebugSwitch, SettingIsPerThread) {
  ScopedConfig scope(DebugLevel::TRACE, {});
  bool other = true;
  std::thread t([&] { other = debug::is_debug_enabled(DebugLevel::TRACE, "deriv"); });
  t.join();
  EXPECT_FALSE(other);
  EXPECT_TRUE(debug::is_debug_enabled(DebugLevel::TRACE, "deriv"));
}

TEST(DebugSwitch, LevelNamesAndTraceLine) {
  const char* names[] = {"NONE", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
  // `level_name` follows the numeric order NONE=0 through TRACE=5.
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(debug::level_name(static_cast<DebugLevel>(i)), names[i]);
  testing::internal::CaptureStdout();
  // The trace line is written to stdout as "[TRACE:module] message" plus a newline.
  debug::write_trace("synth", "feed: input='a' token='b'");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[TRACE:synth] feed: input='a' token='b'\n");
}

// `PrefixError` appends "at input length N". An unresolved transition error names the rule, the
// binding and the setting, and its kind picks the final "type" or "value" word.
TEST(ErrorValues, DisplayForms) {
  EXPECT_EQ((error::PrefixError{"no parse found", 7}).to_string(), "no parse found at input length 7");
  EXPECT_EQ(error::TransitionError::rejected().to_string(), "transition rejected");
  EXPECT_EQ(error::TransitionError::rejected().debug(), "Rejected");
  auto type_err = error::TransitionError::unresolved("r", "b", "s", error::UnresolvedKind::Type);
  EXPECT_EQ(type_err.to_string(),
            "in rule 'r', descending into 'b': setting extension 's' has no resolvable type");
  EXPECT_EQ(type_err.debug(), R"(Unresolved { rule: "r", binding: "b", setting: "s", kind: Type })");
  auto value_err = error::TransitionError::unresolved("app", "x", "Γ", error::UnresolvedKind::Value);
  EXPECT_EQ(value_err.to_string(),
            "in rule 'app', descending into 'x': setting extension 'Γ' has no resolvable value");
  EXPECT_EQ(value_err.debug(), R"(Unresolved { rule: "app", binding: "x", setting: "Γ", kind: Value })");
}

TEST(ErrorValues, DebugQuoting) {
  struct Case {
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"it's", R"("it's")"},
      {"a\\b", R"("a\\b")"},
      {"\n\t\r", R"("\n\t\r")"},
      {std::string("x\0y", 3), R"("x\0y")"},
      {"\x1b[0m", R"("\u{1b}[0m")"},
      {"\x7f", R"("\u{7f}")"},
      {"λ→∀", "\"λ→∀\""},
      {"\xc2\xa0", R"("\u{a0}")"},        // no-break space
      {"\xc2\xad", R"("\u{ad}")"},        // soft hyphen (format)
      {"e\xcc\x81", R"("e\u{301}")"},     // combining acute accent
      {"\xe2\x80\xa8", R"("\u{2028}")"},  // line separator
      {"\xee\x80\x80", R"("\u{e000}")"},  // private use
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  for (const Case& c : cases) EXPECT_EQ(error::debug_quote(c.in), c.out) << c.in;
}
