// Text layers and OpenGL layers, one thread:
// - a 300-word paragraph at 14 px wrapped at 400 px, laid out and drawn
//   into an ARGB bitmap by a text layer (typesetter built each time, and
//   redisplay with the cached typesetter), against Pango through
//   pangocairo with the same font file and the same glyph options: laying
//   out and drawing against Pango doing both, redisplay against Pango
//   drawing a layout it has already laid out. Both draw the same 30 lines
//   and clear the whole bitmap before each drawing. The interleaved case
//   runs one redisplay of each per iteration, so that the load of the
//   machine weighs on both alike, and reports the ratio of their medians;
// - warm frames of an OpenGL layer clearing its buffer, paced by the
//   virtual display, with the buffers the pool had to make per frame.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "helvin/LVMediaTime.h"
#include "layer/display/layer_display.h"
#include "layer/hosts/buffer_pool.h"
#include "layer/kinds/opengl_layer.h"
#include "layer/kinds/text_layer.h"
#include "layer/layout/packed_layout.h"
#include "layer/transaction/transaction_class.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "platform/zandor/virtual_display.h"
#include "render/coding/shmem.h"
#include "render/images/image_queue_block.h"
#include "tests/layer/kinds/layer_frames.h"

namespace {

// The layer's bounds, Pango's wrap width and both pixel buffers take their size from these two, so
// both sides break lines at the same width and clear the same 400 * 700 * 4 = 1,120,000 bytes.
constexpr int kWidth = 400, kHeight = 700;
constexpr double kSize = 14;

// 300 words; the second form differs in its last word, so that setting it
// is a change.
std::string paragraph(bool second) {
  static const char *const words[] = {"layers", "draw",  "their", "text",   "in",    "lines",  "that",  "break",
                                      "between", "words", "and",  "fill",   "the",   "width",  "they",  "are",
                                      "given",  "while", "every", "glyph", "keeps", "its",   "place", "exactly"};
  std::string text;
  for (int i = 0; i < 299; ++i) {
    // Stepping by 7, which shares no factor with 24, reaches all the words, and i / 5 shifts the
    // sequence by one every five words, so it repeats after 120 words rather than 24. For example
    // i = 1 gives 7, "break", and i = 5 gives 35 + 1 = 36, 36 % 24 = 12, "the".
    text += words[(i * 7 + i / 5) % 24];
    text += ' ';
  }
  text += second ? "end." : "done.";
  return text;
}

// The members are initialised in declaration order: the context is built on the buffer and the
// colour space above it, and the destructor releases it while both still exist. The buffer must
// not be resized, nor the struct copied, since the context keeps being used with this one address.
struct Bitmap {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef context = DXBitmapContextCreate(pixels.data(), kWidth, kHeight, 8, kWidth * 4, rgb.get(),
                                               kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  ~Bitmap() { DXContextRelease(context); }
};

// Seconds per iteration left by the two Pango cases. They stay 0 if those cases have not run, for
// instance when filtered out, and the layer cases then report no ratio.
double g_pango_full = 0, g_pango_redraw = 0;

void clear(std::vector<uint32_t> &pixels) { std::memset(pixels.data(), 0, pixels.size() * 4); }

Ref<LVTextLayer> paragraphLayer() {
  Ref<LVTextLayer> t = LVTextLayer::layer();
  t->setBounds({{0, 0}, {double(kWidth), double(kHeight)}});
  t->setFont(MRString::stringWithUTF8String("DejaVu Sans").get());
  t->setFontSize(kSize);
  t->setWrapped(true);
  Ref<DXColor> black = DXColorCreateGenericRGB(0, 0, 0, 1);
  t->setForegroundColor(black.get());
  return t;
}

// The saved state is restored after each drawing, so what the preparation changes in the context
// does not pile up over the iterations. The drawing goes through the runtime by selector, and the
// flush belongs to the measured work, as it does in PangoTarget::show().
void draw(LVTextLayer *t, Bitmap &b) {
  DXContextSaveGState(b.context);
  LVLayerPrepareContextForDrawing(t, b.context, false);
  MRSend<void>(static_cast<MRObject *>(t), MR_SELECTOR("drawInContext:"), b.context);
  DXContextRestoreGState(b.context);
  DXContextFlush(b.context);
}

void BM_TextLayerLayOutAndDraw(benchmark::State &state) {
  MRAutoreleasePool pool;
  Bitmap b;
  Ref<LVTextLayer> t = paragraphLayer();
  // Both strings are made before the clock starts, so building them is not part of the result.
  Ref<MRString> texts[2] = {MRString::stringWithUTF8String(paragraph(false).c_str()),
                            MRString::stringWithUTF8String(paragraph(true).c_str())};
  int which = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    clear(b.pixels);
    // A new string drops the typesetter: shaping, breaks, layout, drawing.
    t->setString(texts[which ^= 1].get());
    draw(t.get(), b);
    benchmark::DoNotOptimize(b.pixels.data());
  }
  // The time is taken before the transaction is committed, which keeps the commit out of it.
  const double ours = bench::per_iteration(state, start);
  LVTransaction::commit();
  // Pango's time over the layer's: 300 us against 200 us gives 1.5, so above 1 the layer is
  // faster.
  if (g_pango_full > 0) state.counters["vs_pango"] = g_pango_full / ours;
}

void BM_TextLayerRedisplay(benchmark::State &state) {
  MRAutoreleasePool pool;
  Bitmap b;
  Ref<LVTextLayer> t = paragraphLayer();
  t->setString(MRString::stringWithUTF8String(paragraph(false).c_str()).get());
  // This untimed drawing builds the typesetter, leaving the loop to measure drawing with the
  // cached one.
  draw(t.get(), b);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    clear(b.pixels);
    draw(t.get(), b);
    benchmark::DoNotOptimize(b.pixels.data());
  }
  const double ours = bench::per_iteration(state, start);
  LVTransaction::commit();
  if (g_pango_redraw > 0) state.counters["vs_pango"] = g_pango_redraw / ours;
}

// Each member is built from the one before it: pixels, surface, cairo context, layout. The
// destructor lets go of them in reverse, and the pixels outlive the surface that points into them.
struct PangoTarget {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);
  cairo_surface_t *surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
  cairo_t *cr = cairo_create(surface);
  PangoLayout *layout = pango_cairo_create_layout(cr);
  PangoTarget() {
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    // The layout does not notice changes made directly to its context, so it has to be told before
    // the new font options count.
    pango_layout_context_changed(layout);
    PangoFontDescription *font = pango_font_description_from_string("DejaVu Sans");
    // An absolute size is in device units, so 14 * 1024 means 14 px. The plain size setter takes
    // points, which the resolution would scale to another pixel size.
    pango_font_description_set_absolute_size(font, kSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, kWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    cairo_set_source_rgb(cr, 0, 0, 0);
  }
  ~PangoTarget() {
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // Pango computes the lines lazily, when they are first needed after a change. The same call
  // therefore covers layout and drawing after a new text, and drawing alone when nothing has
  // changed.
  void show() {
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
  }
};

void BM_PangoLayOutAndDraw(benchmark::State &state) {
  PangoTarget p;
  const std::string texts[2] = {paragraph(false), paragraph(true)};
  int which = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    clear(p.pixels);
    // Setting the text discards the computed lines; the layout work itself then happens inside
    // show(). The -1 says the string is NUL-terminated.
    pango_layout_set_text(p.layout, texts[which ^= 1].c_str(), -1);
    p.show();
    benchmark::DoNotOptimize(p.pixels.data());
  }
  g_pango_full = bench::per_iteration(state, start);
}

void BM_PangoRedraw(benchmark::State &state) {
  PangoTarget p;
  pango_layout_set_text(p.layout, paragraph(false).c_str(), -1);
  p.show();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    clear(p.pixels);
    p.show();
    benchmark::DoNotOptimize(p.pixels.data());
  }
  g_pango_redraw = bench::per_iteration(state, start);
}

// Reorders the caller's vector. With an even count it returns the upper of the two middle values:
// {4, 1, 3, 2} gives v[2] = 3.
double median(std::vector<double> &v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_RedisplayInterleavedWithPango(benchmark::State &state) {
  MRAutoreleasePool pool;
  Bitmap b;
  Ref<LVTextLayer> t = paragraphLayer();
  t->setString(MRString::stringWithUTF8String(paragraph(false).c_str()).get());
  // Both sides draw once before the loop, so neither first sample includes laying out the text.
  draw(t.get(), b);
  PangoTarget p;
  pango_layout_set_text(p.layout, paragraph(false).c_str(), -1);
  p.show();
  std::vector<double> ours, pango;
  for (auto _ : state) {
    auto at = std::chrono::steady_clock::now();
    clear(p.pixels);
    p.show();
    benchmark::DoNotOptimize(p.pixels.data());
    // The elapsed time is read before push_back runs and the clock restarts afterwards, so growth
    // of the vectors falls into neither side's samples.
    pango.push_back(bench::seconds_since(at));
    at = std::chrono::steady_clock::now();
    clear(b.pixels);
    draw(t.get(), b);
    benchmark::DoNotOptimize(b.pixels.data());
    ours.push_back(bench::seconds_since(at));
  }
  LVTransaction::commit();
  const double o = median(ours), q = median(pango);
  state.counters["ours_us"] = o * 1e6;
  state.counters["pango_us"] = q * 1e6;
  // This ratio uses only the samples taken here, not the globals, so the case also works when run
  // alone.
  if (o > 0) state.counters["vs_pango"] = q / o;
}

// Pango first: the text layer's cases report their speed against it.
BENCHMARK(BM_PangoLayOutAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PangoRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextLayerLayOutAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextLayerRedisplay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedisplayInterleavedWithPango)->Unit(benchmark::kMicrosecond);

// --- OpenGL layers --------------------------------------------------------------

class BenchClearLayer : public LVOpenGLLayer {
  MR_DECLARE_CLASS(BenchClearLayer, LVOpenGLLayer)

 public:
  BenchClearLayer() : LVOpenGLLayer(BenchClearLayer::classRecord()) {}
};

// The receiver and selector come first, then one parameter for each of the four parts of the
// selector it is registered under. The method is called through that selector, so the parameter
// list must stay in step with it. GL is reached through the context's own dispatch table.
void clearBuffer(MRObject *, MRSelector, DXLContextObj context, DXLPixelFormatObj, double, const ZVTimeStamp *) {
  const DXLDispatch *gl = DXLGetDispatch(context);
  gl->ClearColor(0.2f, 0.4f, 0.8f, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

MR_DEFINE_CLASS(BenchClearLayer, LVOpenGLLayer, [](MRClass *cls) {
  cls->addMethod(MR_SELECTOR("drawInDXLContext:pixelFormat:forLayerTime:displayTime:"), &clearBuffer);
})

namespace {

using layer_frames::render_queue_frame;

void BM_OpenGLLayerWarmFrame(benchmark::State &state) {
  MRAutoreleasePool pool;
  Ref<BenchClearLayer> layer = MRMake<BenchClearLayer>();
  layer->setBounds({{0, 0}, {512, 512}});
  layer->setAsynchronous(true);
  layer->layerDidBecomeVisible(true);
  layer->displayFrame();
  LZAreraQueueRef q = layer->imageQueue();
  // Checked only after displayFrame(), and before the pool is dereferenced below; without a queue
  // or a pool the case is skipped rather than measured.
  if (!q || !layer->bufferPool()) {
    state.SkipWithError("no OpenGL");
    return;
  }
  // Frame numbers start ten refreshes past the current one and rise by one per frame, through
  // warm-up and measurement alike, so none is used twice.
  uint64_t n = ZVVirtualDisplayRefreshAtOrAfter(LVCurrentHostTime()) + 10;
  for (int k = 0; k < 30; ++k) {
    render_queue_frame(q, n++);
    LVOpenGLLayerTimerTick(layer.get());
  }
  // Buffers made during the 30 warm-up frames are subtracted later. If the count is 3 here and
  // still 3 after the loop, the counter reads 0 misses per frame.
  const uint64_t made = layer->bufferPool()->buffers_made();
  uint64_t frames = 0;
  for (auto _ : state) {
    render_queue_frame(q, n++);
    LVOpenGLLayerTimerTick(layer.get());
    ++frames;
  }
  state.counters["pool_misses_per_frame"] = double(layer->bufferPool()->buffers_made() - made) / double(frames);
  layer->layerDidBecomeVisible(false);
  LVTransaction::commit();
}

BENCHMARK(BM_OpenGLLayerWarmFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
