#ifndef HELVIN_IMAGE_GPU_GL_ACCEL_VTABLE_H
#define HELVIN_IMAGE_GPU_GL_ACCEL_VTABLE_H

// The accelerator function table: the operations through which the GL back
// end makes GL contexts, pbuffers and screens, so that one back end drives
// the hardware interface (DXL) and the software one (DXLS). Pixel formats are
// the table's own kind (DXL pixel formats or DXLS screen lists), passed on
// as they are.

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "platform/dizuzi/gl/dxl.h"

struct fe_accel_vtable {
  uint8_t hardware;  // 1 for the hardware table, 0 for the software one
  DXLContextObj (*create_context)(void *pixel_format, uint32_t format, DXLContextObj share,
                                  void **out_pixel_format);
  void (*destroy_context)(DXLContextObj context, void *pixel_format);
  void *(*create_pbuffer)(uint32_t format, int target, double width, double height);
  bool (*set_pbuffer)(void *pixel_format, DXLContextObj context, void *pbuffer, uint32_t format,
                      int32_t screen, uint32_t display_mask);
  bool (*texture_pbuffer)(DXLContextObj context, void *pbuffer);
  void (*destroy_pbuffer)(void *pbuffer);
  void (*set_integer)(DXLContextObj context, int32_t parameter, const int32_t *values);
  uint32_t (*total_vram)(uint32_t display_mask);
  int32_t (*context_screen)(DXLContextObj context);
  bool (*screen_info)(void *pixel_format, int32_t screen, uint32_t *display_mask, uint32_t *renderer_id);
  void (*context_set_virtual_screen)(DXLContextObj context, int32_t screen);
  void (*release_context)(DXLContextObj context);
  void (*retain_context)(DXLContextObj context);
  void (*context_reset_virtual_screen)(DXLContextObj context, DXLContextObj share);
};

HELVIN_EXPORT const fe_accel_vtable *fe_accel_dxl_vtable();
const fe_accel_vtable *fe_accel_dxls_vtable();

// The entries of the two tables, for tests and for the back end's own use.
DXLContextObj fe_dxl_create_context(void *pixel_format, uint32_t format, DXLContextObj share,
                                    void **out_pixel_format);
void fe_dxl_context_reset_virtual_screen(DXLContextObj context, DXLContextObj share);
DXLContextObj fe_dxls_create_context(void *pixel_format, uint32_t format, DXLContextObj share,
                                     void **out_pixel_format);
bool fe_dxls_set_pbuffer(void *pixel_format, DXLContextObj context, void *pbuffer, uint32_t format,
                         int32_t screen, uint32_t display_mask);

// The OpenGL display mask of the main display.
uint32_t fe_main_display_mask();

#endif
