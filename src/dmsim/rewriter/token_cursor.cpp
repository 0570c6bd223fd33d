#include "dmsim/rewriter/token_cursor.h"

namespace dmsim::sql::rewriter {

void Unsupported(const std::string& what) {
  throw Failure{kErrUnsupported, "The simulated server does not support " + what + "."};
}

void SyntaxError(const std::string& near) {
  throw Failure{kErrSyntax, "Incorrect syntax near '" + near + "'."};
}

void InvalidObject(const std::string& owner, const std::string& name) {
  throw Failure{kErrInvalidObject, "Invalid object name '" + owner + "." + name + "'."};
}

}  // namespace dmsim::sql::rewriter
