// Shared fixtures of the plug-in tests: a host session that drives a plug-in the way the
// application does, and the scenes several suites export.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "books.h"
#include "generations.h"
#include "quorhost/host.h"
#include "quorhost/plugin.h"
#include "quorhost/scene.h"
#include "quorhost/values.h"
#include "session.h"
#include "test_files.h"

namespace quortest {

// A scene of one triangle, frames first..last at fps.
quorhost::Scene FrameRangeScene(int32_t fps, double first, double last);

// One frame of a chain of `depth` triangles, each the child of the one before. Deeper than 64,
// the writer's walk takes a block of memory for the levels below.
quorhost::Scene ChainScene(int depth);

// The two-object example of the file format: a quad at x = 10 with a triangle
// child at z = 5.
quorhost::Scene ExampleScene();

}  // namespace quortest
