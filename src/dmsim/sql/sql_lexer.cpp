#include "dmsim/sql/sql_lexer.h"

#include <cctype>

namespace dmsim::sql {

namespace {

bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }

bool IsWordChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The position just past the `close` that ends quoted text whose body starts at `from`; a doubled
// `close` stands for one and does not end it. npos when the text is never closed.
std::size_t QuotedEnd(std::string_view sql, std::size_t from, char close) {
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

}  // namespace

bool Token::IsWord(std::string_view word) const {
  if (kind != TokenKind::Word || text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(word[i])) return false;
  }
  return true;
}

bool Token::IsComment() const {
  return kind == TokenKind::Space && text.size() >= 2 &&
         ((text[0] == '-' && text[1] == '-') || (text[0] == '/' && text[1] == '*'));
}

LexResult Tokenize(std::string_view sql) {
  LexResult result;
  const std::size_t n = sql.size();
  std::size_t i = 0;
  auto push = [&](TokenKind kind, std::size_t start, std::size_t end, std::string text) {
    result.tokens.push_back(Token{kind, std::move(text), start, end - start});
  };
  while (i < n) {
    const std::size_t start = i;
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      while (i < n && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
      push(TokenKind::Space, start, i, std::string(sql.substr(start, i - start)));
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
      push(TokenKind::Space, start, i, std::string(sql.substr(start, i - start)));
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      // Block comments nest, as the server reads them.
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
      if (depth != 0) {
        result.error = "Missing end comment mark '*/'.";
        return result;
      }
      push(TokenKind::Space, start, i, std::string(sql.substr(start, i - start)));
    } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && sql[i + 1] == '\'')) {
      const std::size_t q = (c == '\'') ? i : i + 1;
      const std::size_t j = QuotedEnd(sql, q + 1, '\'');
      if (j == std::string_view::npos) {
        result.error = "Unclosed quotation mark after the character string '" +
                       std::string(sql.substr(q + 1)) + "'.";
        return result;
      }
      i = j;
      push(TokenKind::String, start, i, std::string(sql.substr(q, j - q)));
    } else if (c == '"' || c == '[' || c == '`') {
      const char close = (c == '[') ? ']' : static_cast<char>(c);
      const std::size_t j = QuotedEnd(sql, i + 1, close);
      if (j == std::string_view::npos) {
        result.error =
            "Unclosed quotation mark before the name " + std::string(sql.substr(i)) + ".";
        return result;
      }
      i = j;
      push(TokenKind::QuotedName, start, i, std::string(sql.substr(start, i - start)));
    } else if (std::isdigit(c) ||
               (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
      if (c == '0' && i + 1 < n && (sql[i + 1] == 'x' || sql[i + 1] == 'X')) {
        i += 2;
        while (i < n && std::isxdigit(static_cast<unsigned char>(sql[i]))) ++i;
      } else {
        while (i < n && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
        if (i < n && sql[i] == '.') {
          ++i;
          while (i < n && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
        }
        if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
          std::size_t j = i + 1;
          if (j < n && (sql[j] == '+' || sql[j] == '-')) ++j;
          if (j < n && std::isdigit(static_cast<unsigned char>(sql[j]))) {
            i = j;
            while (i < n && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
          }
        }
      }
      push(TokenKind::Number, start, i, std::string(sql.substr(start, i - start)));
    } else if (IsWordStart(c)) {
      while (i < n && IsWordChar(static_cast<unsigned char>(sql[i]))) ++i;
      push(TokenKind::Word, start, i, std::string(sql.substr(start, i - start)));
    } else if (c == '@') {
      ++i;
      while (i < n && IsWordChar(static_cast<unsigned char>(sql[i]))) ++i;
      push(TokenKind::Variable, start, i, std::string(sql.substr(start, i - start)));
    } else if (c == '?' || ((c == ':' || c == '$') && i + 1 < n &&
                            IsWordStart(static_cast<unsigned char>(sql[i + 1])))) {
      ++i;
      while (i < n && IsWordChar(static_cast<unsigned char>(sql[i]))) ++i;
      push(TokenKind::Parameter, start, i, std::string(sql.substr(start, i - start)));
    } else {
      static constexpr std::string_view kTwoChar[] = {"<>", "<=", ">=", "!=", "!<", "!>",
                                                      "==", "||", "<<", ">>", "*="};
      std::size_t len = 1;
      if (i + 1 < n) {
        const std::string_view two = sql.substr(i, 2);
        for (std::string_view op : kTwoChar) {
          if (two == op) len = 2;
        }
      }
      i += len;
      push(TokenKind::Punct, start, i, std::string(sql.substr(start, len)));
    }
  }
  return result;
}

std::string NameOf(const Token& token) {
  if (token.kind != TokenKind::QuotedName || token.text.size() < 2) return token.text;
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
    if (t[i] == '\'' && i + 2 < t.size() && t[i + 1] == '\'') ++i;
  }
  return out;
}

std::string QuoteString(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace dmsim::sql
