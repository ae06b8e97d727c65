// The host's books after a test: everything the plug-in took (memory, strings, files, documents,
// nodes) given back.
#pragma once

#include <gtest/gtest.h>

#include "quorhost/host.h"

namespace quortest {

// Success when the host's books are clean; else the books' own description of what is left.
// Use as EXPECT_TRUE(BooksClean(host)).
testing::AssertionResult BooksClean(const quorhost::Host& host);

}  // namespace quortest
