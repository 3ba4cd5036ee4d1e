// Reading a markup document of 10,000 layers (100 groups of 99 layers
// under a root) into layer C API objects through LVBQLVMLParserParseData,
// on one thread (the time shown), against libxml2 reading the same bytes
// into its own tree with xmlReadMemory (the counter "libxml2_ms");
// "ours_over_libxml2" is our time over libxml2's (below 1: we are faster).
// Each side's time includes freeing what it made (gatherFrees).
//
// The same tree as layer-model objects (10,000 LVLayers) written by
// LVMLWriter against libxml2's xmlDocDumpMemory of a document of the same
// elements, read back by LVMLParser against xmlReadMemory of those bytes,
// archived by the keyed archiver against libplist's plist_to_bin of the
// archive's own dictionary tree, and unarchived against plist_from_bin
// (counters "peer_ms" and "ours_over_peer"; "bytes" and "peer_bytes" are
// the sizes each side wrote).

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <plist/plist.h>

#include <functional>

#include "helvin/LVBQ.h"
#include "helvin/LVBQLVMLParser.h"
#include "layer/tree/layer.h"
#include "markup/layer_tree_archive.h"
#include "markup/lvml_parser.h"
#include "markup/writer.h"
#include "platform/dizuzi/color.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

std::string tenThousandLayers() {
  std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lvml xmlns=\"http://www.tessary.org/Lumavis/1.0\">\n";
  d += "<LVLayer bounds=\"0 0 1000 1000\"><sublayers>\n";
  for (int g = 0; g < 100; ++g) {
    d += " <LVLayer bounds=\"0 0 100 100\" position=\"" + std::to_string(g * 10) + " 50\"><sublayers>\n";
    for (int i = 0; i < 99; ++i) {
      d += "  <LVLayer bounds=\"0 0 10 10\" position=\"" + std::to_string(i) + " " + std::to_string(g) +
           "\" opacity=\"50%\" cornerRadius=\"2\"><backgroundColor>#" + (i % 2 ? "f00" : "0f0") +
           "</backgroundColor></LVLayer>\n";
    }
    d += " </sublayers></LVLayer>\n";
  }
  return d + "</sublayers></LVLayer>\n</lvml>\n";
}

// glibc keeps small freed blocks in fast lists and gathers them (merging
// each with its free neighbours) at the next large allocation, whoever
// makes it: with the two readers taking turns, each would pay for what the
// other freed. Each side's time therefore ends by having its own frees
// gathered, with a large block taken and given back.
void gatherFrees() {
  void* block = std::malloc(4096);
  benchmark::DoNotOptimize(block);
  std::free(block);
}

double libxml2Seconds(const std::string& bytes) {
  auto start = std::chrono::steady_clock::now();
  xmlDocPtr doc = xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
  benchmark::DoNotOptimize(doc);
  xmlFreeDoc(doc);
  gatherFrees();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MarkupTenThousandLayers(benchmark::State& state) {
  const std::string bytes = tenThousandLayers();
  BQDataRef data = BQDataCreate(reinterpret_cast<const uint8_t*>(bytes.data()), BQIndex(bytes.size()));
  double ours = 0, theirs = 0;
  bool read = true;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    LVBQLVMLParserRef parser = LVBQLVMLParserCreate();
    read = LVBQLVMLParserParseData(parser, data) && read;
    BQTypeRef root = LVBQLVMLParserGetResult(parser);
    read = read && root != nullptr;
    benchmark::DoNotOptimize(root);
    BQRelease(parser);
    gatherFrees();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    ours += seconds;
    theirs += libxml2Seconds(bytes);
  }
  BQRelease(data);
  if (!read) {
    state.SkipWithError("the document was not read");
    return;
  }
  state.counters["libxml2_ms"] = 1000 * theirs / static_cast<double>(state.iterations());
  state.counters["ours_over_libxml2"] = theirs > 0 ? ours / theirs : 0;
  state.SetItemsProcessed(state.iterations() * 10000);
}

// 100 groups of 99 layers under a root, as in the document above.
Ref<LVLayer> tenThousandLayerTree() {
  Ref<LVLayer> root = LVLayer::layer();
  root->setBounds(DXRect{{0, 0}, {1000, 1000}});
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 1), green = DXColorCreateGenericRGB(0, 1, 0, 1);
  for (int g = 0; g < 100; ++g) {
    Ref<LVLayer> group = LVLayer::layer();
    group->setBounds(DXRect{{0, 0}, {100, 100}});
    group->setPosition(DXPoint{g * 10.0, 50});
    for (int i = 0; i < 99; ++i) {
      Ref<LVLayer> layer = LVLayer::layer();
      layer->setBounds(DXRect{{0, 0}, {10, 10}});
      layer->setPosition(DXPoint{double(i), double(g)});
      layer->setOpacity(0.5f);
      layer->setCornerRadius(2);
      layer->setBackgroundColor(i % 2 ? red.get() : green.get());
      group->addSublayer(layer.get());
    }
    root->addSublayer(group.get());
  }
  return root;
}

double seconds(const std::function<void()>& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, double ours, double peer) {
  state.counters["peer_ms"] = 1000 * peer / static_cast<double>(state.iterations());
  state.counters["ours_over_peer"] = peer > 0 ? ours / peer : 0;
  state.SetItemsProcessed(state.iterations() * 10000);
}

std::string written(LVLayer* tree) {
  Ref<MRMutableData> data = MRMutableData::data();
  LVMLWriter::writerWithData(data.get())->encodeObject(tree);
  return std::string(static_cast<const char*>(data->bytes()), data->length());
}

void MarkupWriteTenThousandLayers(benchmark::State& state) {
  MRAutoreleasePool pool;
  Ref<LVLayer> tree = tenThousandLayerTree();
  const std::string bytes = written(tree.get());
  xmlDocPtr same = xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
  double ours = 0, peer = 0;
  size_t ourSize = 0, peerSize = 0;
  for (auto _ : state) {
    const double t = seconds([&] {
      {
        Ref<MRMutableData> data = MRMutableData::data();
        LVMLWriter::writerWithData(data.get())->encodeObject(tree.get());
        ourSize = data->length();
        benchmark::DoNotOptimize(data->bytes());
      }
      gatherFrees();
    });
    state.SetIterationTime(t);
    ours += t;
    peer += seconds([&] {
      xmlChar* out = nullptr;
      int size = 0;
      xmlDocDumpMemory(same, &out, &size);
      benchmark::DoNotOptimize(out);
      peerSize = size_t(size);
      xmlFree(out);
      gatherFrees();
    });
  }
  xmlFreeDoc(same);
  state.counters["bytes"] = double(ourSize);
  state.counters["peer_bytes"] = double(peerSize);
  report(state, ours, peer);
}

void MarkupReadTenThousandLayers(benchmark::State& state) {
  MRAutoreleasePool pool;
  const std::string bytes = written(tenThousandLayerTree().get());
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  double ours = 0, peer = 0;
  bool read = true;
  for (auto _ : state) {
    const double t = seconds([&] {
      {
        MRAutoreleasePool inner;
        Ref<LVMLParser> parser = LVMLParser::parser();
        read = parser->parseData(data.get()) && dynamic_cast<LVLayer*>(parser->result()) && read;
      }
      gatherFrees();
    });
    state.SetIterationTime(t);
    ours += t;
    peer += libxml2Seconds(bytes);
  }
  if (!read) state.SkipWithError("the document was not read");
  report(state, ours, peer);
}

Ref<MRData> archived(LVLayer* tree) {
  return MRKeyedArchiver::archivedDataWithRootObject(
      MRDictionary::dictionaryWithPairs({{MRSTR("rootLayer").get(), static_cast<MRObject*>(tree)}}).get());
}

void ArchiveTenThousandLayers(benchmark::State& state) {
  MRAutoreleasePool pool;
  Ref<LVLayer> tree = tenThousandLayerTree();
  Ref<MRData> data = archived(tree.get());
  plist_t same = nullptr;
  plist_from_bin(static_cast<const char*>(data->bytes()), uint32_t(data->length()), &same);
  double ours = 0, peer = 0;
  size_t ourSize = 0, peerSize = 0;
  for (auto _ : state) {
    const double t = seconds([&] {
      {
        MRAutoreleasePool inner;
        Ref<MRData> data = archived(tree.get());
        ourSize = data->length();
        benchmark::DoNotOptimize(data->bytes());
      }
      gatherFrees();
    });
    state.SetIterationTime(t);
    ours += t;
    peer += seconds([&] {
      char* out = nullptr;
      uint32_t length = 0;
      plist_to_bin(same, &out, &length);
      benchmark::DoNotOptimize(out);
      peerSize = length;
      plist_to_bin_free(out);
      gatherFrees();
    });
  }
  plist_free(same);
  state.counters["bytes"] = double(ourSize);
  state.counters["peer_bytes"] = double(peerSize);
  report(state, ours, peer);
}

void UnarchiveTenThousandLayers(benchmark::State& state) {
  MRAutoreleasePool pool;
  Ref<MRData> data = archived(tenThousandLayerTree().get());
  double ours = 0, peer = 0;
  bool read = true;
  for (auto _ : state) {
    const double t = seconds([&] {
      {
        MRAutoreleasePool inner;
        read = LVLayerTreeRootLayer(data.get()) && read;
      }
      gatherFrees();
    });
    state.SetIterationTime(t);
    ours += t;
    peer += seconds([&] {
      plist_t root = nullptr;
      plist_from_bin(static_cast<const char*>(data->bytes()), uint32_t(data->length()), &root);
      benchmark::DoNotOptimize(root);
      plist_free(root);
      gatherFrees();
    });
  }
  if (!read) state.SkipWithError("the archive was not read");
  report(state, ours, peer);
}

}  // namespace

BENCHMARK(MarkupWriteTenThousandLayers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(MarkupReadTenThousandLayers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ArchiveTenThousandLayers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(UnarchiveTenThousandLayers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(MarkupTenThousandLayers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
