#include <cstring>

#include "image/engine/md5.h"
#include "image/engine/object.h"

void fe_object_hash(fe_object_struct *object, uint32_t digest[4]) {
  for (fe_type_struct *t = object->type; t != nullptr; t = t->parent) {
    if (t->klass->hash != nullptr) {
      t->klass->hash(object, digest);
      return;
    }
  }

  // The default digest runs the MD5 compression over the instance's words,
  // header included, without padding or length: the state after the last
  // block is the digest. A variable-size instance keeps the initial state.
  fe_md5_init(digest);
  const unsigned char *words = reinterpret_cast<const unsigned char *>(object);
  size_t n = object->type->klass->instance_size / 4;
  uint32_t block[16];
  while (n > 15) {
    std::memcpy(block, words, sizeof block);
    fe_md5_transform(digest, block);
    words += sizeof block;
    n -= 16;
  }
  if (n > 0) {
    std::memset(block, 0, sizeof block);
    std::memcpy(block, words, n * 4);
    fe_md5_transform(digest, block);
  }
}
