// Reading a markup document of 10,000 layers (100 groups of 99 layers
// under a root) into layer C API objects through LVBQLVMLParserParseData,
// on one thread (the time shown), against libxml2 reading the same bytes
// into its own tree with xmlReadMemory (the counter "libxml2_ms");
// "ours_over_libxml2" is our time over libxml2's (below 1: we are faster).

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <string>

#include "helvin/LVBQ.h"
#include "helvin/LVBQLVMLParser.h"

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

double libxml2Seconds(const std::string& bytes) {
  auto start = std::chrono::steady_clock::now();
  xmlDocPtr doc = xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
  benchmark::DoNotOptimize(doc);
  xmlFreeDoc(doc);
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

}  // namespace

BENCHMARK(MarkupTenThousandLayers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
