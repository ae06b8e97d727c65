// A host session per test, for both generations, with the books checked at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "books.h"
#include "generations.h"
#include "host_client.h"
#include "quorhost/host.h"
#include "quorhost/values.h"

namespace quortest {

using quorhost::Generation;

class HostTest : public testing::TestWithParam<Generation> {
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
    options.generation = GetParam();
    host_ = std::make_unique<quorhost::Host>(options);
    client_ = std::make_unique<Client>(host_->root_table(), r12());
  }

  bool r12() const { return GetParam() == Generation::R12; }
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

#define HOST_TEST_P(suite)                                                                         \
  INSTANTIATE_TEST_SUITE_P(                                                                        \
      Generations, suite, testing::Values(quorhost::Generation::R12, quorhost::Generation::R11_5), \
      GenerationName)

}  // namespace quortest
