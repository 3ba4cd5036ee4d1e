#ifndef HELVIN_TESTS_IMAGE_GPU_GL_GL_FIXTURE_H
#define HELVIN_TESTS_IMAGE_GPU_GL_GL_FIXTURE_H

// A GL back-end context over the test's client GL context, released before
// the GL context it draws with.

#include "image/gpu/gl/gl_context.h"
#include "tests/image/gpu/gl/gl_backend_support.h"

namespace fe_gl_test {

class GLEngineTest : public GLBackendTest {
 protected:
  void TearDown() override {
    fe_release(engine_);
    engine_ = nullptr;
    GLBackendTest::TearDown();
  }
  // The engine context, made once per test after the test seam is set.
  fe_context_gl_struct *make() {
    if (engine_ == nullptr) engine_ = fe_context_gl_new(context, format, fe_accel_dxl_vtable(), nullptr);
    return static_cast<fe_context_gl_struct *>(engine_);
  }
  fe_accel_struct *accel() const { return static_cast<fe_accel_struct *>(engine_->accelerator); }

  fe_context_struct *engine_ = nullptr;
};

}  // namespace fe_gl_test

#endif
