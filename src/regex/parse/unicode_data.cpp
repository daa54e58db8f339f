// ICU-backed Unicode data. Property sets are converted to range lists with
// the surrogate block cut out: a range that starts inside it starts at
// U+E000, one that ends inside it ends at U+D7FF, and a range lying wholly
// inside it is dropped.
#include "regex/parse/unicode_data.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <map>
#include <optional>

#include "support/text.h"

namespace tavrel::regex::parse::unicode {

namespace {

// Only endpoints inside U+D800..U+DFFF are moved. For example, D000..DFFF becomes D000..D7FF,
// D900..E100 becomes E000..E100, and D800..DFFF ends up with lo above hi and is dropped. The kept
// ranges are then canonicalized through ClassSet.
std::vector<ClassRange> from_icu(const icu::UnicodeSet& set) {
  std::vector<ClassRange> out;
  for (int32_t i = 0; i < set.getRangeCount(); ++i) {
    uint32_t lo = static_cast<uint32_t>(set.getRangeStart(i));
    uint32_t hi = static_cast<uint32_t>(set.getRangeEnd(i));
    if (lo >= 0xD800 && lo <= 0xDFFF) lo = 0xE000;
    if (hi >= 0xD800 && hi <= 0xDFFF) hi = 0xD7FF;
    if (lo <= hi) out.push_back({lo, hi});
  }
  return ClassSet(false, std::move(out)).ranges();
}

// The pattern is read as invariant characters. A pattern ICU rejects yields an empty list rather
// than an error, so the caller sees an empty class.
std::vector<ClassRange> from_pattern(const char* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set(icu::UnicodeString(pattern, -1, US_INV), status);
  if (U_FAILURE(status)) return {};
  return from_icu(set);
}

// As with from_pattern, an ICU failure yields an empty list.
std::vector<ClassRange> from_int_property(UProperty prop, int32_t value) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set;
  set.applyIntPropertyValue(prop, value, status);
  if (U_FAILURE(status)) return {};
  return from_icu(set);
}

// Binary properties \p{..} can name. Those ICU lacks (the contributory
// properties) are given as ICU set expressions.
struct BoolProperty {
  // The name looked up in property_class after normalizing; it also serves as the canonical
  // spelling and, for ICU's own properties, as the name passed to u_getPropertyEnum.
  const char* name;
  const char* icu_pattern;  // nullptr: ICU's own property of that name
};
// Each name must equal the canonical name the tables record, or bool_property will not find it.
const BoolProperty kBoolProperties[] = {
    {"ASCII_Hex_Digit", nullptr},
    {"Alphabetic", nullptr},
    {"Bidi_Control", nullptr},
    {"Bidi_Mirrored", nullptr},
    {"Case_Ignorable", nullptr},
    {"Cased", nullptr},
    {"Changes_When_Casefolded", nullptr},
    {"Changes_When_Casemapped", nullptr},
    {"Changes_When_Lowercased", nullptr},
    {"Changes_When_Titlecased", nullptr},
    {"Changes_When_Uppercased", nullptr},
    {"Dash", nullptr},
    {"Default_Ignorable_Code_Point", nullptr},
    {"Deprecated", nullptr},
    {"Diacritic", nullptr},
    {"Emoji", nullptr},
    {"Emoji_Component", nullptr},
    {"Emoji_Modifier", nullptr},
    {"Emoji_Modifier_Base", nullptr},
    {"Emoji_Presentation", nullptr},
    {"Extended_Pictographic", nullptr},
    {"Extender", nullptr},
    {"Grapheme_Base", nullptr},
    {"Grapheme_Extend", nullptr},
    {"Grapheme_Link", nullptr},
    {"Hex_Digit", nullptr},
    {"Hyphen", nullptr},
    {"IDS_Binary_Operator", nullptr},
    {"IDS_Trinary_Operator", nullptr},
    {"ID_Continue", nullptr},
    {"ID_Start", nullptr},
    {"Ideographic", nullptr},
    {"Join_Control", nullptr},
    {"Logical_Order_Exception", nullptr},
    {"Lowercase", nullptr},
    {"Math", nullptr},
    {"Noncharacter_Code_Point", nullptr},
    {"Pattern_Syntax", nullptr},
    {"Pattern_White_Space", nullptr},
    {"Prepended_Concatenation_Mark", nullptr},
    {"Quotation_Mark", nullptr},
    {"Radical", nullptr},
    {"Regional_Indicator", nullptr},
    {"Sentence_Terminal", nullptr},
    {"Soft_Dotted", nullptr},
    {"Terminal_Punctuation", nullptr},
    {"Unified_Ideograph", nullptr},
    {"Uppercase", nullptr},
    {"Variation_Selector", nullptr},
    {"White_Space", nullptr},
    {"XID_Continue", nullptr},
    {"XID_Start", nullptr},
    {"Other_Alphabetic", "[\\p{Alphabetic}-\\p{L}-\\p{Nl}]"},
    {"Other_Default_Ignorable_Code_Point", "[\\p{Default_Ignorable_Code_Point}-\\p{Cf}-\\p{Variation_Selector}]"},
    {"Other_Grapheme_Extend", "[\\p{Grapheme_Extend}-\\p{Mn}-\\p{Me}]"},
    {"Other_ID_Continue", "[\\p{ID_Continue}-\\p{ID_Start}-\\p{Mn}-\\p{Mc}-\\p{Nd}-\\p{Pc}]"},
    {"Other_ID_Start", "[\\p{ID_Start}-\\p{L}-\\p{Nl}]"},
    {"Other_Lowercase", "[\\p{Lowercase}-\\p{Ll}]"},
    {"Other_Math", "[\\p{Math}-\\p{Sm}]"},
    {"Other_Uppercase", "[\\p{Uppercase}-\\p{Lu}]"},
};
// Aliases of the contributory properties, which ICU does not know.
const std::pair<const char*, const char*> kContributoryAliases[] = {
    {"OAlpha", "Other_Alphabetic"},
    {"ODI", "Other_Default_Ignorable_Code_Point"},
    {"OGr_Ext", "Other_Grapheme_Extend"},
    {"OIDC", "Other_ID_Continue"},
    {"OIDS", "Other_ID_Start"},
    {"OLower", "Other_Lowercase"},
    {"OMath", "Other_Math"},
    {"OUpper", "Other_Uppercase"},
};

struct PropertyName {
  // The spelling bool_property and property_class compare against, the same for every alias of one
  // property.
  std::string canonical;  // long name
  // Left as UCHAR_INVALID_CODE for the contributory properties, which are built from set
  // expressions instead.
  UProperty prop = UCHAR_INVALID_CODE;
};

struct Tables {
  // Keys are names as normalize_name gives them.
  std::map<std::string, PropertyName> properties;  // every property alias
  std::map<std::string, int32_t> gencats;          // value alias -> gc mask
  std::map<std::string, int32_t> scripts;          // value alias -> script code
  std::map<std::string, int32_t> gcb, wb, sb;      // value alias -> value
  std::map<std::string, std::string> ages;         // value alias -> "major.minor"
};

// Gathers every alias ICU lists for one value, trying choices 0 through 7 and skipping the ones
// that return null. emplace keeps the first value stored for a key, so an alias already taken is
// not overwritten.
void add_values(std::map<std::string, int32_t>& out, UProperty prop, int32_t value) {
  for (int choice = 0; choice < 8; ++choice) {
    const char* n = u_getPropertyValueName(prop, value, static_cast<UPropertyNameChoice>(choice));
    if (n) out.emplace(normalize_name(n), value);
  }
}

Tables build_tables() {
  Tables t;
  const std::pair<int32_t, int32_t> spans[] = {
      {UCHAR_BINARY_START, UCHAR_BINARY_LIMIT}, {UCHAR_INT_START, UCHAR_INT_LIMIT},
      {UCHAR_MASK_START, UCHAR_MASK_LIMIT},     {UCHAR_DOUBLE_START, UCHAR_DOUBLE_LIMIT},
      {UCHAR_STRING_START, UCHAR_STRING_LIMIT}, {UCHAR_OTHER_PROPERTY_START, UCHAR_OTHER_PROPERTY_LIMIT},
  };
  // Covers every ICU property kind, skipping enum values that have no long name. All aliases map
  // to that long name.
  for (auto [lo, hi] : spans) {
    for (int32_t p = lo; p < hi; ++p) {
      UProperty prop = static_cast<UProperty>(p);
      const char* long_name = u_getPropertyName(prop, U_LONG_PROPERTY_NAME);
      if (!long_name) continue;
      for (int choice = 0; choice < 8; ++choice) {
        const char* n = u_getPropertyName(prop, static_cast<UPropertyNameChoice>(choice));
        if (n) t.properties.emplace(normalize_name(n), PropertyName{long_name, prop});
      }
    }
  }
  // Added after ICU's names, so with emplace an ICU alias that matches keeps its ICU entry.
  for (const BoolProperty& b : kBoolProperties) {
    if (b.icu_pattern) t.properties.emplace(normalize_name(b.name), PropertyName{b.name, UCHAR_INVALID_CODE});
  }
  for (auto [alias, name] : kContributoryAliases) {
    t.properties.emplace(normalize_name(alias), PropertyName{name, UCHAR_INVALID_CODE});
  }

  // Single categories are stored as one-bit masks, and the grouped categories L, LC, M, N, P, S, Z
  // and C as their combined masks. gencat passes either kind straight to ICU as a mask.
  for (int32_t gc = 0; gc < U_CHAR_CATEGORY_COUNT; ++gc) add_values(t.gencats, UCHAR_GENERAL_CATEGORY_MASK, U_MASK(gc));
  for (int32_t m :
       {U_GC_L_MASK, U_GC_LC_MASK, U_GC_M_MASK, U_GC_N_MASK, U_GC_P_MASK, U_GC_S_MASK, U_GC_Z_MASK, U_GC_C_MASK}) {
    add_values(t.gencats, UCHAR_GENERAL_CATEGORY_MASK, m);
  }
  for (int32_t v = 0; v <= u_getIntPropertyMaxValue(UCHAR_SCRIPT); ++v) add_values(t.scripts, UCHAR_SCRIPT, v);
  for (int32_t v = 0; v <= u_getIntPropertyMaxValue(UCHAR_GRAPHEME_CLUSTER_BREAK); ++v)
    add_values(t.gcb, UCHAR_GRAPHEME_CLUSTER_BREAK, v);
  for (int32_t v = 0; v <= u_getIntPropertyMaxValue(UCHAR_WORD_BREAK); ++v) add_values(t.wb, UCHAR_WORD_BREAK, v);
  for (int32_t v = 0; v <= u_getIntPropertyMaxValue(UCHAR_SENTENCE_BREAK); ++v)
    add_values(t.sb, UCHAR_SENTENCE_BREAK, v);

  // The ages that occur in the data, each spelled "1.1" and "V1_1".
  std::map<std::pair<int, int>, bool> seen;
  // Walks all 0x110000 code points once; an age of 0.0 marks unassigned ones and is skipped. The
  // map keeps versions unique.
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    UVersionInfo v;
    u_charAge(c, v);
    if (v[0] == 0 && v[1] == 0) continue;
    seen[{v[0], v[1]}] = true;
  }
  for (auto& [ver, _] : seen) {
    std::string major = std::to_string(ver.first), minor = std::to_string(ver.second);
    std::string dotted = major;
    dotted += '.';
    dotted += minor;
    std::string v_form = "V";
    v_form += major;
    v_form += '_';
    v_form += minor;
    // normalize_name keeps the dot, so "1.1" stays as is while "V1_1" becomes "v11"; both keys
    // lead to the dotted form.
    t.ages.emplace(normalize_name(dotted), dotted);
    t.ages.emplace(normalize_name(v_form), dotted);
  }
  return t;
}

// Built once, on first use; the static is initialized only once even with concurrent callers.
const Tables& tables() {
  static const Tables t = build_tables();
  return t;
}

template <class M>
const typename M::mapped_type* find(const M& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? nullptr : &it->second;
}

// The name as the message shows it: quoted, control characters escaped.
std::string quoted(std::string_view name) {
  std::string out = "'";
  for (unsigned char b : name) {
    if (b < 0x20 || b == 0x7F) {
      static const char digits[] = "0123456789abcdef";
      out += "\\x";
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 15]);
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  return out + "'";
}

Err not_found(std::string_view what) { return Err{"unknown Unicode property or value " + quoted(what)}; }

// Reached for any name found in the properties table. A property that is not in kBoolProperties,
// such as a bare "Script", falls through to not_found.
Result<std::vector<ClassRange>> bool_property(const std::string& canonical, std::string_view name) {
  for (const BoolProperty& b : kBoolProperties) {
    if (canonical != b.name) continue;
    if (b.icu_pattern) return from_pattern(b.icu_pattern);
    UProperty p = u_getPropertyEnum(b.name);
    return from_int_property(p, 1);
  }
  return not_found(name);
}

Result<std::vector<ClassRange>> gencat(const std::string& norm, std::string_view raw) {
  // These three names are not ICU categories and are handled by hand; "assigned" is the complement
  // of Cn.
  if (norm == "any") return std::vector<ClassRange>{{0, 0x10FFFF}};
  if (norm == "ascii") return std::vector<ClassRange>{{0, 0x7F}};
  if (norm == "assigned") {
    ClassSet s(false, from_int_property(UCHAR_GENERAL_CATEGORY_MASK, U_GC_CN_MASK));
    s.negate();
    return s.ranges();
  }
  const int32_t* mask = find(tables().gencats, norm);
  if (!mask) return not_found(raw);
  // The mask comparison refuses only the single Cs category. The grouped C mask still resolves,
  // and from_icu trims the surrogate endpoints.
  if (*mask == U_GC_CS_MASK) return Err{"the Surrogate general category cannot be matched"};
  return from_int_property(UCHAR_GENERAL_CATEGORY_MASK, *mask);
}

bool is_gencat(const std::string& norm) {
  return norm == "any" || norm == "ascii" || norm == "assigned" || find(tables().gencats, norm);
}

// Unknown is refused outright. A script whose set comes back empty is reported as not found, the
// same as an unknown name.
Result<std::vector<ClassRange>> script(const std::string& norm, bool extensions, std::string_view raw) {
  const int32_t* code = find(tables().scripts, norm);
  if (!code) return not_found(raw);
  if (*code == USCRIPT_UNKNOWN) return Err{"the Unknown script cannot be matched"};
  std::vector<ClassRange> r = from_int_property(extensions ? UCHAR_SCRIPT_EXTENSIONS : UCHAR_SCRIPT, *code);
  if (r.empty()) return not_found(raw);
  return r;
}

Result<std::vector<ClassRange>> break_value(const std::map<std::string, int32_t>& m, UProperty prop,
                                            const std::string& norm, std::string_view raw) {
  // Value 0 is refused, the same as a missing name, as is a value with no characters.
  const int32_t* v = find(m, norm);
  if (!v || *v == 0) return not_found(raw);
  std::vector<ClassRange> r = from_int_property(prop, *v);
  if (r.empty()) return not_found(raw);
  return r;
}

// The version string from the table is placed into an ICU set expression, so the set of characters
// is ICU's reading of Age for that version.
Result<std::vector<ClassRange>> age(const std::string& norm, std::string_view raw) {
  const std::string* ver = find(tables().ages, norm);
  if (!ver) return not_found(raw);
  std::string pattern = "[\\p{Age=" + *ver + "}]";
  return from_pattern(pattern.c_str());
}

}  // namespace

// For example, "Is_Greek" loses "Is" and the underscore and becomes "greek". Bytes above 0x7F are
// dropped one by one, so a multi-byte character disappears entirely.
std::string normalize_name(std::string_view name) {
  size_t start = 0;
  bool starts_with_is = false;
  if (name.size() >= 2 && (name[0] == 'i' || name[0] == 'I') && (name[1] == 's' || name[1] == 'S')) {
    starts_with_is = true;
    start = 2;
  }
  std::string out;
  for (size_t i = start; i < name.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(name[i]);
    if (b == ' ' || b == '_' || b == '-') continue;
    if (b >= 'A' && b <= 'Z') out.push_back(static_cast<char>(b + 32));
    else if (b <= 0x7F) out.push_back(static_cast<char>(b));
  }
  // "isc" (ISO_Comment) would otherwise lose its prefix and read as "c".
  if (starts_with_is && out == "c") out = "isc";
  return out;
}

// A name without a value is tried as a property first, then as a general category, then as a
// script; for example, "Greek" is no property and no category, so it resolves as a script.
Result<std::vector<ClassRange>> property_class(std::string_view name, bool has_value, std::string_view value) {
  const Tables& t = tables();
  if (!has_value) {
    std::string norm = normalize_name(name);
    // These three normalized names are kept out of the property lookup so that they reach the
    // category check below.
    if (norm != "cf" && norm != "sc" && norm != "lc") {
      if (const PropertyName* p = find(t.properties, norm)) return bool_property(p->canonical, name);
    }
    if (is_gencat(norm)) return gencat(norm, name);
    if (find(t.scripts, norm)) return script(norm, false, name);
    return not_found(name);
  }
  std::string pname = normalize_name(name);
  std::string pvalue = normalize_name(value);
  // With a value, the name must be a property, and only the seven properties checked below accept
  // values.
  const PropertyName* p = find(t.properties, pname);
  if (!p) return not_found(name);
  if (p->canonical == "General_Category") return gencat(pvalue, value);
  if (p->canonical == "Script") return script(pvalue, false, value);
  if (p->canonical == "Script_Extensions") return script(pvalue, true, value);
  if (p->canonical == "Age") return age(pvalue, value);
  if (p->canonical == "Grapheme_Cluster_Break") return break_value(t.gcb, UCHAR_GRAPHEME_CLUSTER_BREAK, pvalue, value);
  if (p->canonical == "Word_Break") return break_value(t.wb, UCHAR_WORD_BREAK, pvalue, value);
  if (p->canonical == "Sentence_Break") return break_value(t.sb, UCHAR_SENTENCE_BREAK, pvalue, value);
  return Err{"the Unicode property " + quoted(name) + " cannot be matched by value"};
}

const FoldTable& fold_table() {
  // Groups every code point outside the surrogates by its default simple fold. Only groups with
  // two or more members are kept, for example k, K and U+212A. Group ids follow the order of the
  // fold values.
  static const FoldTable table = [] {
    std::map<uint32_t, std::vector<uint32_t>> by_fold;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      by_fold[static_cast<uint32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT))].push_back(static_cast<uint32_t>(c));
    }
    FoldTable t;
    for (auto& [fold, members] : by_fold) {
      if (members.size() < 2) continue;
      uint32_t id = static_cast<uint32_t>(t.groups.size());
      for (uint32_t c : members) t.members.push_back({c, id});
      t.groups.push_back(members);
    }
    // Sorted by code point, which lets for_each_fold_partner start with lower_bound.
    std::sort(t.members.begin(), t.members.end());
    return t;
  }();
  return table;
}

std::vector<ClassRange> perl_digit() {
  // The three Perl classes are computed once and cached; each call returns a copy.
  static const std::vector<ClassRange> r = from_int_property(UCHAR_GENERAL_CATEGORY_MASK, U_GC_ND_MASK);
  return r;
}

std::vector<ClassRange> perl_space() {
  static const std::vector<ClassRange> r = from_int_property(UCHAR_WHITE_SPACE, 1);
  return r;
}

std::vector<ClassRange> perl_word() {
  static const std::vector<ClassRange> r = from_pattern("[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}]");
  return r;
}

bool is_white_space(char32_t c) { return support::text::is_white_space(c); }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

// True for alphabetic characters and for the three number categories Nd, Nl and No.
bool is_alphanumeric(char32_t c) {
  if (is_alphabetic(c)) return true;
  int8_t t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

}  // namespace tavrel::regex::parse::unicode
