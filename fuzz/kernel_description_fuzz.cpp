// Feeds arbitrary text to the readers of kernel description texts and
// assembly programs, and writes out whatever program they produce.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/assembly/arb_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);

  char *error = nullptr;
  sl_kernel_struct *kernel = sl_aa_parse_kernel(text.c_str(), &error);
  free(error);
  if (kernel) {
    free(sl_program_assemble(kernel->program, nullptr, kernel->notice));
    sl_kernel_free(kernel);
  }

  error = nullptr;
  sl_program_struct *program = sl_aa_parse_program(text.data(), text.size(), &error);
  free(error);
  if (program) {
    char *assembled = sl_program_assemble(program, nullptr, nullptr);
    if (assembled) {
      std::string again(assembled);
      sl_program_free(sl_aa_parse_program(again.data(), again.size(), nullptr));
      free(assembled);
    }
    sl_program_free(program);
  }
  return 0;
}
