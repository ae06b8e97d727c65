// Loading the test plug-in and driving its saver through the registered record.
#include "quorhost/plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_fixture.h"

namespace quortest {
namespace {

using quorhost::Plugin;
using quorhost::SaverNode;

// Loads the built test plug-in three times in a row and checks each stage of its life: generation
// query, start-up, messages, the registration it makes, a saver node built from that registration,
// its node callbacks, a save, destruction and unload. PluginState must keep the field order and
// types of the plug-in's State, because StateOf reinterprets the pointer the plug-in exports. The
// version test restarts the host with a lower API version before loading, and the load-failure
// test checks that the error names the path.
struct PluginState {
  int32_t saves;
  int32_t last_filter;
  void* last_node;
  void* last_doc;
  int32_t live_objects;
  int32_t destroyed;
};

class PluginTest : public HostTest {
 protected:
  std::string Path() const { return r12() ? TEST_PLUGIN_R12_PATH : TEST_PLUGIN_R11_5_PATH; }
  // Answers null once the library is unloaded, which is how unload is checked; the returned
  // pointer is valid only while the plug-in stays loaded.
  static const PluginState* StateOf(const std::string& path) {
    // RTLD_NOLOAD finds the already loaded library without loading it again.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return nullptr;
    auto fn = reinterpret_cast<const PluginState* (*)()>(dlsym(handle, "test_plugin_state"));
    // This drops only the reference the NOLOAD open added, so the library stays loaded under the
    // Plugin that owns it.
    dlclose(handle);
    return fn ? fn() : nullptr;
  }
};

TEST_P(PluginTest, LoadStartRegisterSaveEndAndUnloadRepeatedly) {
  std::string out = (std::filesystem::temp_directory_path() /
                     ("quorhost_plugin_" + std::to_string(getpid()) + ".tst"))
                        .string();
  // Three rounds show that load, start and unload can be repeated in one process; the output file
  // is removed at the end of each round.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::string error;
    std::unique_ptr<Plugin> plugin = Plugin::Load(Path(), &error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_EQ(plugin->QueryGeneration(), GetParam());
    EXPECT_EQ(plugin->StartUp(), 1);
    EXPECT_EQ(plugin->Start(), 1);
    EXPECT_EQ(plugin->Message(1), 1);
    EXPECT_EQ(plugin->Message(2), -1);
    // Registrations accumulate across rounds in the same host, so round 0 sees one and round 2
    // sees three, the newest at the back.
    ASSERT_EQ(host().registrations().size(), static_cast<size_t>(round + 1));
    const quorhost::Registration& reg = host().registrations().back();
    EXPECT_EQ(reg.name, "Test Saver");
    EXPECT_EQ(reg.suffix, "tst");
    EXPECT_EQ(reg.type, r12() ? 16 : 25);
    {
      std::unique_ptr<SaverNode> node = SaverNode::Create(reg, &error);
      ASSERT_NE(node, nullptr) << error;
      const PluginState* state = StateOf(Path());
      ASSERT_NE(state, nullptr);
      EXPECT_EQ(state->live_objects, 1);

      auto results = node->CallNodeCallbacks();
      // Sixteen callbacks for R12 and seventeen for R11_5, which also registers GetBranchInfoEx.
      ASSERT_EQ(results.size(), r12() ? 16u : 17u);
      EXPECT_EQ(results[0].name, "Init");
      EXPECT_EQ(results[0].value, 7) << "virtual dispatch reaches the override";
      for (const auto& r : results) {
        if (r.name == "Init") continue;
        // These are the callbacks whose base-class defaults return 1; every other one, void
        // callbacks included, must answer 0.
        bool answers_true = r.name == "Read" || r.name == "Write" || r.name == "Message" ||
                            r.name == "CopyTo" || r.name == "GetDParameter" ||
                            r.name == "SetDParameter" || r.name == "GetDEnabling";
        EXPECT_EQ(r.value, answers_true ? 1 : 0) << r.name;
      }

      quorhost::Document* doc = host().BuildDocument({});
      quorhost::PluginFilename name(out);
      EXPECT_EQ(node->Save(name.get(), doc, 1), 0);
      EXPECT_EQ(state->saves, 1);
      EXPECT_EQ(state->last_filter, 1);
      // The plug-in recorded the node, document and filter it received, so this proves the host
      // passed them through unchanged.
      EXPECT_EQ(state->last_node, node->node());
      EXPECT_EQ(state->last_doc, static_cast<void*>(doc));
      host().FreeDocument(doc);
    }
    const PluginState* state = StateOf(Path());
    ASSERT_NE(state, nullptr);
    // Leaving the scope destroyed the node through the plug-in's destructor member; destroyed is 1
    // in every round because each load starts with fresh plug-in globals.
    EXPECT_EQ(state->live_objects, 0) << "deleted through the destructor hook";
    EXPECT_EQ(state->destroyed, 1);
    EXPECT_EQ(plugin->End(), 1);
    plugin.reset();
    EXPECT_EQ(StateOf(Path()), nullptr) << "unloaded";
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // Read after unload: Save wrote the text without its terminating zero, then one newline.
    EXPECT_EQ(text.str(), "saved by the test plug-in\n");
    std::filesystem::remove(out);
  }
}

TEST_P(PluginTest, StartUpIsRefusedBelowTheGenerationsVersion) {
  quorhost::HostOptions options;
  options.api_version = r12() ? 11999 : 11499;
  Start(options);
  auto plugin = Plugin::Load(Path());
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->StartUp(), -3);
}

TEST_P(PluginTest, LoadFailuresSayWhy) {
  std::string error;
  EXPECT_EQ(Plugin::Load("/nonexistent/plugin.so", &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/plugin.so"), std::string::npos);
}

HOST_TEST_P(PluginTest);

}  // namespace
}  // namespace quortest
