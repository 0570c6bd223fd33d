#include "dmsim/tsql/tsql_raised_message.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "dmsim/sql/server_codes.h"

namespace dmsim::tsql {

namespace {

using Value = sql::SqlValue;
using Kind = sql::SqlValue::Kind;

// One placeholder: %[flags][width][.precision][h|l|I64]type.
struct Placeholder {
  bool Left = false;       // '-'
  bool Plus = false;       // '+'
  bool Zero = false;       // '0'
  bool Alternate = false;  // '#'
  bool Blank = false;      // ' '
  std::int64_t Width = 0;
  std::optional<std::int64_t> Precision;
  bool Short = false;  // 'h'
  bool Wide = false;   // 'I64'
  char Type = 0;
};

RunError MismatchedArgument(std::size_t number) {
  return RunError{kSqlError, 2786,
                  "The data type of substitution parameter " + std::to_string(number) +
                      " does not match the expected type of the format specification.",
                  true};
}

RunError UnsupportedArgument(std::size_t number) {
  return RunError{kSqlError, 2748,
                  "Cannot specify float data type (parameter " + std::to_string(number) +
                      ") as a substitution parameter.",
                  true};
}

// The flag a character of a placeholder sets; nothing for any other character.
bool* Flag(Placeholder& placeholder, char c) {
  switch (c) {
    case '-':
      return &placeholder.Left;
    case '+':
      return &placeholder.Plus;
    case '0':
      return &placeholder.Zero;
    case '#':
      return &placeholder.Alternate;
    case ' ':
      return &placeholder.Blank;
    default:
      return nullptr;
  }
}

bool IsIntegerType(char type) {
  return type == 'd' || type == 'i' || type == 'u' || type == 'o' || type == 'x' || type == 'X';
}

// `sign` (a sign or a 0x prefix) and `body` in a field of the placeholder's width.
std::string InField(const Placeholder& placeholder, const std::string& sign,
                    const std::string& body, bool zeros) {
  const auto length = static_cast<std::int64_t>(sign.size() + body.size());
  if (length >= placeholder.Width) return sign + body;
  const std::string fill(static_cast<std::size_t>(placeholder.Width - length), zeros ? '0' : ' ');
  if (placeholder.Left) return sign + body + fill;
  return zeros ? sign + fill + body : fill + sign + body;
}

std::string Digits(std::uint64_t value, char type) {
  if (value == 0) return "0";
  const int base = type == 'o' ? 8 : (type == 'x' || type == 'X') ? 16 : 10;
  const char* digits = type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (; value > 0; value /= static_cast<std::uint64_t>(base)) {
    out.insert(out.begin(), digits[value % static_cast<std::uint64_t>(base)]);
  }
  return out;
}

// An integer as C's printf writes it for the placeholder: d and i signed, u, o, x and X unsigned,
// each in the argument's width (a short with 'h', 64 bits with 'I64', else 32).
std::string FormatInteger(const Placeholder& placeholder, std::int64_t value) {
  const bool is_signed = placeholder.Type == 'd' || placeholder.Type == 'i';
  if (placeholder.Short && is_signed) value = static_cast<std::int16_t>(value);
  if (placeholder.Short && !is_signed) value = static_cast<std::uint16_t>(value);
  if (!placeholder.Wide && !placeholder.Short && is_signed)
    value = static_cast<std::int32_t>(value);
  if (!placeholder.Wide && !placeholder.Short && !is_signed)
    value = static_cast<std::uint32_t>(value);
  const bool negative = is_signed && value < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string body = Digits(magnitude, placeholder.Type);
  if (placeholder.Precision && static_cast<std::int64_t>(body.size()) < *placeholder.Precision) {
    body.insert(0, static_cast<std::size_t>(*placeholder.Precision) - body.size(), '0');
  }
  std::string sign;
  if (is_signed) {
    sign = negative ? "-" : placeholder.Plus ? "+" : placeholder.Blank ? " " : "";
  } else if (placeholder.Alternate && magnitude != 0) {
    if (placeholder.Type == 'x') sign = "0x";
    if (placeholder.Type == 'X') sign = "0X";
    if (placeholder.Type == 'o' && body[0] != '0') body.insert(0, "0");
  }
  return InField(placeholder, sign, body,
                 placeholder.Zero && !placeholder.Left && !placeholder.Precision);
}

std::string FormatText(const Placeholder& placeholder, std::string text) {
  if (placeholder.Precision && static_cast<std::int64_t>(text.size()) > *placeholder.Precision) {
    text.resize(static_cast<std::size_t>(*placeholder.Precision));
  }
  return InField(placeholder, "", text, false);
}

// Reads the placeholders of the text one after the other, taking their arguments in order.
class Substitution {
 public:
  Substitution(std::string_view text, const std::vector<Value>& arguments)
      : m_text(text), m_arguments(arguments) {}

  std::variant<std::string, RunError> Run() {
    std::string out;
    std::size_t i = 0;
    while (i < m_text.size()) {
      const std::size_t percent = m_text.find('%', i);
      out.append(m_text.substr(i, percent == std::string_view::npos ? percent : percent - i));
      if (percent == std::string_view::npos) break;
      i = percent + 1;
      if (i < m_text.size() && m_text[i] == '%') {
        out += '%';
        ++i;
        continue;
      }
      Placeholder placeholder;
      if (auto error = Read(placeholder, i)) return *error;
      if (placeholder.Type == 0) {  // no type: the text stays as written
        out.append(m_text.substr(percent, i - percent));
        continue;
      }
      auto value = Substituted(placeholder);
      if (auto* error = std::get_if<RunError>(&value)) return *error;
      out += std::get<std::string>(value);
    }
    return out;
  }

 private:
  // The placeholder after a '%' at `i`, moving `i` past it; a '*' takes its argument.
  std::optional<RunError> Read(Placeholder& placeholder, std::size_t& i) {
    for (; i < m_text.size(); ++i) {
      bool* flag = Flag(placeholder, m_text[i]);
      if (flag == nullptr) break;
      *flag = true;
    }
    std::optional<std::int64_t> width;
    if (auto error = Number(i, width)) return error;
    if (width && *width < 0) placeholder.Left = true;
    placeholder.Width = width ? std::llabs(*width) : 0;
    if (i < m_text.size() && m_text[i] == '.') {
      ++i;
      if (auto error = Number(i, placeholder.Precision)) return error;
      if (!placeholder.Precision) placeholder.Precision = 0;
      if (*placeholder.Precision < 0) placeholder.Precision.reset();  // as if none was given
    }
    if (m_text.substr(i, 3) == "I64") {
      placeholder.Wide = true;
      i += 3;
    } else if (i < m_text.size() && (m_text[i] == 'h' || m_text[i] == 'l')) {
      placeholder.Short = m_text[i] == 'h';
      ++i;
    }
    if (i < m_text.size() && (IsIntegerType(m_text[i]) || m_text[i] == 's'))
      placeholder.Type = m_text[i++];
    return std::nullopt;
  }

  // A width or precision at `i`: digits, or '*' for the next argument (nothing when it is
  // NULL); nothing when neither is there.
  std::optional<RunError> Number(std::size_t& i, std::optional<std::int64_t>& number) {
    if (i < m_text.size() && m_text[i] == '*') {
      ++i;
      const Value* value = Next();
      if (value == nullptr || value->Type == Kind::Null) return std::nullopt;
      if (value->Type != Kind::Integer) return ArgumentError(*value);
      number = value->Integer;
      return std::nullopt;
    }
    const std::size_t start = i;
    while (i < m_text.size() && m_text[i] >= '0' && m_text[i] <= '9') ++i;
    if (i > start) number = std::stoll(std::string(m_text.substr(start, i - start)));
    return std::nullopt;
  }

  std::variant<std::string, RunError> Substituted(const Placeholder& placeholder) {
    const Value* value = Next();
    if (value == nullptr || value->Type == Kind::Null) {
      Placeholder as_text = placeholder;
      as_text.Precision.reset();
      return FormatText(as_text, "(null)");
    }
    const bool wants_integer = IsIntegerType(placeholder.Type);
    if (value->Type == Kind::Integer && wants_integer)
      return FormatInteger(placeholder, value->Integer);
    if (value->Type == Kind::Text && !wants_integer) return FormatText(placeholder, value->Text);
    return ArgumentError(*value);
  }

  // The next argument, or nothing once all are taken.
  const Value* Next() {
    ++m_taken;
    return m_taken <= m_arguments.size() ? &m_arguments[m_taken - 1] : nullptr;
  }

  RunError ArgumentError(const Value& value) const {
    return value.Type == Kind::Real ? UnsupportedArgument(m_taken) : MismatchedArgument(m_taken);
  }

  std::string_view m_text;
  const std::vector<Value>& m_arguments;
  std::size_t m_taken = 0;  // arguments taken so far
};

}  // namespace

std::variant<std::string, RunError> RaisedMessage(std::string_view text,
                                                  const std::vector<sql::SqlValue>& arguments) {
  return Substitution(text, arguments).Run();
}

}  // namespace dmsim::tsql
