#pragma once

// What every part of the rewriter shares: the statement's tokens with the ways to move over
// them, the rewrite's options, and the failures that stop a rewrite.
//
// The helpers are defined here, inline, because every part calls them for every token.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dmsim/rewriter/rewrite_types.h"
#include "dmsim/sql/sql_lexer.h"

// Internal to the rewriter: its parts, not its callers, use these.
namespace dmsim::sql::rewriter {

// Why a statement cannot be rewritten; RewriteBatch reports it as the batch's error.
struct Failure {
  int Number;
  std::string Message;
};

[[noreturn]] void Unsupported(const std::string& what);
[[noreturn]] void SyntaxError(const std::string& near);
// The server's error for an owner-qualified name whose owner is not the library's.
[[noreturn]] void InvalidObject(const std::string& owner, const std::string& name);

// Whether the token is one of the words (without regard to case).
inline bool IsAnyWord(const Token& t, std::span<const std::string_view> words) {
  for (std::string_view word : words) {
    if (t.IsWord(word)) return true;
  }
  return false;
}

// A possibly qualified name as written in the statement.
struct Name {
  std::vector<std::string> Parts;  // unquoted
  std::string Text;                // as written
  std::size_t End = 0;             // token index after the name
  const std::string& Last() const { return Parts.back(); }
  // The part before the last (the owner of OWNER.TABLE); empty when there is none.
  std::string Owner() const { return Parts.size() > 1 ? Parts[Parts.size() - 2] : std::string(); }
};

// The tokens of one statement or batch. Indexes run over all tokens, spaces and comments
// included; an end index e bounds every search.
class TokenCursor {
 public:
  TokenCursor(std::string_view source, std::span<const Token> tokens, const RewriteOptions& options)
      : m_source(source), m_tokens(tokens), m_options(options) {}

  // The first token at or after i that is not a space or comment; e when none.
  std::size_t NextSig(std::size_t i, std::size_t e) const {
    while (i < e && m_tokens[i].IsSpace()) ++i;
    return i;
  }

  // The last token before i, not before b, that is not a space or comment; npos when none.
  std::size_t PrevSig(std::size_t i, std::size_t b) const {
    while (i > b) {
      --i;
      if (!m_tokens[i].IsSpace()) return i;
    }
    return std::string::npos;
  }

  bool WordAt(std::size_t i, std::size_t e, std::string_view word) const {
    return i < e && m_tokens[i].IsWord(word);
  }

  bool PunctAt(std::size_t i, std::size_t e, std::string_view punct) const {
    return i < e && m_tokens[i].IsPunct(punct);
  }

  // Index of the token that closes the `open` at i, the pairs inside it counted: ")" for "(",
  // END for CASE.
  std::size_t Closing(std::size_t i, std::size_t e, std::string_view open,
                      std::string_view close) const {
    int depth = 0;
    for (std::size_t j = i; j < e; ++j) {
      const Token& t = m_tokens[j];
      if (t.IsPunct(open) || t.IsWord(open)) ++depth;
      if ((t.IsPunct(close) || t.IsWord(close)) && --depth == 0) return j;
    }
    SyntaxError(std::string(open));
  }

  // Index of the ')' that closes the '(' at i.
  std::size_t Match(std::size_t i, std::size_t e) const { return Closing(i, e, "(", ")"); }

  // Whether the BEGIN at i opens a block (not BEGIN TRAN, BEGIN TRY, ...).
  bool OpensBlock(std::size_t i, std::size_t e) const {
    if (!m_tokens[i].IsWord("BEGIN")) return m_tokens[i].IsWord("CASE");
    const std::size_t n = NextSig(i + 1, e);
    return !(WordAt(n, e, "TRAN") || WordAt(n, e, "TRANSACTION") || WordAt(n, e, "DISTRIBUTED") ||
             WordAt(n, e, "TRY") || WordAt(n, e, "CATCH"));
  }

  // Index of the END that closes the block opened at i.
  std::size_t MatchEnd(std::size_t i, std::size_t e) const {
    int depth = 0;
    for (std::size_t j = i; j < e; ++j) {
      if (m_tokens[j].kind != TokenKind::Word) continue;
      if (OpensBlock(j, e)) ++depth;
      if (m_tokens[j].IsWord("END") && --depth == 0) return j;
    }
    SyntaxError("BEGIN");
  }

  // The first token at parenthesis and block depth 0 in [b, e) that satisfies pred.
  template <typename Pred>
  std::size_t FindTop(std::size_t b, std::size_t e, Pred pred) const {
    int parens = 0, blocks = 0;
    for (std::size_t j = b; j < e; ++j) {
      const Token& t = m_tokens[j];
      if (t.IsPunct("(")) ++parens;
      if (t.IsPunct(")")) --parens;
      if (t.kind == TokenKind::Word) {
        if (OpensBlock(j, e)) {
          ++blocks;
          continue;
        }
        if (t.IsWord("END") && blocks > 0) {
          --blocks;
          continue;
        }
      }
      if (parens == 0 && blocks == 0 && pred(t)) return j;
    }
    return e;
  }

  std::size_t FindTopWord(std::size_t b, std::size_t e, std::string_view word) const {
    return FindTop(b, e, [&](const Token& t) { return t.IsWord(word); });
  }

  std::size_t FindTopComma(std::size_t b, std::size_t e) const {
    return FindTop(b, e, [](const Token& t) { return t.IsPunct(","); });
  }

  // Calls item(begin, end) for each item of the comma-separated list [b, e), in order.
  template <typename Item>
  void ForEachItem(std::size_t b, std::size_t e, Item item) const {
    while (b < e) {
      const std::size_t comma = FindTopComma(b, e);
      item(b, comma);
      b = comma + 1;
    }
  }

  // Raises the syntax error for what stands in [i, e) when anything does.
  void ExpectEnd(std::size_t i, std::size_t e) const {
    const std::size_t k = NextSig(i, e);
    if (k < e) SyntaxError(m_tokens[k].text);
  }

  // The text of tokens [b, e) as written, comments turned into a blank.
  std::string Raw(std::size_t b, std::size_t e) const {
    std::string out;
    for (std::size_t i = b; i < e; ++i) out += m_tokens[i].IsComment() ? " " : m_tokens[i].text;
    return out;
  }

  std::string Trimmed(std::size_t b, std::size_t e) const {
    b = NextSig(b, e);
    while (e > b && m_tokens[e - 1].IsSpace()) --e;
    return Raw(b, e);
  }

  // A possibly qualified name starting at i: name [. name]*.
  Name ParseName(std::size_t i, std::size_t e) const {
    if (i >= e || !m_tokens[i].IsName()) SyntaxError(i < e ? m_tokens[i].text : "end of statement");
    Name name;
    name.Parts.push_back(NameOf(m_tokens[i]));
    name.Text = m_tokens[i].text;
    std::size_t j = i + 1;
    while (true) {
      const std::size_t dot = NextSig(j, e);
      if (!PunctAt(dot, e, ".")) break;
      const std::size_t next = NextSig(dot + 1, e);
      if (next >= e || !m_tokens[next].IsName()) SyntaxError(".");
      name.Parts.push_back(NameOf(m_tokens[next]));
      name.Text += "." + m_tokens[next].text;
      j = next + 1;
    }
    name.End = j;
    return name;
  }

  bool IsOwner(const std::string& part) const {
    return ToUpperAscii(part) == ToUpperAscii(m_options.Owner);
  }

 protected:
  std::string_view m_source;
  std::span<const Token> m_tokens;
  const RewriteOptions& m_options;
};

}  // namespace dmsim::sql::rewriter
