// Placeholder until the pattern parser lands.
#include "regex/regex.h"

namespace tavrel::regex {

Result<Regex> Regex::from_str(std::string_view) { return Err{"pattern parser not available"}; }

}  // namespace tavrel::regex
