// The kept PDF documents: a short list, most recently used first, each
// with a lock of its own that its user holds.

#include "uibundle/pdf_documents.h"

#include <sys/stat.h>

#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace uibundle {

namespace {

constexpr size_t kKeptDocuments = 16;

struct Kept {
  std::string path;
  struct stat file;
  std::mutex use;
  Ref<DXPDFDocument> document;
};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::mutex& listLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::list<std::shared_ptr<Kept>>& kept() {
  static auto* all = new std::list<std::shared_ptr<Kept>>;
  return *all;
}

// The entry of the file, made (not yet opened) when there is none.
std::shared_ptr<Kept> entryFor(const char* path, const struct stat& file) {
  std::lock_guard<std::mutex> hold(listLock());
  auto& all = kept();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if ((*it)->path != path) continue;
    if (sameFile((*it)->file, file)) {
      all.splice(all.begin(), all, it);
      return all.front();
    }
    all.erase(it);
    break;
  }
  auto entry = std::make_shared<Kept>();
  entry->path = path;
  entry->file = file;
  all.push_front(entry);
  if (all.size() > kKeptDocuments) all.pop_back();
  return entry;
}

}  // namespace

void withPDFDocument(const char* path, const std::function<void(DXPDFDocument*)>& use) {
  struct stat file {};
  if (!path || stat(path, &file) != 0) {
    use(nullptr);
    return;
  }
  std::shared_ptr<Kept> entry = entryFor(path, file);
  std::lock_guard<std::mutex> hold(entry->use);
  // A file that could not be opened is tried again at the next use.
  if (!entry->document) entry->document = DXPDFDocumentCreateWithPath(path);
  use(entry->document.get());
}

}  // namespace uibundle
