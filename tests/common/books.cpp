/*
 * Turns the host's book-keeping into a gtest assertion whose failure message is the books' own
 * description.
 */
#include "books.h"

namespace quortest {

testing::AssertionResult BooksClean(const quorhost::Host& host) {
  const quorhost::Books books = host.books();
  if (books.Clean()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << books.Describe();
}

}  // namespace quortest
