// The XML parser against libxml2 on the same 20 MB document: each parses it
// from memory into a tree. Prints the ratio of the two times first, then
// runs the Google Benchmark cases.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "LxControls/LxXMLDOM.h"

namespace {

// A skin-like document: nested items with attributes, text, entities,
// comments and CDATA, about 20 MB of UTF-8.
const std::string& Document()
{
    // Built once, on the first call, and shared by both parsers, so they read identical bytes.
    static const std::string doc = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Skin name=\"Bench\">\n";
        // The size is checked before each item, so the text passes 20 MiB by less than one item
        // plus the closing tag.
        for (int i = 0; s.size() < 20u * 1024 * 1024; ++i) {
            s += "  <Item id=\"" + std::to_string(i) + "\" name=\"item &amp; caf\xC3\xA9 " + std::to_string(i) +
                 "\" kind=\"button\">\n";
            s += "    <Part id=\"0\" rect=\"0,0,100,20\" color=\"#FF00FF\">Normal state text &lt;here&gt;</Part>\n";
            s += "    <Part id=\"1\"><State index=\"1\" file=\"images/hot.png\"/><State index=\"2\"/></Part>\n";
            s += "    <!-- item comment -->\n    <Data><![CDATA[raw <data> & more]]></Data>\n  </Item>\n";
        }
        s += "</Skin>\n";
        return s;
    }();
    return doc;
}

void ParseOurs()
{
    auto doc = lx::TXMLDocument::Create();
    lx::TMemoryStream stream;
    stream.Write(Document().data(), static_cast<LONGLONG>(Document().size()));
    // Writing leaves the position at the end; loading has to start from the first byte.
    stream.SetPosition(0);
    // 65001 is the Windows code page number for UTF-8, matching the document's declaration.
    if (!doc->LoadFromStream(stream, 65001)) std::fprintf(stderr, "parse failed\n");
}

void ParseLibxml2()
{
    // The huge option lifts libxml2's built-in size limits, and the other one forbids network
    // access.
    xmlDoc* doc = xmlReadMemory(Document().data(), static_cast<int>(Document().size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc) std::fprintf(stderr, "libxml2 parse failed\n");
    // Accepts null, so a failed parse needs no separate path.
    xmlFreeDoc(doc);
}

double SecondsOf(void (*parse)(), int runs)
{
    // Keeping the fastest run shuts out disturbances, and also the first run of ParseOurs, which
    // builds the document within its timed span.
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        parse();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_ParseOurs(benchmark::State& state)
{
    for (auto _ : state) ParseOurs();
    // Total bytes over all iterations, from which the framework reports throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond);

void BM_ParseLibxml2(benchmark::State& state)
{
    for (auto _ : state) ParseLibxml2();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_ParseLibxml2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Done before the timing so that the library's set-up is not charged to its first parse.
    xmlInitParser();
    const double ours = SecondsOf(ParseOurs, 3);
    const double theirs = SecondsOf(ParseLibxml2, 3);
    std::printf("20 MB document: LxXMLDOM %.3f s, libxml2 %.3f s, ratio %.2f (goal: at most 3)\n", ours, theirs,
                ours / theirs);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes last because the benchmark cases above still parse with libxml2.
    xmlCleanupParser();
    return 0;
}
