/*
 * Splits SQL text into tokens in one pass from left to right, and converts names and strings
 * between their quoted and plain forms. Tokenize picks a token kind from the character at the
 * current position, then asks a helper for the position just past that token. Quoted text or a
 * block comment that is never closed makes its helper return npos, which ends the pass with an
 * error and the tokens read so far. Blanks and comments become tokens too, so the tokens of a
 * successful pass cover the source without gaps.
 */
#include "dmsim/sql/sql_lexer.h"

#include <cctype>
#include <utility>

namespace dmsim::sql {

namespace {

// Bytes from 0x80 up count as letters, so a name in UTF-8 stays one word without being decoded.
// Digits, $ and @ cannot start a word: Tokenize gives them to other kinds.
bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }

bool IsWordChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The position just past the `close` that ends quoted text whose body starts at `from`; a doubled
// `close` stands for one and does not end it. npos when the text is never closed.
std::size_t QuotedEnd(std::string_view sql, std::size_t from, char close) {
  // In 'a''b' with from = 1, the quote at 2 is followed by another, so j skips both; the quote at
  // 5 has no partner and the result is 6.
  for (std::size_t j = from; j < sql.size(); ++j) {
    if (sql[j] != close) continue;
    if (j + 1 < sql.size() && sql[j + 1] == close) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return std::string_view::npos;
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }

// Whether the character after i is c.
bool NextIs(std::string_view sql, std::size_t i, char c) {
  return i + 1 < sql.size() && sql[i + 1] == c;
}

constexpr const char* kUnclosedComment = "Missing end comment mark '*/'.";

// `quote` is the position of the opening quote itself, so an N prefix stays out of the message.
std::string UnclosedString(std::string_view sql, std::size_t quote) {
  return "Unclosed quotation mark after the character string '" +
         std::string(sql.substr(quote + 1)) + "'.";
}

std::string UnclosedName(std::string_view sql, std::size_t start) {
  return "Unclosed quotation mark before the name " + std::string(sql.substr(start)) + ".";
}

// The tokens read so far, with the error that stopped the reading.
LexResult Failed(LexResult result, std::string error) {
  result.error = std::move(error);
  return result;
}

// The position just past the block comment that starts at i; block comments nest, as the server
// reads them. npos when the comment is never closed.
std::size_t BlockCommentEnd(std::string_view sql, std::size_t i) {
  const std::size_t n = sql.size();
  int depth = 0;
  while (i < n) {
    if (sql[i] == '/' && i + 1 < n && sql[i + 1] == '*') {
      ++depth;
      i += 2;
    } else if (sql[i] == '*' && i + 1 < n && sql[i + 1] == '/') {
      --depth;
      i += 2;
      if (depth == 0) break;
    } else {
      ++i;
    }
  }
  return depth == 0 ? i : std::string_view::npos;
}

std::size_t DigitsEnd(std::string_view sql, std::size_t i) {
  while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
  return i;
}

// The position just past the number that starts at i: hexadecimal (0x...), or digits with a
// fraction and an exponent.
std::size_t NumberEnd(std::string_view sql, std::size_t i) {
  const std::size_t n = sql.size();
  if (sql[i] == '0' && i + 1 < n && (sql[i + 1] == 'x' || sql[i + 1] == 'X')) {
    i += 2;
    while (i < n && std::isxdigit(static_cast<unsigned char>(sql[i]))) ++i;
    return i;
  }
  i = DigitsEnd(sql, i);
  if (i < n && sql[i] == '.') i = DigitsEnd(sql, i + 1);
  // The exponent is taken only when a digit follows it: 1e+3 is one number, while 1e+x yields the
  // number 1, the word e, the mark + and the word x.
  if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (sql[j] == '+' || sql[j] == '-')) ++j;
    if (j < n && std::isdigit(static_cast<unsigned char>(sql[j]))) i = DigitsEnd(sql, j);
  }
  return i;
}

// The position just past the word characters from i on.
std::size_t WordEnd(std::string_view sql, std::size_t i) {
  while (i < sql.size() && IsWordChar(static_cast<unsigned char>(sql[i]))) ++i;
  return i;
}

// The length of the operator or punctuation mark at i: two characters for the pairs below.
std::size_t PunctLength(std::string_view sql, std::size_t i) {
  static constexpr std::string_view kTwoChar[] = {"<>", "<=", ">=", "!=", "!<", "!>",
                                                  "==", "||", "<<", ">>", "*="};
  std::size_t len = 1;
  if (i + 1 < sql.size()) {
    // The longest match is two characters, so <=> is read as <= and then >.
    const std::string_view two = sql.substr(i, 2);
    for (std::string_view op : kTwoChar) {
      if (two == op) len = 2;
    }
  }
  return len;
}

}  // namespace

bool Token::IsWord(std::string_view word) const {
  // Equal sizes are required first, which keeps word[i] in range in the loop below.
  if (kind != TokenKind::Word || text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(word[i])) return false;
  }
  return true;
}

bool Token::IsComment() const {
  // Tokenize never merges blanks with a comment, so the first two characters are enough to tell
  // them apart.
  return kind == TokenKind::Space && text.size() >= 2 &&
         ((text[0] == '-' && text[1] == '-') || (text[0] == '/' && text[1] == '*'));
}

LexResult Tokenize(std::string_view sql) {
  LexResult result;
  const std::size_t n = sql.size();
  std::size_t i = 0;
  // start and end describe the source, while text may be shorter: N'ab' has length 5 but the text
  // 'ab'.
  auto push = [&](TokenKind kind, std::size_t start, std::size_t end, std::string text) {
    result.tokens.push_back(Token{kind, std::move(text), start, end - start});
  };
  auto push_source = [&](TokenKind kind, std::size_t start, std::size_t end) {
    push(kind, start, end, std::string(sql.substr(start, end - start)));
  };
  // The order of the branches matters: comments must be tried before punctuation, and N' before
  // words, or they would be split. Each branch moves i forward by at least one, so the loop ends.
  while (i < n) {
    const std::size_t start = i;
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      while (i < n && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
      push_source(TokenKind::Space, start, i);
    } else if (c == '-' && NextIs(sql, i, '-')) {
      while (i < n && sql[i] != '\n') ++i;
      // The line break is left out of the comment and starts the next Space token.
      push_source(TokenKind::Space, start, i);
    } else if (c == '/' && NextIs(sql, i, '*')) {
      i = BlockCommentEnd(sql, i);
      if (i == std::string_view::npos) return Failed(std::move(result), kUnclosedComment);
      push_source(TokenKind::Space, start, i);
    } else if (c == '\'' || ((c == 'N' || c == 'n') && NextIs(sql, i, '\''))) {
      const std::size_t q = (c == '\'') ? i : i + 1;
      i = QuotedEnd(sql, q + 1, '\'');
      if (i == std::string_view::npos) return Failed(std::move(result), UnclosedString(sql, q));
      push(TokenKind::String, start, i, std::string(sql.substr(q, i - q)));
    } else if (c == '"' || c == '[' || c == '`') {
      i = QuotedEnd(sql, i + 1, (c == '[') ? ']' : static_cast<char>(c));
      if (i == std::string_view::npos) return Failed(std::move(result), UnclosedName(sql, start));
      push_source(TokenKind::QuotedName, start, i);
    } else if (std::isdigit(c) || (c == '.' && i + 1 < n && IsDigit(sql[i + 1]))) {
      i = NumberEnd(sql, i);
      push_source(TokenKind::Number, start, i);
    } else if (IsWordStart(c)) {
      i = WordEnd(sql, i);
      push_source(TokenKind::Word, start, i);
    } else if (c == '@') {
      // The search starts after the first @, and @ is itself a word character, so @@name becomes a
      // single token.
      i = WordEnd(sql, i + 1);
      push_source(TokenKind::Variable, start, i);
    } else if (c == '?' || ((c == ':' || c == '$') && i + 1 < n && IsWordStart(sql[i + 1]))) {
      // A ? stands alone or takes what follows, as in ?1. A : or $ needs a word start after it, so
      // $5 is a mark and a number.
      i = WordEnd(sql, i + 1);
      push_source(TokenKind::Parameter, start, i);
    } else {
      i += PunctLength(sql, i);
      push_source(TokenKind::Punct, start, i);
    }
  }
  return result;
}

std::string NameOf(const Token& token) {
  if (token.kind != TokenKind::QuotedName || token.text.size() < 2) return token.text;
  // The last character is the closing mark for every quoting style, so [a]]b] gives a]b without a
  // table of pairs.
  const char close = token.text.back();
  std::string inner = token.text.substr(1, token.text.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) ++i;
  }
  return out;
}

std::string StringValue(const Token& token) {
  if (token.kind != TokenKind::String || token.text.size() < 2) return token.text;
  std::string out;
  const std::string& t = token.text;
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    out += t[i];
    // The bound i + 2 keeps the final closing quote from being taken as the second half of a pair.
    if (t[i] == '\'' && i + 2 < t.size() && t[i + 1] == '\'') ++i;
  }
  return out;
}

// The inverse of StringValue: it's becomes 'it''s'.
std::string QuoteString(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

// Changes only a to z, whatever the locale, so the bytes of UTF-8 characters pass through
// untouched.
std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The result points into the caller's text and must not outlive it. Line breaks are kept.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace dmsim::sql
