// A host session per test, for both generations, with the books checked at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>

#include "books.h"
#include "generations.h"
#include "host_client.h"
#include "quorhost/host.h"
#include "quorhost/values.h"

namespace quortest {

using quorhost::Generation;

// The session and the helpers every host suite shares. The generation is the suite's parameter:
// derive suites from HostTest (per generation) or PerGenerationAndRow (per generation and row).
class HostFixture : public testing::Test {
 protected:
  void SetUp() override { Start({}); }
  void TearDown() override {
    if (host_) {
      EXPECT_TRUE(BooksClean(*host_));
    }
  }

  // Restarts the session with `options` (the generation is the test's parameter).
  void Start(quorhost::HostOptions options) {
    host_.reset();
    options.generation = generation();
    host_ = std::make_unique<quorhost::Host>(options);
    client_ = std::make_unique<Client>(host_->root_table(), r12());
  }

  virtual Generation generation() const = 0;
  bool r12() const { return generation() == Generation::R12; }
  quorhost::Host& host() { return *host_; }
  const Client& c() { return *client_; }

  // A String in plug-in storage, made through the string table.
  struct Str {
    const Client& c;
    alignas(8) unsigned char s[16] = {};
    Str(const Client& client, const char* text) : c(client) {
      c.StringInit(s);
      if (text) c.StringSet(s, text);
    }
    ~Str() { c.StringRelease(s); }
    std::string text() const { return quorhost::ReadString(s); }
  };
  // A Filename in plug-in storage, made through the file-name table.
  struct Name {
    const Client& c;
    alignas(8) unsigned char f[32] = {};
    Name(const Client& client, const std::string& path) : c(client) {
      c.FilenameInit(f);
      Str s(c, path.c_str());
      c.FilenameSet(f, s.s);
    }
    ~Name() { c.FilenameRelease(f); }
    std::string path() const { return quorhost::ReadFilename(f); }
  };

  // A DescID of one level, through the description library.
  struct Id {
    const Client& c;
    alignas(8) unsigned char storage[32] = {};
    Id(const Client& client, int32_t id) : c(client) {
      c.DescIdInit(storage);
      int32_t level[3] = {id, 0, 0};
      c.DescIdSetLevel(storage, level);
    }
    ~Id() { c.DescIdRelease(storage); }
  };

  std::unique_ptr<quorhost::Host> host_;
  std::unique_ptr<Client> client_;
};

// `Fixture` (HostFixture or a suite's fixture derived from it) run once per generation.
template <typename Fixture>
class PerGeneration : public Fixture, public testing::WithParamInterface<Generation> {
 protected:
  Generation generation() const override { return GetParam(); }
};
using HostTest = PerGeneration<HostFixture>;

// `Fixture` run once per generation and row of a table of named cases (a failing row hides no
// other); the row's test name is its `name`, a valid test name.
template <typename Fixture, typename Row>
class PerGenerationAndRow : public Fixture,
                            public testing::WithParamInterface<std::tuple<Generation, Row>> {
 protected:
  Generation generation() const override { return std::get<0>(this->GetParam()); }
  const Row& row() const { return std::get<1>(this->GetParam()); }
};

#define HOST_GENERATIONS testing::Values(quorhost::Generation::R12, quorhost::Generation::R11_5)

#define HOST_TEST_P(suite) \
  INSTANTIATE_TEST_SUITE_P(Generations, suite, HOST_GENERATIONS, GenerationName)

// HOST_ROWS_TEST_P(Suite, kRows) for a suite derived from PerGenerationAndRow<Fixture, Row>.
#define HOST_ROWS_TEST_P(suite, rows)                                                   \
  INSTANTIATE_TEST_SUITE_P(Cases, suite,                                                \
                           testing::Combine(HOST_GENERATIONS, testing::ValuesIn(rows)), \
                           GenerationAndRowName)

}  // namespace quortest
