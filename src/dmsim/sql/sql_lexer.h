#pragma once

// Splits SQL text into tokens. The dialect engine reads statements only through these tokens,
// so quoted text, quoted names and comments are never mistaken for keywords.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dmsim::sql {

enum class TokenKind {
  Space,       // blanks, line breaks and comments
  Word,        // bare identifier or keyword
  QuotedName,  // "name" or [name]
  String,      // 'text' with '' inside; an N'text' prefix is dropped
  Number,      // 12, 1.5, 1e3, 0xF
  Variable,    // @name, @@name
  Parameter,   // ?, ?1, :name, $name
  Punct,       // one operator or punctuation mark ("<>", "<=", "(", ",", ...)
};

struct Token {
  TokenKind kind = TokenKind::Space;
  std::string text;        // the token as written (String: with its quotes)
  std::size_t offset = 0;  // byte offset in the source
  std::size_t length = 0;  // bytes in the source

  // A bare word, compared without regard to case.
  bool IsWord(std::string_view word) const;
  bool IsPunct(std::string_view punct) const { return kind == TokenKind::Punct && text == punct; }
  bool IsName() const { return kind == TokenKind::Word || kind == TokenKind::QuotedName; }
  bool IsSpace() const { return kind == TokenKind::Space; }
  bool IsComment() const;
};

struct LexResult {
  std::vector<Token> tokens;
  std::string error;  // unterminated string, quoted name or comment; empty when none
};

LexResult Tokenize(std::string_view sql);

// A name token without its quotes ("x" and [x] give x; a bare word is returned as is).
std::string NameOf(const Token& token);

// The value of a string token: quotes removed and '' turned into '.
std::string StringValue(const Token& token);

// Text between single quotes, with every ' doubled.
std::string QuoteString(std::string_view value);

std::string ToUpperAscii(std::string_view text);

// The text without blanks or tabs at either end.
std::string_view TrimBlanks(std::string_view text);

}  // namespace dmsim::sql
