#include "dmsim/rewriter/sql_rewriter.h"

#include <span>
#include <utility>

#include "dmsim/rewriter/ddl_writer.h"
#include "dmsim/rewriter/dml_writer.h"
#include "dmsim/rewriter/expression_writer.h"
#include "dmsim/rewriter/token_cursor.h"
#include "dmsim/sql/sql_lexer.h"

namespace dmsim::sql {

namespace {

using rewriter::Failure;
using rewriter::SyntaxError;
using rewriter::Unsupported;

// A batch in statements: each statement goes to the writer of its kind; IF, BEGIN ... END and
// the transaction statements are read here, as they hold statements of their own.
class Rewriter : public rewriter::TokenCursor {
 public:
  explicit Rewriter(const rewriter::TokenCursor& cursor)
      : TokenCursor(cursor), m_expressions(cursor), m_dml(cursor, m_expressions), m_ddl(cursor) {}

  std::vector<Step> Run() {
    const std::size_t e = m_tokens.size();
    const std::size_t first = NextSig(0, e);
    if (first == e) return {};
    // A CREATE TRIGGER (or other module) takes the whole batch: its body is the rest.
    if (m_tokens[first].IsWord("CREATE")) {
      const std::size_t what = NextSig(first + 1, e);
      if (what < e && (m_tokens[what].IsWord("TRIGGER") || m_tokens[what].IsWord("PROCEDURE") ||
                       m_tokens[what].IsWord("PROC") || m_tokens[what].IsWord("FUNCTION") ||
                       m_tokens[what].IsWord("VIEW"))) {
        return Statement(first, e);
      }
    }
    return StatementList(0, e);
  }

 private:
  // Statements of [b, e) separated by ';'.
  std::vector<Step> StatementList(std::size_t b, std::size_t e) {
    std::vector<Step> steps;
    std::size_t start = b;
    while (start < e) {
      const std::size_t semi = FindTop(start, e, [](const Token& t) { return t.IsPunct(";"); });
      if (NextSig(start, semi) < semi) {
        for (Step& s : Statement(start, semi)) steps.push_back(std::move(s));
      }
      start = semi + 1;
    }
    return steps;
  }

  std::vector<Step> Statement(std::size_t b, std::size_t e) {
    b = NextSig(b, e);
    const Token& t = m_tokens[b];
    if (t.IsWord("SELECT")) return {QueryStep(b, e)};
    if (t.IsWord("WITH")) {
      const std::size_t dml = FindTop(b, e, [](const Token& x) {
        return x.IsWord("INSERT") || x.IsWord("UPDATE") || x.IsWord("DELETE") || x.IsWord("MERGE");
      });
      if (dml < e) Unsupported("a common table expression before INSERT, UPDATE or DELETE");
      return {QueryStep(b, e)};
    }
    if (t.IsWord("INSERT")) return {m_dml.Insert(b, e)};
    if (t.IsWord("UPDATE")) return {m_dml.Update(b, e)};
    if (t.IsWord("DELETE")) return {m_dml.Delete(b, e)};
    if (t.IsWord("CREATE")) return m_ddl.Create(b, e);
    if (t.IsWord("ALTER")) return m_ddl.Alter(b, e);
    if (t.IsWord("DROP")) return m_ddl.Drop(b, e);
    if (t.IsWord("IF")) return {If(b, e)};
    if (t.IsWord("BEGIN")) return Begin(b, e);
    if (t.IsWord("COMMIT") || t.IsWord("ROLLBACK")) return {EndTransaction(b, e)};
    if (t.IsWord("GRANT") || t.IsWord("REVOKE") || t.IsWord("DENY")) return {Step{}};
    if (t.IsWord("SET")) return {SetOption(b, e)};
    if (t.IsPunct("(")) return {QueryStep(b, e)};
    Unsupported("the statement beginning '" + t.text + "'");
  }

  Step QueryStep(std::size_t b, std::size_t e) {
    Step step;
    step.Kind = StepKind::Query;
    step.Sql = m_expressions.EmitQuery(b, e);
    return step;
  }

  // The statements of a BEGIN ... END block at i, and the index after its END.
  std::pair<std::vector<Step>, std::size_t> Block(std::size_t i, std::size_t e) {
    const std::size_t end = MatchEnd(i, e);
    return {StatementList(i + 1, end), end + 1};
  }

  Step If(std::size_t b, std::size_t e) {
    Step step;
    step.Kind = StepKind::If;
    std::size_t k = NextSig(b + 1, e);
    if (WordAt(k, e, "NOT")) {
      step.Negate = true;
      k = NextSig(k + 1, e);
    }
    if (!WordAt(k, e, "EXISTS")) Unsupported("IF with a condition other than [NOT] EXISTS (...)");
    const std::size_t open = NextSig(k + 1, e);
    if (!PunctAt(open, e, "(")) SyntaxError("EXISTS");
    const std::size_t close = Match(open, e);
    step.Sql = "SELECT EXISTS (" + m_expressions.EmitGroup(open + 1, close) + ")";
    const std::size_t then = NextSig(close + 1, e);
    if (then >= e) SyntaxError(")");
    std::size_t after;
    if (m_tokens[then].IsWord("BEGIN") && OpensBlock(then, e)) {
      auto [steps, next] = Block(then, e);
      step.Then = std::move(steps);
      after = NextSig(next, e);
      if (after < e && !m_tokens[after].IsWord("ELSE")) SyntaxError(m_tokens[after].text);
    } else {
      after = FindTopWord(then, e, "ELSE");
      step.Then = Statement(then, after);
    }
    if (after < e) {
      const std::size_t other = NextSig(after + 1, e);
      if (other >= e) SyntaxError("ELSE");
      if (m_tokens[other].IsWord("BEGIN") && OpensBlock(other, e)) {
        auto [steps, next] = Block(other, e);
        ExpectEnd(next, e);
        step.Else = std::move(steps);
      } else {
        step.Else = Statement(other, e);
      }
    }
    return step;
  }

  std::vector<Step> Begin(std::size_t b, std::size_t e) {
    if (OpensBlock(b, e)) {
      auto [steps, next] = Block(b, e);
      ExpectEnd(next, e);
      return steps;
    }
    const std::size_t k = NextSig(b + 1, e);
    if (WordAt(k, e, "TRAN") || WordAt(k, e, "TRANSACTION")) {
      const std::size_t rest = NextSig(k + 1, e);
      if (rest < e && (!m_tokens[rest].IsName() || NextSig(rest + 1, e) < e)) {
        SyntaxError(m_tokens[rest].text);
      }
      Step step;
      step.Kind = StepKind::BeginTransaction;
      return {step};
    }
    Unsupported("BEGIN " + (k < e ? ToUpperAscii(m_tokens[k].text) : ""));
  }

  Step EndTransaction(std::size_t b, std::size_t e) {
    std::size_t k = NextSig(b + 1, e);
    if (WordAt(k, e, "TRAN") || WordAt(k, e, "TRANSACTION") || WordAt(k, e, "WORK")) {
      k = NextSig(k + 1, e);
    }
    if (k < e && (!m_tokens[k].IsName() || NextSig(k + 1, e) < e)) SyntaxError(m_tokens[k].text);
    Step step;
    step.Kind =
        m_tokens[b].IsWord("COMMIT") ? StepKind::CommitTransaction : StepKind::RollbackTransaction;
    return step;
  }

  Step SetOption(std::size_t b, std::size_t e) {
    const std::size_t k = NextSig(b + 1, e);
    static constexpr std::string_view kSwitches[] = {
        "NOCOUNT",          "XACT_ABORT",        "ANSI_NULLS", "ANSI_PADDING",
        "ANSI_WARNINGS",    "QUOTED_IDENTIFIER", "ARITHABORT", "CONCAT_NULL_YIELDS_NULL",
        "ANSI_NULL_DFLT_ON"};
    for (std::string_view name : kSwitches) {
      if (!WordAt(k, e, name)) continue;
      const std::size_t value = NextSig(k + 1, e);
      if ((WordAt(value, e, "ON") || WordAt(value, e, "OFF")) && NextSig(value + 1, e) == e) {
        return Step{};
      }
      Unsupported("SET " + std::string(name) + " followed by anything but ON or OFF");
    }
    if (WordAt(k, e, "LOCK_TIMEOUT")) {
      const std::size_t value = NextSig(k + 1, e);
      if (value < e && m_tokens[value].kind == TokenKind::Number && NextSig(value + 1, e) == e) {
        return Step{};
      }
      Unsupported("SET LOCK_TIMEOUT followed by anything but a number");
    }
    Unsupported("SET " + (k < e ? m_tokens[k].text : std::string()));
  }

  rewriter::ExpressionWriter m_expressions;
  rewriter::DmlWriter m_dml;
  rewriter::DdlWriter m_ddl;
};

}  // namespace

Batch RewriteBatch(std::string_view statement, const RewriteOptions& options) {
  Batch batch;
  const LexResult lex = Tokenize(statement);
  if (!lex.error.empty()) {
    batch.Error = RewriteError{105, lex.error};
    return batch;
  }
  try {
    batch.Steps = Rewriter(rewriter::TokenCursor(statement, lex.tokens, options)).Run();
  } catch (const Failure& failure) {
    batch.Steps.clear();
    batch.Error = RewriteError{failure.Number, failure.Message};
  }
  return batch;
}

std::string QualifyNativeCreates(std::string_view sql, std::string_view owner) {
  LexResult lex = Tokenize(sql);
  if (!lex.error.empty()) return std::string(sql);
  const auto& t = lex.tokens;
  auto next = [&](std::size_t i) {
    while (i < t.size() && t[i].IsSpace()) ++i;
    return i;
  };
  std::vector<std::size_t> insert_at;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!t[i].IsWord("CREATE")) continue;
    std::size_t k = next(i + 1);
    if (k < t.size() && (t[k].IsWord("UNIQUE") || t[k].IsWord("VIRTUAL"))) k = next(k + 1);
    if (k >= t.size() || !(t[k].IsWord("TABLE") || t[k].IsWord("VIEW") || t[k].IsWord("INDEX") ||
                           t[k].IsWord("TRIGGER"))) {
      continue;
    }
    k = next(k + 1);
    if (k < t.size() && t[k].IsWord("IF")) k = next(next(next(k + 1) + 1) + 1);  // IF NOT EXISTS
    if (k >= t.size() || !t[k].IsName()) continue;
    const std::size_t after = next(k + 1);
    if (after < t.size() && t[after].IsPunct(".")) continue;
    insert_at.push_back(t[k].offset);
  }
  std::string out;
  std::size_t from = 0;
  for (std::size_t at : insert_at) {
    out += sql.substr(from, at - from);
    out += owner;
    out += '.';
    from = at;
  }
  out += sql.substr(from);
  return out;
}

}  // namespace dmsim::sql
