#include "read_ahead.h"

#include <system_error>

namespace objseq {

int64_t SharedFile::ReadAt(int64_t offset, char* out, std::size_t size) {
  std::lock_guard lock(mutex_);
  in_.clear();  // a read that reached the end set eof and fail
  if (!in_.seekg(offset)) return -1;
  in_.read(out, std::streamsize(size));
  if (in_.bad() || (in_.fail() && !in_.eof())) return -1;
  return int64_t(in_.gcount());
}

ReadAhead::ReadAhead(const std::filesystem::path& path, std::size_t block_bytes, int blocks)
    : file_(path) {
  if (!file_.is_open()) return;
  ring_.resize(std::size_t(blocks < 2 ? 2 : blocks));
  for (Block& block : ring_) block.bytes.resize(block_bytes);
  try {
    thread_ = std::thread(&ReadAhead::Run, this);
  } catch (const std::system_error&) {
    ring_.resize(1);  // no thread: Next reads each block itself
  }
}

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool ReadAhead::ReadInto(Block& block) {
  const int64_t got = file_.ReadAt(next_offset_, block.bytes.data(), block.bytes.size());
  block.size = got > 0 ? std::size_t(got) : 0;
  next_offset_ += got > 0 ? got : 0;
  return got >= 0;
}

void ReadAhead::Run() {
  const int64_t ring = int64_t(ring_.size());
  for (int64_t next = 0;; ++next) {
    {
      // Block `next` goes where block next - ring was: wait until the caller is done with it.
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return next < released_ + ring || quit_; });
      if (quit_) return;
    }
    Block& block = ring_[std::size_t(next % ring)];
    const bool read = ReadInto(block);
    std::lock_guard lock(mutex_);
    filled_ = next + 1;
    if (!read || block.size == 0) {
      ended_ = true;
      failed_ = !read;
    }
    changed_.notify_all();
    if (ended_) return;
  }
}

bool ReadAhead::Next(std::string_view& block) {
  block = {};
  if (!file_.is_open()) return false;
  if (!thread_.joinable()) {
    Block& only = ring_[0];
    if (!ReadInto(only)) return false;
    block = std::string_view(only.bytes.data(), only.size);
    return true;
  }
  std::unique_lock lock(mutex_);
  released_ = taken_;  // the block handed out before is done with
  changed_.notify_all();
  changed_.wait(lock, [&] { return filled_ > taken_; });
  const Block& next = ring_[std::size_t(taken_ % int64_t(ring_.size()))];
  if (ended_ && filled_ == taken_ + 1) return !failed_;  // the end: no bytes
  ++taken_;
  block = std::string_view(next.bytes.data(), next.size);
  return true;
}

}  // namespace objseq
