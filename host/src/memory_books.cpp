/*
 * Tracks every block the host hands out in live_ by address and size; plain blocks carry a header
 * just before them, while guarded blocks keep file and line in a side table instead. Release and
 * the destructor choose the matching free path by looking the block up in that side table, and
 * Leaks reads file and line from whichever place holds them.
 */
#include "memory_books.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "os.h"

namespace quorhost {
namespace {

constexpr uint64_t kBlockMagic = 0x51484f53544d454dULL;  // "QHOSTMEM"

// Keeps the block after it aligned as malloc aligns.
struct alignas(16) BlockHeader {
  uint64_t magic;
  int64_t size;
  const std::string* file;
  int32_t line;
};
// The fields take 8 + 8 + 8 + 4 bytes, padded to 32, a multiple of 16, so header + 1 keeps
// malloc's alignment.
static_assert(sizeof(BlockHeader) == 32);

// Only meaningful for unguarded blocks, whose header sits directly before them.
BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

}  // namespace

MemoryBooks::~MemoryBooks() {
  // Frees each block still live at destruction, by the same path its allocation used.
  for (auto& [block, size] : live_) {
    if (guarded_blocks_.count(block))
      os::FreeAfterGuardPage(block, static_cast<size_t>(size));
    else
      std::free(HeaderOf(block));
  }
}

const std::string* MemoryBooks::Intern(const char* file) {
  if (file == nullptr) return nullptr;
  auto cached = name_cache_.find(file);
  // The same address may hold other text after a plug-in was unloaded and another loaded.
  if (cached != name_cache_.end() && *cached->second == file) return cached->second;
  // Elements of an unordered_set keep their address across rehashing, so the returned pointer
  // stays valid while the books live; equal texts arriving from different addresses share one
  // string.
  const std::string* name = &*names_.insert(file).first;
  name_cache_[file] = name;
  return name;
}

void* MemoryBooks::Allocate(int64_t size, bool clear, int32_t line, const char* file) {
  if (size < 0) return nullptr;
  // A zero-size request still gets a distinct address that can be released.
  if (size == 0) size = 1;
  // Rejects sizes for which adding the header would wrap size_t.
  if (static_cast<uint64_t>(size) > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  if (guarded_) {
    void* block = os::AllocateAfterGuardPage(static_cast<size_t>(size));
    if (block == nullptr) return nullptr;
    guarded_blocks_[block] = {Intern(file), line};
    live_.emplace(block, size);
    live_bytes_ += size;
    return block;
  }
  size_t total = sizeof(BlockHeader) + static_cast<size_t>(size);
  void* raw = clear ? std::calloc(1, total) : std::malloc(total);
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->magic = kBlockMagic;
  header->size = size;
  header->file = Intern(file);
  header->line = line;
  void* block = header + 1;
  live_.emplace(block, size);
  live_bytes_ += size;
  return block;
}

bool MemoryBooks::Release(void* block, bool* corrupted) {
  *corrupted = false;
  auto it = live_.find(block);
  if (it == live_.end()) return false;
  if (auto guarded = guarded_blocks_.find(block); guarded != guarded_blocks_.end()) {
    os::FreeAfterGuardPage(block, static_cast<size_t>(it->second));
    guarded_blocks_.erase(guarded);
    live_bytes_ -= it->second;
    live_.erase(it);
    return true;
  }
  BlockHeader* header = HeaderOf(block);
  if (header->magic != kBlockMagic) *corrupted = true;
  live_bytes_ -= it->second;
  header->magic = 0;
  live_.erase(it);
  std::free(header);
  return true;
}

std::vector<LeakedBlock> MemoryBooks::Leaks() const {
  std::vector<LeakedBlock> leaks;
  leaks.reserve(live_.size());
  for (auto& [block, size] : live_) {
    const std::string* file;
    int32_t line;
    if (auto guarded = guarded_blocks_.find(block); guarded != guarded_blocks_.end()) {
      file = guarded->second.file;
      line = guarded->second.line;
    } else {
      file = HeaderOf(block)->file;
      line = HeaderOf(block)->line;
    }
    leaks.push_back({file ? *file : std::string(), line, size});
  }
  // Ordered by file text, then by line; blocks with the same file and line come out in no
  // particular order.
  std::sort(leaks.begin(), leaks.end(), [](const LeakedBlock& a, const LeakedBlock& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return leaks;
}

}  // namespace quorhost
