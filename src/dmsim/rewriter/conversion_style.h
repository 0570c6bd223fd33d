#pragma once

// The style that a conversion to a character type is written with. Without a style the server
// writes a DATETIME in its default style 0 ('Jan  5 2024  9:00AM'), and it takes text as it is,
// whatever the style. A DATETIME is held as text in its stored form, so the conversion helper
// writes text in that form in the style it is given; the rewriter gives it no style where the
// value is known to be text (a string literal, a character variable, a call that gives text), so
// that such text stays as written.

#include <cstddef>
#include <string>

#include "dmsim/rewriter/token_cursor.h"

namespace dmsim::sql::rewriter {

class ConversionStyle : public TokenCursor {
 public:
  explicit ConversionStyle(const TokenCursor& cursor) : TokenCursor(cursor) {}

  // The style argument of the conversion to the type written at `type` of the value [b, e),
  // given the style written ("NULL" when none).
  std::string For(std::size_t type, std::size_t b, std::size_t e, const std::string& style) const;

 private:
  bool KnownText(std::size_t b, std::size_t e) const;
  bool GivesText(std::size_t call, std::size_t open, std::size_t close) const;
};

}  // namespace dmsim::sql::rewriter
