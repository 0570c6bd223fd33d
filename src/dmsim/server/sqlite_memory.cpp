#include "dmsim/server/sqlite_memory.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace dmsim {

namespace {

// Every block starts with a header that tells its size class, or its size when it is too large
// for any class; what SQLite sees starts after the header.
constexpr std::size_t kHeader = 16;
// Classes of 16 bytes up to 512 (a statement's values and records), then of 256 bytes (its
// cursors and their pages' bookkeeping, freed and taken again by every run of a statement).
constexpr std::size_t kSmall = 512;
constexpr std::size_t kSmallStep = 16;
constexpr std::size_t kLargeStep = 256;
constexpr std::size_t kSmallClasses = kSmall / kSmallStep;
constexpr std::size_t kClasses = kSmallClasses + (kLargestCached - kSmall) / kLargeStep;
constexpr std::uint32_t kKeptSmall = 64;  // blocks a thread keeps of a class
constexpr std::uint32_t kKeptLarge = 16;

struct Header {
  std::uint64_t Size;  // bytes SQLite may use
  std::uint64_t Spare;
};
static_assert(sizeof(Header) == kHeader, "the header keeps the blocks 16-byte aligned");

struct FreeBlock {
  FreeBlock* Next;
};

struct ThreadCache {
  FreeBlock* Lists[kClasses] = {};
  std::uint32_t Counts[kClasses] = {};

  ~ThreadCache();
};

// Plain pointers and flags need no construction, so they can be read at any time of a thread's
// life, also while or after its cache is destroyed.
thread_local ThreadCache* t_cache = nullptr;
thread_local bool t_cache_gone = false;

ThreadCache::~ThreadCache() {
  t_cache = nullptr;
  t_cache_gone = true;
  for (FreeBlock*& list : Lists) {
    while (list != nullptr) {
      FreeBlock* next = list->Next;
      std::free(reinterpret_cast<char*>(list) - kHeader);
      list = next;
    }
  }
}

ThreadCache* Cache() {
  if (t_cache == nullptr && !t_cache_gone) {
    thread_local ThreadCache cache;
    t_cache = &cache;
  }
  return t_cache;
}

std::size_t ClassOf(std::size_t size) {
  if (size <= kSmall) return (size + kSmallStep - 1) / kSmallStep - 1;
  return kSmallClasses + (size - kSmall + kLargeStep - 1) / kLargeStep - 1;
}

std::size_t ClassSize(std::size_t c) {
  if (c < kSmallClasses) return (c + 1) * kSmallStep;
  return kSmall + (c - kSmallClasses + 1) * kLargeStep;
}

Header* HeaderOf(void* block) {
  return reinterpret_cast<Header*>(static_cast<char*>(block) - kHeader);
}

void* Allocate(int bytes) {
  const std::size_t size = bytes > 0 ? static_cast<std::size_t>(bytes) : 1;
  if (size <= kLargestCached) {
    const std::size_t c = ClassOf(size);
    ThreadCache* cache = Cache();
    if (cache != nullptr && cache->Lists[c] != nullptr) {
      FreeBlock* block = cache->Lists[c];
      cache->Lists[c] = block->Next;
      --cache->Counts[c];
      return block;
    }
    auto* header = static_cast<Header*>(std::malloc(kHeader + ClassSize(c)));
    if (header == nullptr) return nullptr;
    header->Size = ClassSize(c);
    return reinterpret_cast<char*>(header) + kHeader;
  }
  auto* header = static_cast<Header*>(std::malloc(kHeader + size));
  if (header == nullptr) return nullptr;
  header->Size = size;
  return reinterpret_cast<char*>(header) + kHeader;
}

void Free(void* block) {
  if (block == nullptr) return;
  Header* header = HeaderOf(block);
  if (header->Size <= kLargestCached) {
    const std::size_t c = ClassOf(header->Size);
    ThreadCache* cache = Cache();
    if (cache != nullptr && cache->Counts[c] < (c < kSmallClasses ? kKeptSmall : kKeptLarge)) {
      auto* free_block = static_cast<FreeBlock*>(block);
      free_block->Next = cache->Lists[c];
      cache->Lists[c] = free_block;
      ++cache->Counts[c];
      return;
    }
  }
  std::free(header);
}

int Size(void* block) { return block == nullptr ? 0 : static_cast<int>(HeaderOf(block)->Size); }

void* Reallocate(void* block, int bytes) {
  if (block == nullptr) return Allocate(bytes);
  const std::size_t size = bytes > 0 ? static_cast<std::size_t>(bytes) : 1;
  const std::size_t old_size = HeaderOf(block)->Size;
  if (size <= old_size) return block;
  void* moved = Allocate(bytes);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, old_size < size ? old_size : size);
  Free(block);
  return moved;
}

int Roundup(int bytes) {
  if (bytes <= 0) return static_cast<int>(kSmallStep);
  const auto size = static_cast<std::size_t>(bytes);
  if (size <= kLargestCached) return static_cast<int>(ClassSize(ClassOf(size)));
  return bytes;
}

int Init(void*) { return SQLITE_OK; }
void Shutdown(void*) {}

}  // namespace

bool UseCachedSqliteMemory() {
  static const sqlite3_mem_methods kMethods = {Allocate, Free, Reallocate, Size,
                                               Roundup,  Init, Shutdown,   nullptr};
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &kMethods) == SQLITE_OK;
}

}  // namespace dmsim
