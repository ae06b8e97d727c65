// The orders of host calls that the plug-in must keep, read from the host's journal: the end
// action, the steps of every frame, the document parameter accesses, the polygonized copy's
// failure path and the release of host blocks. Each test renders the calls it is about as short
// named steps, so that a failure shows the whole sequence against the expected one.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "support.h"

namespace quortest {
namespace {

using quorhost::CommandFailure;
using quorhost::FaultKind;
using quorhost::Generation;
using quorhost::Host;
using quorhost::HostOptions;
using quorhost::JournalEntry;
using quorhost::Scene;
using Steps = std::vector<std::string>;

int64_t Address(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }

std::string Hex(int64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIx64, static_cast<uint64_t>(v));
  return text;
}

Steps Join(std::initializer_list<Steps> parts) {
  Steps all;
  for (const Steps& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Names the pointers of a run of calls by their first appearance: A, B, C ...
class PointerNames {
 public:
  std::string operator()(int64_t p) {
    if (p == 0) return "null";
    return names_.try_emplace(p, std::string(1, char('A' + names_.size()))).first->second;
  }

 private:
  std::map<int64_t, std::string> names_;
};

class OrderTest : public testing::TestWithParam<GenerationCase> {
 protected:
  bool R12() const { return GetParam().generation == Generation::R12; }
  HostOptions Options() const { return HostOptions{GetParam().generation}; }

  // Exports `scene` through a new saver node with the journal on from just before Save (`arm`
  // may set faults then); returns Save's result and keeps the node's address.
  int32_t Export(Session& session, const Scene& scene, const std::string& target,
                 const std::function<void(Host&)>& arm = {}) {
    Host& host = session.host();
    quorhost::Document* doc = host.BuildDocument(scene);
    if (!doc) {
      ADD_FAILURE() << "no document";
      return 1;
    }
    quorhost::SaveHooks hooks;
    hooks.before_save = [&](quorhost::SaverNode& node) {
      node_ = node.node();
      host.journal().Enable(true);
      if (arm) arm(host);
    };
    hooks.after_save = [&] {
      host.journal().Enable(false);
      host.faults().DisarmAll();
    };
    const std::optional<int32_t> result =
        quorhost::SaveThroughNewNode(session.registration(), doc, target, 1, hooks);
    if (!result) ADD_FAILURE() << "no saver node";
    host.FreeDocument(doc);
    return result.value_or(1);
  }

  const void* node_ = nullptr;
  TempDir dir_;
};

// --- The end action ------------------------------------------------------------------------

// At the last end the exporter's PluginEnd runs (it does nothing the host could see), then the
// resources are released, then the stored plug-in path: the host sees the resource handle and
// the resource's folder go before the plug-in path.
TEST_P(OrderTest, EndReleasesTheResourcesThenThePluginPath) {
  Host host(Options());
  host.journal().Enable(true);
  std::string error;
  auto plugin = quorhost::Plugin::Load(GetParam().plugin_path, &error);
  ASSERT_TRUE(plugin) << error;
  ASSERT_EQ(plugin->StartUp(), 1);
  ASSERT_EQ(plugin->Start(), 1);
  ASSERT_EQ(plugin->Message(1), 1);

  int64_t plugin_path = 0, resource_folder = 0, resource = 0;
  for (const JournalEntry& e : host.journal().entries()) {
    if (e.op == "Memory.AllocClear" && Contains(e.texts.at(0), "c4d_pmain"))
      plugin_path = e.values[2];
    if (e.op == "Memory.AllocClear" && Contains(e.texts.at(0), "c4d_resource"))
      resource_folder = e.values[2];
    if (e.op == "Resource.Load") resource = e.values[1];
  }
  ASSERT_NE(plugin_path, 0);
  ASSERT_NE(resource_folder, 0);
  ASSERT_NE(resource, 0);

  host.journal().Clear();
  ASSERT_EQ(plugin->End(), 1);
  Steps steps;
  for (const JournalEntry& e : host.journal().entries()) {
    const int64_t p = e.values.empty() ? 0 : e.values[0];
    const std::string what = p == plugin_path       ? "plug-in path"
                             : p == resource_folder ? "resource folder"
                             : p == resource        ? "resource"
                                                    : "?";
    if (e.op == "Resource.Release") steps.push_back("release " + what);
    if (e.op == "Filename.Release") steps.push_back("destroy " + what);
    if (e.op == "Memory.Release") steps.push_back("free " + what);
  }
  EXPECT_EQ(steps, (Steps{"release resource", "destroy resource folder", "free resource folder",
                          "destroy plug-in path", "free plug-in path"}));
  plugin.reset();
  EXPECT_TRUE(BooksClean(host));
}

// --- The steps of a frame ------------------------------------------------------------------

// The steps of the frames in the journal, one line per step whose order is fixed; the string
// work of the names and the writer's reads of the objects are left out. Open, ExecutePasses and
// AnimateObject show their arguments (generation 11.5's ExecutePasses has no build flags).
Steps FrameSteps(Host& host, const void* node, const std::string& header) {
  const bool r12 = host.generation() == Generation::R12;
  Steps steps;
  int64_t name = 0, path = 0, suffix = 0, copy = 0;
  bool polygonizing = false;
  size_t animated = 0;
  for (const JournalEntry& e : host.journal().entries()) {
    const std::vector<int64_t>& v = e.values;
    if (polygonizing) {  // the copy's own calls: see PolygonizeFailuresReleaseInOrder
      polygonizing = e.op != "Container.Release";
      continue;
    }
    const bool write = e.op == "File.WriteBytes" || e.op == "File.WriteChar";
    if (e.op == "String.Insert") {  // path += suffix
      path = v[0];
      suffix = v[2];
    } else if (e.op == "Filename.SetString") {  // the name copy takes the path
      name = v[0];
    } else if (e.op == "File.Alloc") {
      steps.push_back(v[0] ? "record" : "record without a file");
    } else if (e.op == "File.Open") {
      const std::string file = std::filesystem::path(e.texts.at(0)).filename().string();
      steps.push_back("open " + file + " mode " + std::to_string(v[2]) + " dialog " +
                      std::to_string(v[3]) + " byte order " + std::to_string(v[4]) + " type " +
                      Hex(v[5]) + " creator " + Hex(v[6]));
    } else if (e.op == "Atom.SetParameter") {
      steps.push_back("set parameter " + std::to_string(v[1]));
    } else if (e.op == "Document.ExecutePasses") {
      steps.push_back("passes thread " + std::string(v[1] ? "given" : "null") + " " +
                      std::to_string(v[2]) + " " + std::to_string(v[3]) + " " +
                      std::to_string(v[4]) + (r12 ? " build flags " + std::to_string(v[5]) : ""));
    } else if (e.op == "Document.AnimateObject") {
      const quorhost::AnimateCall& call = host.animate_calls().at(animated++);
      steps.push_back(std::string("animate ") + (v[1] == Address(node) ? "the saver node" : "?") +
                      " at " + std::to_string(int(call.num)) + "/" + std::to_string(int(call.den)) +
                      " flags " + std::to_string(v[3]));
    } else if (e.op == "Document.Alloc") {
      copy = v[0];
      polygonizing = copy != 0;
      steps.push_back(copy ? "polygonize" : "polygonize: no document");
    } else if (e.op == "File.WriteBytes" && e.texts.at(0) == header) {
      steps.push_back("header");
    } else if (e.op == "File.WriteChar" && v[1] == '\n' && !steps.empty() &&
               steps.back() == "header") {
      steps.back() += " and its line feed";
    } else if (write) {
      if (steps.empty() || steps.back() != "body") steps.push_back("body");
    } else if (e.op == "File.GetError") {
      steps.push_back("error test " + std::to_string(v[1]));
    } else if (e.op == "StatusSetBar") {
      steps.push_back("progress " + std::to_string(v[0]));
    } else if (e.op == "File.Free") {
      steps.push_back("free file");
    } else if (e.op == "ListElement.Release") {
      steps.push_back(v[0] == 0 ? "free no copy" : v[0] == copy ? "free copy" : "release ?");
    } else if (e.op == "String.Release" && v[0] != name) {  // a name's own string goes with it
      steps.push_back(v[0] == suffix ? "free suffix" : v[0] == path ? "free path" : "release ?");
    } else if (e.op == "Filename.Release") {
      steps.push_back(v[0] == name ? "free name" : "release ?");
    }
  }
  return steps;
}

struct FrameCase {
  const char* name;
  std::function<void(Host&)> arm;  // a fault in the second frame
  HostOptions options;
  int32_t result;
  Steps second_frame;
};

// Frames 0 and 1 at 30 fps: every step of the first, and of the second as far as it goes, with
// the releases in reverse order of creation, the record first, on every path.
TEST_P(OrderTest, FrameSteps) {
  const std::string passes =
      std::string("passes thread null 1 1 1") + (R12() ? " build flags 0" : "");
  auto open = [](int f) {
    return "open shot_" + std::to_string(f) +
           ".obj mode 2 dialog 0 byte order 2 type 43344443 creator 43344431";
  };
  auto evaluate = [&](int f) {
    return Steps{"set parameter 1000", passes,
                 "animate the saver node at " + std::to_string(f) + "/30 flags 0"};
  };
  const Steps releases = {"free file", "free copy", "free suffix", "free path", "free name"};
  const Steps releases_without_copy = {"free file", "free no copy", "free suffix", "free path",
                                       "free name"};
  const Steps first_frame =
      Join({{"record", open(0)},
            evaluate(0),
            {"polygonize", "header and its line feed", "body", "error test 0", "progress 0"},
            releases});
  Scene scene = ExampleScene();  // two polygon objects, one below the other
  scene.max_time = {1, 30};
  int64_t frame_bytes = 0;  // of the first frame's file, to fail a write in the second
  {
    Session session(GetParam());
    ASSERT_EQ(Export(session, scene, dir_ / "shot.obj"), 0);
    frame_bytes = int64_t(ReadFile(dir_ / "shot_0.obj").size());
  }
  HostOptions silent_open = Options();
  silent_open.injected_open_error = 0;
  const std::vector<FrameCase> cases = {
      {"both frames written",
       {},
       Options(),
       0,
       Join({{"record", open(1)},
             evaluate(1),
             {"polygonize", "header and its line feed", "body", "error test 0", "progress 50"},
             releases})},
      {"open refused", [](Host& h) { h.faults().Arm(FaultKind::Open, 2); }, Options(), -1,
       Join({{"record", open(1), "error test -1"}, releases_without_copy})},
      // A host may refuse the open and leave the error state at 0: the export still fails.
      {"open refused, error state 0", [](Host& h) { h.faults().Arm(FaultKind::Open, 2); },
       silent_open, -1, Join({{"record", open(1), "error test 0"}, releases_without_copy})},
      {"no file object", [](Host& h) { h.faults().Arm(FaultKind::FileAllocation, 2); }, Options(),
       -7, Join({{"record without a file"}, releases_without_copy})},
      {"no polygonized copy", [](Host& h) { h.faults().Arm(FaultKind::DocumentAllocation, 2); },
       Options(), -7,
       Join(
           {{"record", open(1)}, evaluate(1), {"polygonize: no document"}, releases_without_copy})},
      {"write error",
       [frame_bytes](Host& h) { h.faults().Arm(FaultKind::Write, frame_bytes + 10, true); },
       Options(), -4,
       Join({{"record", open(1)},
             evaluate(1),
             {"polygonize", "header and its line feed", "body", "error test -4"},
             releases})},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Session session(GetParam(), c.options);
    EXPECT_EQ(Export(session, scene, dir / "shot.obj", c.arm), c.result);
    EXPECT_EQ(FrameSteps(session.host(), node_, GetParam().header),
              Join({first_frame, c.second_frame}));
    session.Shutdown();
    session.host().AcknowledgeFailures();
    EXPECT_TRUE(BooksClean(session.host()));
  }
}

// --- Document parameters -------------------------------------------------------------------

// The parameter calls of the journal, grouped by access (an access ends with the value's
// release), each access's pointers named by first appearance.
std::vector<Steps> ParameterAccesses(Host& host) {
  std::vector<Steps> accesses;
  Steps current;
  PointerNames names;
  int64_t document = 0;
  for (const JournalEntry& e : host.journal().entries()) {
    const std::vector<int64_t>& v = e.values;
    const std::string& op = e.op;
    if (op == "DescID.Init" || op == "DescID.Release" || op == "Data.GetLong" ||
        op == "Data.GetTime" || op == "Data.SetTime" || op == "Data.Release") {
      current.push_back(op + " " + names(v[0]));
    } else if (op == "DescID.SetLevel") {
      current.push_back(op + " " + names(v[0]) + " " + std::to_string(v[1]) + " " +
                        std::to_string(v[2]) + " " + std::to_string(v[3]));
    } else if (op == "Atom.GetParameter" || op == "Atom.SetParameter") {
      if (document == 0) document = v[0];
      const bool get = op == "Atom.GetParameter";
      current.push_back(op + (v[0] == document ? " doc " : " ? ") + std::to_string(v[1]) +
                        " flags " + std::to_string(v[2]) + " id " + names(v[get ? 3 : 4]) +
                        " value " + names(v[get ? 4 : 5]));
    } else {
      continue;
    }
    if (op == "Data.Release") {
      accesses.push_back(std::move(current));
      current.clear();
      names = PointerNames();
    }
  }
  if (!current.empty()) accesses.push_back(std::move(current));
  return accesses;
}

// A read builds its identifier, calls GetParameter, destroys the identifier, then takes the
// value and destroys it (its empty construction makes no host call). The time write builds the
// value from the time first, then the identifier, and destroys them in reverse order.
TEST_P(OrderTest, DocumentParameterAccesses) {
  Session session(GetParam());
  Scene scene = FrameRangeScene(30, 0, 0);
  ASSERT_EQ(Export(session, scene, dir_ / "shot.obj"), 0);
  auto read = [](int parameter, const std::string& take) {
    return Steps{"DescID.Init A",
                 "DescID.SetLevel A " + std::to_string(parameter) + " 0 0",
                 "Atom.GetParameter doc " + std::to_string(parameter) + " flags 0 id A value B",
                 "DescID.Release A",
                 take + " B",
                 "Data.Release B"};
  };
  const std::vector<Steps> expected = {
      read(1001, "Data.GetLong"),
      read(1002, "Data.GetTime"),
      read(1003, "Data.GetTime"),
      {"Data.SetTime A", "DescID.Init B", "DescID.SetLevel B 1000 0 0",
       "Atom.SetParameter doc 1000 flags 8 id B value A", "DescID.Release B", "Data.Release A"},
  };
  EXPECT_EQ(ParameterAccesses(session.host()), expected);
}

// --- The polygonized copy's failure path ---------------------------------------------------

// The calls from the copy's allocation to the release of its settings container.
Steps PolygonizeSteps(Host& host) {
  Steps steps;
  bool inside = false;
  int64_t copy = 0, result_slot = 0;
  for (const JournalEntry& e : host.journal().entries()) {
    const std::vector<int64_t>& v = e.values;
    if (e.op == "Document.Alloc") {
      inside = true;
      copy = v[0];
    }
    if (!inside) continue;
    if (e.op == "Document.Alloc") {
      steps.push_back("allocate the copy");
    } else if (e.op == "Atom.CopyTo") {
      steps.push_back(v[1] == copy ? "copy into the copy" : "copy ?");
    } else if (e.op == "SendModelingCommand") {
      steps.push_back("command " + std::to_string(v[0]));
    } else if (e.op == "Node.InsertBefore") {
      steps.push_back("insert the replacement");
    } else if (e.op == "AtomArray.Free") {
      if (result_slot == 0) result_slot = v[0];
      steps.push_back(std::string(v[0] == result_slot ? "free the result array" : "free ?") +
                      (v[1] ? "" : " (none)"));
    } else if (e.op == "ListElement.Release") {
      steps.push_back(v[0] == copy ? "release the copy" : "release the replaced object");
    } else if (e.op == "Container.Release") {
      steps.push_back("destroy the settings");
      break;
    }
  }
  return steps;
}

// On failure the copy is released, then the result array, then the command record's destructor
// (which frees the array again, now null) and the settings container's destructor run.
TEST_P(OrderTest, PolygonizeFailuresReleaseInOrder) {
  struct Case {
    const char* name;
    std::function<void(Host&)> arm;
    Steps steps;
  };
  const Steps replace_first = {"command 245", "insert the replacement", "free the result array",
                               "release the replaced object"};
  const Steps failed = {"release the copy", "free the result array (none)",
                        "free the result array (none)", "destroy the settings"};
  const Steps failed_with_array = {"release the copy", "free the result array",
                                   "free the result array (none)", "destroy the settings"};
  const std::vector<Case> cases = {
      {"copy refused", [](Host& h) { h.faults().Arm(FaultKind::Copy, 1); },
       Join({{"allocate the copy", "copy into the copy"}, failed})},
      {"command refused for the second object",
       [](Host& h) { h.faults().ArmCommand(CommandFailure::ReturnFalse, 2); },
       Join({{"allocate the copy", "copy into the copy"}, replace_first, {"command 245"}, failed})},
      {"empty result array for the second object",
       [](Host& h) { h.faults().ArmCommand(CommandFailure::EmptyArray, 2); },
       Join({{"allocate the copy", "copy into the copy"},
             replace_first,
             {"command 245"},
             failed_with_array})},
      {"null element 0 for the first object",
       [](Host& h) { h.faults().ArmCommand(CommandFailure::NullElement, 1); },
       Join({{"allocate the copy", "copy into the copy", "command 245"}, failed_with_array})},
  };
  Scene scene = FrameRangeScene(30, 0, 0);
  scene.objects.push_back(scene.objects[0]);  // two top-level objects
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Session session(GetParam());
    EXPECT_EQ(Export(session, scene, dir / "shot.obj", c.arm), -7);
    EXPECT_EQ(PolygonizeSteps(session.host()), c.steps);
    session.Shutdown();
    EXPECT_TRUE(BooksClean(session.host()));
  }
}

// --- Releases of host blocks ---------------------------------------------------------------

// A whole life of the plug-in with every host block right after an unreadable page: start-up,
// resources, a saver node, an export whose walk takes a block, the end and the unload. Returns
// the blocks of the journal's allocations and of its releases, each in call order.
std::pair<std::vector<int64_t>, std::vector<int64_t>> LifeWithGuardedBlocks(
    const GenerationCase& generation) {
  HostOptions options{generation.generation};
  options.guard_page_before_blocks = true;
  Host host(options);
  host.journal().Enable(true);
  TempDir dir;
  {
    std::string error;
    auto plugin = quorhost::Plugin::Load(generation.plugin_path, &error);
    EXPECT_TRUE(plugin) << error;
    if (!plugin) return {};
    EXPECT_EQ(plugin->StartUp(), 1);
    EXPECT_EQ(plugin->Start(), 1);
    EXPECT_EQ(plugin->Message(1), 1);
    quorhost::Document* doc = host.BuildDocument(ChainScene(70));
    EXPECT_EQ(quorhost::SaveThroughNewNode(host.registrations().back(), doc, dir / "shot.obj"), 0);
    host.FreeDocument(doc);
    EXPECT_EQ(plugin->End(), 1);
  }
  std::vector<int64_t> allocated, released;
  for (const JournalEntry& e : host.journal().entries()) {
    if (e.op == "Memory.AllocClear" || e.op == "Memory.Alloc") allocated.push_back(e.values[2]);
    if (e.op == "Memory.Release") released.push_back(e.values[0]);
  }
  EXPECT_TRUE(BooksClean(host));
  return {allocated, released};
}

// While no block has come from the C runtime (the plug-in takes none before start-up), a
// release hands the block to the host without reading the word before it.
TEST_P(OrderTest, ReleasesNeverReadTheWordBeforeAHostBlock) {
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
  // In a child process first, where a read of the guard page cannot stop the other tests.
  EXPECT_EXIT(
      {
        LifeWithGuardedBlocks(GetParam());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "")
      << "a release read the word before a host block";
  if (HasFailure()) return;
#endif
  const auto [allocated, released] = LifeWithGuardedBlocks(GetParam());
  // The plug-in path, the resource folder, the node and the walk's block, each given back to
  // the host: the walk's at the end of the frame, the node's when it goes, then the resource
  // folder and the plug-in path at the end.
  ASSERT_EQ(allocated.size(), 4u);
  EXPECT_EQ(released,
            (std::vector<int64_t>{allocated[3], allocated[2], allocated[1], allocated[0]}));
}

INSTANTIATE_TEST_SUITE_P(Generations, OrderTest, testing::ValuesIn(Generations()), GenerationName);

}  // namespace
}  // namespace quortest
