/*
 * Creates the pthread key; on failure valid_ stays false, which get() and set() test.
 */
#include "platform/libsystem/thread_key.h"

namespace sys {

ThreadKey::ThreadKey(ThreadKeyDestructor destructor) {
  valid_ = pthread_key_create(&key_, destructor) == 0;
}

}  // namespace sys
