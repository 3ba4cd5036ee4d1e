// Drawing a layer tree into a 2D-graphics context on the calling thread:
// background, contents, the layer's own drawing, sublayers and border,
// with opacity groups, shadows, corner rounding and clipping. Only affine
// geometry is honoured: each sublayer is placed by its 2D frame transform.

#include <algorithm>
#include <vector>

#include "layer/display/layer_display.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_geometry.h"
#include "layer/tree/layer_state.h"
#include "layer/tree/layout_requests.h"
#include "layer/model/render_value.h"
#include "layer/transaction/transaction.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/runtime/message.h"
#include "render/images/image.h"
#include "render/layers/layer.h"
#include "server/backing_store/backing_store.h"
#include "toolkit/round_rect_path.h"

namespace {

MRObject* asObject(LVLayer* layer) { return static_cast<MRObject*>(layer); }

// The object as a colour with alpha above 0, else null.
DXColor* visibleColor(MRObject* object) {
  auto* color = dynamic_cast<DXColor*>(object);
  return color && color->alpha() > 0 ? color : nullptr;
}

void fillRoundRect(DXContextRef c, DXColor* color, DXRect rect, double radius) {
  DXContextSetFillColorWithColor(c, color);
  DXContextBeginPath(c);
  LV_DXContextAddRoundRect(c, radius, rect);
  DXContextFillPath(c);
}

// The image into D, clipped to one cell of the nine-part grid.
struct Grid {
  double source[4];
  double dest[4];
};

void drawNinePart(DXContextRef c, DXImage* image, DXRect d, double sw, double sh, DXRect n,
                  const DXAffineTransform& m) {
  // A centre of no size is one pixel wide, around the given position.
  if (n.size.width == 0) {
    n.size.width = 1 / sw;
    n.origin.x -= n.size.width / 2;
  }
  if (n.size.height == 0) {
    n.size.height = 1 / sh;
    n.origin.y -= n.size.height / 2;
  }
  auto axis = [](double size, double start, double length, double scale) {
    Grid g{};
    g.source[0] = 0;
    g.source[1] = start * size;
    g.source[2] = (start + length) * size;
    g.source[3] = size;
    double c1 = std::clamp(g.source[1] / scale, 0.0, size);
    double c2 = std::clamp(size + (g.source[2] - size) / scale, 0.0, size);
    if (c2 < c1) c1 = c2 = (c1 + c2) / 2;
    g.dest[0] = 0;
    g.dest[1] = c1;
    g.dest[2] = c2;
    g.dest[3] = size;
    return g;
  };
  const Grid cols = axis(sw, n.origin.x, n.size.width, m.a);
  const Grid rows = axis(sh, n.origin.y, n.size.height, m.d);
  DXContextSetShouldAntialias(c, false);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const double dx = cols.dest[col], dw = cols.dest[col + 1] - dx;
      const double dy = rows.dest[row], dh = rows.dest[row + 1] - dy;
      const double sx = cols.source[col], sww = cols.source[col + 1] - sx;
      const double sy = rows.source[row], shh = rows.source[row + 1] - sy;
      if (!(dw > 0) || !(dh > 0) || !(sww > 0) || !(shh > 0)) continue;
      DXContextSaveGState(c);
      DXContextClipToRect(c, DXRectMake(dx, dy, dw, dh));
      DXContextTranslateCTM(c, dx, dy);
      DXContextScaleCTM(c, dw / sww, dh / shh);
      DXContextTranslateCTM(c, -sx, -sy);
      DXContextDrawImage(c, d, image);
      DXContextRestoreGState(c);
    }
  }
}

// An image as the layer's contents: placed by the gravity and the contents
// transform, cut to the contents rectangle, flipped when the contents are.
void drawContentsImage(LVLayer* layer, DXContextRef c, DXImage* image) {
  const double w = double(image->width()), h = double(image->height());
  const _LVLayerState* s = LVLayerGetState(layer);
  const bool flipped = layer->contentsAreFlipped();
  DXContextSaveGState(c);
  double sw = w, sh = h;
  DXRect d = DXRectMake(0, 0, w, h);
  if (lv_state::get(s, lv_state::kNotDefaultContentsRect)) {
    const DXRect k = layer->contentsRect();
    const double y0 = flipped ? 1 - k.origin.y - k.size.height : k.origin.y;
    sw = w * k.size.width;
    sh = h * k.size.height;
    d = DXRectMake(-k.origin.x * w, -y0 * h, w, h);
  }
  DXAffineTransform m;
  LV::Render::Layer::compute_contents_transform(lv_state::gravity(s), layer->bounds(), DXSize{sw, sh}, &m);
  m = DXAffineTransformConcat(m, layer->contentsTransform());
  DXContextConcatCTM(c, m);
  if (flipped) DXContextConcatCTM(c, DXAffineTransformMake(1, 0, 0, -1, 0, sh));
  DXContextClipToRect(c, DXRectMake(0, 0, sw, sh));
  if (lv_state::get(s, lv_state::kNotDefaultContentsCenter) && (m.a != 1 || m.d != 1)) {
    drawNinePart(c, image, d, sw, sh, layer->contentsCenter(), m);
  } else {
    DXContextDrawImage(c, d, image);
  }
  DXContextRestoreGState(c);
}

// What the contents give to draw; true when an image was drawn.
bool drawContents(LVLayer* layer, DXContextRef c) {
  Ref<MRObject> contents(layer->contents());
  if (!contents) return false;
  if (auto* image = dynamic_cast<DXImage*>(contents.get())) {
    drawContentsImage(layer, c, image);
    return true;
  }
  if (LVBackingStoreIsBackingStore(contents.get())) {
    auto* store = static_cast<LVBackingStore*>(contents.get());
    const bool wasVolatile = LVBackingStoreIsVolatile(store);
    // Purged while volatile: redrawn at once.
    if (wasVolatile && !LVBackingStoreSetVolatile(store, false)) MRSend<void>(asObject(layer), MR_SELECTOR("_display"));
    Ref<DXImage> image(LVBackingStoreGetDXImage(store));
    if (image) drawContentsImage(layer, c, image.get());
    if (wasVolatile) LVBackingStoreSetVolatile(store, true);
    return image != nullptr;
  }
  Ref<LV::Render::Object> value = LV_copyRenderValue(contents.get());
  if (!value || value->type() != LV::Render::kTypeImage) return false;
  Ref<DXImage> image = static_cast<LV::Render::Image*>(value.get())->copy_dximage();
  if (!image) return false;
  drawContentsImage(layer, c, image.get());
  return true;
}

// The sublayers as they are now, each retained: layout or a delegate may
// change the tree while it is drawn.
std::vector<Ref<LVLayer>> sublayerSnapshot(LVLayer* layer) {
  std::vector<Ref<LVLayer>> result;
  LV::Transaction* t = LV::Transaction::ensure();
  LV::TransactionLock lock(t);
  if (LVLayerArray* sublayers = layer->sublayers()) {
    result.reserve(sublayers->count());
    for (size_t i = 0; i < sublayers->count(); ++i) result.emplace_back(sublayers->layerAtIndex(i));
  }
  return result;
}

}  // namespace

void LVLayer::renderInContext(DXContextRef c) {
  if (!c || isHidden()) return;
  if (LVLayerIsModel(this)) {
    LVLayerLayoutIfNeededFromLayer(this);
    displayIfNeeded();
  }
  // The model values (or those of the layer it is sent to) are drawn; the
  // presentation values of running animations are not read here.
  const DXRect b = bounds();
  const double opacity = this->opacity();
  const double shadowOpacity = this->shadowOpacity();
  const double r = cornerRadius();
  const double w = borderWidth();
  const bool group = opacity != 1 || shadowOpacity > 0;

  DXContextSaveGState(c);
  if (masksToBounds()) {
    if (r > 0) {
      DXContextBeginPath(c);
      LV_DXContextAddRoundRect(c, r, b);
      DXContextClip(c);
    } else {
      DXContextClipToRect(c, b);
    }
  }
  DXContextSetAlpha(c, opacity);
  if (shadowOpacity > 0) {
    if (DXColor* shadow = visibleColor(shadowColor())) {
      const float blur = float(2 * shadowRadius());
      if (shadowOpacity != 1) {
        std::vector<double> components(shadow->components(), shadow->components() + shadow->componentCount());
        components.back() *= shadowOpacity;
        Ref<DXColor> faded = DXColorCreate(shadow->colorSpace(), components.data());
        DXContextSetShadowWithColor(c, shadowOffset(), blur, faded.get());
      } else {
        DXContextSetShadowWithColor(c, shadowOffset(), blur, shadow);
      }
    }
  }
  if (group) DXContextBeginTransparencyLayer(c, nullptr);

  // Pattern colours are not offered by the drawing layer, so only plain
  // colours fill the background.
  if (DXColor* background = visibleColor(backgroundColor())) fillRoundRect(c, background, b, r);

  if (!drawContents(this, c)) {
    DXContextSaveGState(c);
    LVLayerPrepareContextForDrawing(this, c, false);
    Ref<LVLayer> drawn = LVLayerGetLayerBeingDrawn(this);
    LVLayerSendDrawInContext(drawn.get(), c);
    DXContextRestoreGState(c);
  }

  for (const Ref<LVLayer>& sublayer : sublayerSnapshot(this)) {
    const DXAffineTransform frame = LVLayerFrameAffineTransform(sublayer.get());
    // A sublayer flattened to a line or a point covers no pixels.
    if (!(frame.a * frame.d - frame.b * frame.c != 0)) continue;
    DXContextSaveGState(c);
    DXContextConcatCTM(c, frame);
    MRSend<void>(asObject(sublayer.get()), MR_SELECTOR("renderInContext:"), c);
    DXContextRestoreGState(c);
  }

  if (w > 0) {
    if (DXColor* border = visibleColor(borderColor())) {
      DXContextSetStrokeColorWithColor(c, border);
      DXContextSetLineWidth(c, w);
      const DXRect inset = DXRectInset(b, w / 2, w / 2);
      if (!DXRectIsNull(inset)) {
        DXContextBeginPath(c);
        LV_DXContextAddRoundRect(c, r - w / 2, inset);
        DXContextStrokePath(c);
      }
    }
  }
  if (group) DXContextEndTransparencyLayer(c);
  DXContextRestoreGState(c);
}
