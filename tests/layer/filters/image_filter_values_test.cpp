// Image filters of the image API in layers: their render values wrap real
// filters (a crop answers its extent), key paths into their inputs get
// descriptions in the layer model's words, markup hooks, and layers with
// filters committed to a local and to a remote context give the same render
// filters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/processing/jx_crop.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "helvin/LVRenderServer.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "layer/commit/context.h"
#include "layer/filters/image_filter_values.h"
#include "layer/filters/lv_filter.h"
#include "layer/model/render_value.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "render/context/context.h"
#include "render/layers/layer.h"
#include "render/objects/array.h"
#include "render/objects/filter.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/filters/filter_markup_fakes.h"
#include "tests/layer/layer_test_support.h"

// An image filter whose input keys raise, and that the registry does not
// name.
class RaisingFilter : public JXFilter {
  MR_DECLARE_CLASS(RaisingFilter, JXFilter)
 public:
  RaisingFilter() = default;
  Ref<JXImage> inputImage;
};

namespace {
// Has no return statement because raise leaves the function by throwing.
MRObject* raisingKeys(MRObject*, MRSelector) { MRException::raise("TestFilterError", "no keys today"); }
}  // namespace

MR_DEFINE_CLASS(RaisingFilter, JXFilter, [](MRClass* cls) {
  MRAddIvar<&RaisingFilter::inputImage>(cls, "inputImage", "@\"JXImage\"");
  cls->addMethod(MR_SELECTOR("inputKeys"), &raisingKeys);
})

namespace {

using commit_test::commitAll;
using commit_test::renderLayer;

std::string s(const MRString* str) { return str ? str->utf8() : "<nil>"; }

Ref<JXCrop> crop(double x, double y, double w, double h) {
  Ref<JXCrop> c = MRMake<JXCrop>();
  c->setDefaults();
  // The vector holds x, y, width and height in that order, so crop(10, 10, 50, 50) covers 10 to 60
  // on both axes.
  c->setValue_forKey(JXVector::vectorWithX(x, y, w, h).get(), Str("inputRectangle").get());
  return c;
}

Ref<LV::Render::Filter> wrap(MRObject* imageFilter) {
  Ref<LV::Render::Object> o = LV_copyRenderValue(imageFilter);
  // The type check has to come before the static_cast, which verifies nothing itself. A null value
  // and a render object of another type both come back as null, so callers assert on the result.
  if (!o || o->type() != LV::Render::kTypeFilter) return nullptr;
  return Ref<LV::Render::Filter>(static_cast<LV::Render::Filter*>(o.get()));
}

class ImageFilterValues : public LayerTest {};

TEST_F(ImageFilterValues, AWrappedCropAnswersItsExtentAndLeavesItsInputEmpty) {
  Ref<JXCrop> c = crop(10, 10, 50, 50);
  Ref<LV::Render::Filter> f = wrap(c.get());
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->is_image_filter());
  EXPECT_EQ(f->flags(), LV::Render::Filter::kFlagEnabled | LV::Render::Filter::kFlagInputImage);
  DXRect r = DXRectMake(0, 0, 100, 100);
  // The rectangle is both input and result, so it is set anew before each further call. Here 0 to
  // 100 cut by 10 to 60 leaves 10,10,50,50.
  f->apply_dod(nullptr, &r);
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectMake(10, 10, 50, 50)));
  // Working out the extent must not leave an image behind in the wrapped filter.
  EXPECT_FALSE(f->image_filter()->valueForKey(Str("inputImage").get()));
  // An infinite input gives the crop itself; a smaller one their overlap.
  r = DXRectInfinite;
  f->apply_dod(nullptr, &r);
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectMake(10, 10, 50, 50)));
  r = DXRectMake(30, 30, 100, 100);
  f->apply_dod(nullptr, &r);
  // The input spans 30 to 130 and the crop 10 to 60, so the overlap runs from 30 to 60, which is
  // 30 wide and 30 high.
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectMake(30, 30, 30, 30)));
  // The caller's filter was never touched.
  EXPECT_FALSE(c->valueForKey(Str("inputImage").get()));
  // Each render value is a new wrapper of a new copy.
  EXPECT_NE(wrap(c.get()).get(), f.get());
}

TEST_F(ImageFilterValues, AnImageFilterRaisingInItsInputKeysIsLoggedAndIgnored) {
  Ref<RaisingFilter> raising = MRMake<RaisingFilter>();
  // Capture starts after the filter is made and ends right after the wrap, so the log holds what
  // the wrap wrote.
  testing::internal::CaptureStderr();
  Ref<LV::Render::Filter> f = wrap(raising.get());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Lumavis: ignoring exception: no keys today"), std::string::npos) << log;
  ASSERT_TRUE(f);
  // The class does have an inputImage member, but its keys could not be read, so the input-image
  // flag stays off. The exception costs that flag and not the whole render value.
  EXPECT_EQ(f->flags(), LV::Render::Filter::kFlagEnabled);
}

TEST_F(ImageFilterValues, KeyPathAttributesInTheLayerModelsWords) {
  Ref<JXGaussianBlur> b = MRMake<JXGaussianBlur>();
  MRObject* filter = b.get();
  // Captures the filter pointer by reference, so assigning another filter further down redirects
  // later calls of the same lambda.
  auto attributes = [&](const char* path) {
    MRObject* d = MRSend<MRObject*>(filter, MR_SELECTOR("LV_attributesForKeyPath:"), static_cast<MRObject*>(Str(path).get()));
    // A null answer passes through the cast as null, so an empty Ref means that the path has no
    // description.
    return Ref<MRDictionary>(dynamic_cast<MRDictionary*>(d));
  };
  // Has to run before the first message is sent. The lambda above sends nothing until it is
  // called, so this is early enough.
  LVInstallImageFilterAdditions();
  EXPECT_FALSE(attributes("a.b"));
  // Without a dot the path is taken as one key, and a key that is neither a built-in property nor
  // an input gets no description.
  EXPECT_FALSE(attributes("inputNothing"));
  Ref<MRDictionary> enabled = attributes("enabled");
  ASSERT_TRUE(enabled);
  // The count pins the description to the type and subtype checked next, with no further entries.
  EXPECT_EQ(enabled->count(), 2u);
  EXPECT_EQ(s(static_cast<MRString*>(enabled->objectForKey(Str("type").get()))), "MRNumber");
  EXPECT_EQ(s(static_cast<MRString*>(enabled->objectForKey(Str("subtype").get()))), "bool");
  Ref<MRDictionary> name = attributes("name");
  ASSERT_TRUE(name);
  EXPECT_EQ(s(static_cast<MRString*>(name->objectForKey(Str("type").get()))), "MRString");
  Ref<MRDictionary> radius = attributes("inputRadius");
  ASSERT_TRUE(radius);
  EXPECT_EQ(s(static_cast<MRString*>(radius->objectForKey(Str("type").get()))), "MRNumber");
  EXPECT_EQ(s(static_cast<MRString*>(radius->objectForKey(Str("subtype").get()))), "distance");
  // An input's description carries more than the translated type and subtype. Only the presence of
  // the slider limit is checked, not its value.
  EXPECT_TRUE(radius->objectForKey(Str("sliderMax").get()));

  // A position input is a point; an input whose type has no translation
  // gets no subtype.
  Ref<JXCrop> c = crop(0, 0, 1, 1);
  // From here on the lambda asks the crop instead of the blur.
  filter = c.get();
  Ref<MRDictionary> rect = attributes("inputRectangle");
  ASSERT_TRUE(rect);
  EXPECT_EQ(s(static_cast<MRString*>(rect->objectForKey(Str("subtype").get()))), "rect");
  Ref<MRDictionary> image = attributes("inputImage");
  ASSERT_TRUE(image);
  EXPECT_EQ(s(static_cast<MRString*>(image->objectForKey(Str("type").get()))), "JXImage");
  EXPECT_FALSE(image->objectForKey(Str("subtype").get()));
}

TEST_F(ImageFilterValues, MarkupWritesTheFilterNameTheDisabledFlagAndInputsThatHaveValues) {
  LVInstallImageFilterAdditions();
  Ref<JXGaussianBlur> b = MRMake<JXGaussianBlur>();
  b->setDefaults();
  Ref<FilterMarkupWriter> w = MRMake<FilterMarkupWriter>();
  MRSend<void>(b.get(), MR_SELECTOR("encodeWithLVMLWriter:"), static_cast<MRObject*>(w.get()));
  // The maps are compared whole, so this also shows that an enabled filter without a name writes
  // neither an "enabled" nor a "name" attribute.
  EXPECT_EQ(w->attributes, (std::map<std::string, std::string>{{"filter", "JXGaussianBlur"}}));
  EXPECT_EQ(w->elements, "<inputRadius>10</>");  // inputImage has no value

  // Without a registry entry the class name stands for the filter.
  Ref<RaisingFilter> unnamed = MRMake<RaisingFilter>();
  // The input keys of this class raise, so the checks that follow look at attributes and not at
  // property elements.
  unnamed->setEnabled(false);
  unnamed->setName(Str("quiet").get());
  // A fresh writer, because the old one would still hold the blur's attributes and elements.
  w = MRMake<FilterMarkupWriter>();
  MRSend<void>(unnamed.get(), MR_SELECTOR("encodeWithLVMLWriter:"), static_cast<MRObject*>(w.get()));
  EXPECT_EQ(w->attributes["filter"], "RaisingFilter");
  EXPECT_EQ(w->attributes["enabled"], "0");
  EXPECT_EQ(w->attributes["name"], "quiet");

  // The three rows cover a missing name, a name that no filter answers to, and a name that works.
  // A row has either an error or a made filter, never both.
  struct Case {
    const char* attribute;  // null: none
    const char* error;      // null: a filter is made
  } const cases[] = {
      {nullptr, "Filter name not specified"},
      {"NoSuchFilterAnywhere", "Unable to create filter: NoSuchFilterAnywhere"},
      {"JXGaussianBlur", nullptr},
  };
  for (const Case& c : cases) {
    Ref<FilterMarkupParser> p = MRMake<FilterMarkupParser>();
    if (c.attribute) p->attributes["filter"] = c.attribute;
    // Sent to the class and not to an instance, since the filter does not exist yet. The class
    // reads the "filter" attribute and hands the new object back through setElementValue:.
    MRSend<void>(JXFilter::classRecord(), MR_SELECTOR("LVMLParserStartElement:"), static_cast<MRObject*>(p.get()));
    if (c.error) {
      // Comparing the whole vector also rules out a second error for the same element.
      EXPECT_EQ(p->errors, std::vector<std::string>{c.error}) << c.error;
      EXPECT_FALSE(p->value);
    } else {
      EXPECT_TRUE(p->errors.empty());
      auto* made = dynamic_cast<JXGaussianBlur*>(p->value.get());
      ASSERT_TRUE(made);
      EXPECT_TRUE(made->valueForKey(Str("inputRadius").get()));  // defaults were set
    }
  }
}

TEST_F(ImageFilterValues, AnImageWithoutAURLAsksTheWriterOnceMoreForNoResource) {
  LVInstallImageFilterAdditions();
  // 4 x 4 pixels of 4 bytes make 64 bytes. The image below is described to match: 8 bits a
  // component, 32 bits a pixel and 16 bytes a row.
  std::vector<uint8_t> pixels(4 * 4 * 4, 255);
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels.data(), pixels.size());
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  Ref<DXImage> picture = DXImageCreate(4, 4, 8, 32, 16, rgb.get(), kDXImageAlphaPremultipliedLast, provider.get(),
                                       nullptr, false, kDXRenderingIntentDefault);
  Ref<JXImage> withPicture = JXImage::imageWithDXImage(picture.get());
  // A plain colour has no picture behind it, which is what makes the writer's second request
  // pointless for this image.
  Ref<JXImage> without = JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0, 1).get());

  Ref<FilterMarkupWriter> w = MRMake<FilterMarkupWriter>();
  // No resource is registered, so the first request, made with a resource, gets null. The second,
  // made without one, gets this URL, and the log reads true, false.
  w->noResourceURL = "file:///picture.png";
  MRSend<void>(withPicture.get(), MR_SELECTOR("encodeWithLVMLWriter:"), static_cast<MRObject*>(w.get()));
  EXPECT_EQ(w->requests, (std::vector<bool>{true, false}));
  EXPECT_EQ(w->attributes["src"], "file:///picture.png");

  // An image with a URL of its own is asked once; one without a picture is
  // not asked again and writes nothing.
  w = MRMake<FilterMarkupWriter>();
  // The fake compares resources by pointer, so this must be the very object that is encoded.
  w->resource = withPicture.get();
  w->resourceURL = "file:///own.png";
  MRSend<void>(withPicture.get(), MR_SELECTOR("encodeWithLVMLWriter:"), static_cast<MRObject*>(w.get()));
  EXPECT_EQ(w->requests, std::vector<bool>{true});
  EXPECT_EQ(w->attributes["src"], "file:///own.png");
  w = MRMake<FilterMarkupWriter>();
  // A URL is on offer for a request without resource, so the empty attributes below show that the
  // request was not made, not that it went unanswered.
  w->noResourceURL = "file:///picture.png";
  MRSend<void>(without.get(), MR_SELECTOR("encodeWithLVMLWriter:"), static_cast<MRObject*>(w.get()));
  EXPECT_EQ(w->requests, std::vector<bool>{true});
  EXPECT_TRUE(w->attributes.empty());
  EXPECT_EQ(s(dynamic_cast<MRString*>(MRSend<MRObject*>(without.get(), MR_SELECTOR("LVMLType")))), "JXImage");
}

// ---- Commits ------------------------------------------------------------

LV::Context* localContext() {
  auto* c = new LV::Context;
  // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so cannot stand in a
  // function that returns one.
  EXPECT_TRUE(c->connect_local());
  return c;
}

LV::Context* remoteContext() {
  // The port is read from the running server, so the fixture has to start it before this is
  // called.
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{Str("port_number").get(), MRNumber::numberWithUnsignedInt(LVRenderServerGetPort()).get()}});
  auto* c = new LV::Context(options.get());
  EXPECT_TRUE(c->connect_remote());
  return c;
}

Ref<LV::Render::Context> renderContextOf(LV::Context* c) {
  // A context that holds a render context itself gives it directly. Otherwise the client id finds
  // the one made on the server's side, which lives in this same process.
  if (Ref<LV::Render::Context> own = c->retain_render_ctx()) return own;
  return LV::Render::Context::context_by_id(c->client_id());
}

// A render filter as text: kind, type or class, name, flags, inputs and
// the extent it gives a 100 x 100 input.
std::string describe(const LV::Render::Filter* f) {
  // A missing filter becomes a word, so the text of a layer without a compositing filter can still
  // be compared.
  if (!f) return "none";
  std::string t;
  if (f->is_image_filter()) {
    t = std::string("image ") + MRStringFromClass(f->image_filter()->isa());
  } else {
    const char* type = LVAtomGetCString(f->filter_type());
    t = std::string("builtin ") + (type ? type : "?");
    for (uint32_t i = 0; i < f->input_count(); ++i) {
      const char* key = LVAtomGetCString(f->input_key(i));
      // The default of -1 makes an input that cannot be read as a float visible in the text.
      // std::to_string prints six decimals, so a radius of 4 reads "4.000000".
      t += std::string(" ") + (key ? key : "?") + "=" + std::to_string(f->get_float_input(f->input_key(i), -1));
    }
  }
  if (BQStringRef name = f->name()) t += " name " + static_cast<const MRString*>(name)->utf8();
  t += " flags " + std::to_string(f->flags());
  DXRect r = DXRectMake(0, 0, 100, 100);
  f->apply_dod(nullptr, &r);
  // The conversion to int cuts toward zero, for origin and size separately. An outset of 5.6 on
  // each side gives an origin of -5.6 and a width of 111.2, printed as -5 and 111, which is why
  // the expected figures need not look symmetric.
  t += " dod " + std::to_string(int(r.origin.x)) + "," + std::to_string(int(r.origin.y)) + "," +
       std::to_string(int(r.size.width)) + "," + std::to_string(int(r.size.height));
  return t;
}

std::string describeFilters(LV::Render::Context* render, const LVLayer* layer) {
  // Held until the text is complete, because the layer, its filter array and the filters are read
  // through plain pointers into the render tree.
  std::lock_guard<LV::Render::Context> lock(*render);
  LV::Render::Layer* l = renderLayer(render, layer);
  // Gives text that cannot match the expected one, so a layer that never arrived fails the
  // comparison instead of crashing the test.
  if (!l) return "no layer";
  std::string t;
  const LV::Render::Array* filters = l->filters();
  // A null array is a layer without filters and skips the loop.
  for (uint32_t i = 0; filters && i < filters->count(); ++i)
    t += describe(LV::Render::TypedArray<LV::Render::Filter>::at(filters, i)) + "; ";
  t += "compositing " + describe(l->compositing_filter());
  return t;
}

class ImageFilterCommits : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no context tries to connect to
    // a server that did not start.
    ASSERT_TRUE(LVRenderServerStart());
  }
};

TEST_F(ImageFilterCommits, LocalAndRemoteContextsGetTheSameRenderFilters) {
  // Builds one layer tree with the same filters for whichever context it is given, so a difference
  // in the described result can only come from the way the commit travelled.
  struct Shown {
    LV::Context* context;
    Ref<LVLayer> root = LVLayer::layer();
    Ref<LVLayer> layer = LVLayer::layer();
    Ref<LVFilter> blur = LVFilter::filterWithType(Str("gaussianBlur").get());
    explicit Shown(LV::Context* c) : context(c) {
      // Opened before the first change, so that the tree, the filters and the context's root layer
      // go out in one commit.
      LVTransaction::begin();
      root->addSublayer(layer.get());
      // The name replaces the type as the filter's name, and the key path used later finds the
      // filter in the array by it.
      blur->setName(Str("soft").get());
      blur->setValue_forKey(MRNumber::numberWithDouble(4).get(), Str("inputRadius").get());
      Ref<JXCrop> cropper = crop(10, 10, 50, 50);
      layer->setFilters(MRArray::arrayWithObjects({blur.get(), cropper.get()}).get());
      layer->setCompositingFilter(LVFilter::filterWithType(Str("multiply").get()).get());
      context->set_layer(root.get());
      commitAll();
    }
    ~Shown() {
      // Invalidated while the reference is still held. The unref then gives back the one that came
      // from new in the helper functions.
      context->invalidate();
      context->unref();
    }
  };
  Shown local(localContext());
  Shown remote(remoteContext());
  // Comes between the commits and the reads, as the remote commit has to reach the server before
  // its render tree can be compared.
  LV::Context::synchronize();
  Ref<LV::Render::Context> localRender = renderContextOf(local.context);
  Ref<LV::Render::Context> remoteRender = renderContextOf(remote.context);
  ASSERT_TRUE(localRender);
  ASSERT_TRUE(remoteRender);
  // Flags 5 of the crop are enabled (1) plus input image (4), while the built-in filters have only
  // the 1. "multiply" appears twice because a filter's name starts out as its type.
  const std::string expected =
      "builtin gaussianBlur inputRadius=4.000000 name soft flags 1 dod -11,-11,122,122; "
      "image JXCrop flags 5 dod 10,10,50,50; "
      "compositing builtin multiply name multiply flags 1 dod 0,0,100,100";
  EXPECT_EQ(describeFilters(localRender.get(), local.layer.get()), expected);
  EXPECT_EQ(describeFilters(remoteRender.get(), remote.layer.get()), expected);

  // A changed input travels; the filter copied by the key-path setter
  // leaves the caller's object as it was.
  for (auto* shown : {&local, &remote}) {
    LVTransaction::begin();
    // The path goes from the layer's filters to the one named "soft" and on to its input, without
    // setting a new array.
    shown->layer->setValue_forKeyPath(MRNumber::numberWithDouble(2).get(), Str("filters.soft.inputRadius").get());
    commitAll();
  }
  LV::Context::synchronize();
  // Only the blur's radius and extent differ from the first text. The crop and the compositing
  // filter must come through the second commit unchanged.
  const std::string changed =
      "builtin gaussianBlur inputRadius=2.000000 name soft flags 1 dod -5,-5,111,111; "
      "image JXCrop flags 5 dod 10,10,50,50; "
      "compositing builtin multiply name multiply flags 1 dod 0,0,100,100";
  EXPECT_EQ(describeFilters(localRender.get(), local.layer.get()), changed);
  EXPECT_EQ(describeFilters(remoteRender.get(), remote.layer.get()), changed);
  // Still 4 although the layer now shows 2, since the caller kept the original object and the
  // setter changed a copy.
  EXPECT_EQ(static_cast<MRNumber*>(local.blur->valueForKey(Str("inputRadius").get()).get())->doubleValue(), 4);
}

}  // namespace
