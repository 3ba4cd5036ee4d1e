#include "image/api/noise_bytes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

void JXNoiseBytes(unsigned char* out, size_t count) {
  // 128 bytes of state: the same kind of generator that random() uses by
  // default, so the sequence equals srandom(42) followed by random().
  char state[128];
  struct random_data data;
  std::memset(&data, 0, sizeof data);
  initstate_r(42, state, sizeof state, &data);
  for (size_t i = 0; i < count; ++i) {
    int32_t value = 0;
    random_r(&data, &value);
    out[i] = static_cast<unsigned char>(value & 0xFF);
  }
}
