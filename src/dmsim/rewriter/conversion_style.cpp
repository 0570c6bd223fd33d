#include "dmsim/rewriter/conversion_style.h"

#include <string_view>

#include "dmsim/sql/value_functions.h"

namespace dmsim::sql::rewriter {

namespace {

bool IsCharacterTypeName(const std::string& name) {
  return name == "SYSNAME" || ParseCharacterType(name).has_value();
}

}  // namespace

std::string ConversionStyle::For(std::size_t type, std::size_t b, std::size_t e,
                                 const std::string& style) const {
  if (!IsCharacterTypeName(ToUpperAscii(m_tokens[type].text))) return style;
  if (KnownText(b, e)) return "NULL";
  return style == "NULL" ? "0" : style;
}

// Whether the value [b, e) is text by its form: a string literal, a variable declared with a
// character type, or a call of a function that gives text.
bool ConversionStyle::KnownText(std::size_t b, std::size_t e) const {
  const std::size_t first = NextSig(b, e);
  const std::size_t last = PrevSig(e, b);
  if (first >= e || last == std::string::npos) return false;
  const Token& t = m_tokens[first];
  if (first == last && t.kind == TokenKind::String) return true;
  if (first == last && t.kind == TokenKind::Variable) {
    return m_options.Variables != nullptr &&
           IsCharacterTypeName(ToUpperAscii(m_options.Variables->TypeOf(ToUpperAscii(t.text))));
  }
  const std::size_t open = NextSig(first + 1, e);
  return t.kind == TokenKind::Word && PunctAt(open, e, "(") && Match(open, e) == last &&
         GivesText(first, open, last);
}

// Whether the call at `call` gives text: a conversion to a character type, or a function of
// text that gives text.
bool ConversionStyle::GivesText(std::size_t call, std::size_t open, std::size_t close) const {
  static constexpr std::string_view kTextFunctions[] = {"LEFT",  "RIGHT", "SUBSTRING", "REPLACE",
                                                        "UPPER", "LOWER", "LTRIM",     "RTRIM"};
  const Token& t = m_tokens[call];
  if (IsAnyWord(t, kTextFunctions)) return true;
  std::size_t type = close;
  if (t.IsWord("CONVERT")) type = NextSig(open + 1, close);
  if (t.IsWord("CAST") || t.IsWord("TRY_CAST")) {
    type = NextSig(FindTopWord(open + 1, close, "AS") + 1, close);
  }
  return type < close && m_tokens[type].kind == TokenKind::Word &&
         IsCharacterTypeName(ToUpperAscii(m_tokens[type].text));
}

}  // namespace dmsim::sql::rewriter
