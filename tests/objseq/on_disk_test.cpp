// What objseq leaves on disk when its export is interrupted or fails: real processes, real signals,
// a real full file system. Every file under a frame's name must be complete (equal to a clean
// run's frame), no temporary may outlive a run that could clean up, and the closing line and exit
// status must say what is on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "objseq_runner.h"
#include "quorhost/temporary_files.h"

// The environment passed unchanged to each Child.
extern char** environ;

namespace quortest {
namespace {

namespace fs = std::filesystem;

// 120 frames of a sphere of about a megabyte each: long enough to interrupt.
constexpr int kFrames = 120;
// The ball moves and turns across the 120 frames, so every frame's file differs, and a frame
// written under the wrong name would not match the clean run's.
const char* const kLongScene = R"({"fps": 30, "minFrame": 0, "maxFrame": 119, "objects": [
  {"name": "Ball", "type": "sphere", "segments": 200, "radius": 50,
   "keys": [{"frame": 0, "position": [0, 0, 0]},
            {"frame": 119, "position": [100, 0, 0], "rotation": [0, 360, 0]}]}]})";

// Frame 7 gives shot_0007.obj.
std::string FrameName(int frame) {
  std::string digits = std::to_string(frame);
  return "shot_" + std::string(4 - digits.size(), '0') + digits + ".obj";  // width 4 for 119
}

// An objseq process that runs while the test watches its folder.
class Child {
 public:
  // Starts objseq without waiting for it. stdout is discarded, and stderr goes to
  // capture_dir/stderr for Err to read later.
  explicit Child(const std::vector<std::string>& args, const std::string& capture_dir) {
    std::vector<std::string> strings = {ObjseqPath()};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    err_path_ = capture_dir + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // A child that was never waited for, such as when an ASSERT returned early, is killed and
  // reaped, so no export keeps running after its test.
  ~Child() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  void Signal(int signal) const { kill(pid_, signal); }
  // The wait status.
  int Wait() {
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    return status;
  }
  std::string Err() const { return ReadFile(err_path_); }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
  std::string err_path_;
};

// Waits (up to 30 s) until `ready` holds for the folder's file names.
bool WaitFor(const TempDir& dir,
             const std::function<bool(const std::vector<std::string>&)>& ready) {
  // Polls every 200 µs, often enough to catch a frame's temporary while it is open. After 30 s it
  // returns false, so the caller's ASSERT fails instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready(dir.Files())) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// Any name that quorhost::ParseTemporaryName accepts counts, whatever sequence it belongs to.
bool HasTemporary(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (quorhost::ParseTemporaryName(n)) return true;
  return false;
}

size_t FrameCount(const std::vector<std::string>& names) {
  size_t count = 0;
  for (const std::string& n : names)
    count += n.size() == FrameName(0).size() && n.rfind("shot_", 0) == 0;
  return count;
}

class OnDiskTest : public testing::Test {
 protected:
  // One clean export for the whole suite gives the reference frames that every test compares
  // against. The two folders are held as heap pointers so they live until TearDownTestSuite.
  static void SetUpTestSuite() {
    scene_dir_ = new TempDir;
    clean_dir_ = new TempDir;
    WriteFile(*scene_dir_ / "long.json", kLongScene);
    RunResult clean = RunObjseq({"export", *scene_dir_ / "long.json", *clean_dir_ / "shot.obj"});
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    ASSERT_EQ(clean_dir_->Files().size(), size_t(kFrames));
  }
  static void TearDownTestSuite() {
    delete scene_dir_;
    delete clean_dir_;
  }

  static std::vector<std::string> Export(const TempDir& out) {
    return {"export", *scene_dir_ / "long.json", out / "shot.obj"};
  }

  // Every file under a frame's name in `dir` equals the clean run's frame; the frames are 0 to
  // n - 1 for some n; returns n.
  static int CheckCompleteFrames(const TempDir& dir) {
    int n = 0;
    for (const std::string& name : dir.Files()) {
      // Temporaries are left to the callers, which check for them separately.
      if (quorhost::ParseTemporaryName(name)) continue;
      // Each name is matched against the running count n, so a gap or a stray name under "shot_"
      // fails.
      EXPECT_EQ(name, FrameName(n)) << "frames on disk are 0 to n - 1";
      EXPECT_TRUE(ReadFile(dir / name) == ReadFile(*clean_dir_ / name))
          << name << " is not the clean run's frame";
      ++n;
    }
    return n;
  }

  static TempDir* scene_dir_;
  static TempDir* clean_dir_;
};
TempDir* OnDiskTest::scene_dir_ = nullptr;
TempDir* OnDiskTest::clean_dir_ = nullptr;

struct StopCase {
  const char* name;
  int signal;
  std::function<bool(const std::vector<std::string>&)> when;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

// The first two rows signal once three frames exist. The other two signal as soon as a temporary
// appears, which is while a frame is being written.
const StopCase kStops[] = {
    {"SigintAfterTheFirstFrames", SIGINT, [](auto& f) { return FrameCount(f) >= 3; }},
    {"SigtermAfterTheFirstFrames", SIGTERM, [](auto& f) { return FrameCount(f) >= 3; }},
    {"SigintWhileAFramesFileIsOpen", SIGINT, HasTemporary},
    {"SigtermWhileAFramesFileIsOpen", SIGTERM, HasTemporary},
};

class StopSignalTest : public OnDiskTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopSignalTest, EndsAtTheFrameBeingWrittenWithOneLine) {
  const StopCase& c = GetParam();
  TempDir out, capture;
  Child child(Export(out), capture.path().string());
  ASSERT_TRUE(WaitFor(out, c.when));
  child.Signal(c.signal);
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "the first stop signal lets objseq finish its line";
  // 128 plus the signal: 130 for SIGINT (2) and 143 for SIGTERM (15).
  EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
  const int complete = CheckCompleteFrames(out);
  ASSERT_LT(complete, kFrames) << "the export ran to its end before the signal";
  EXPECT_FALSE(HasTemporary(out.Files()));
  const std::string folder = out.path().string() + "/";
  // With 3 complete frames the line reads "objseq: interrupted at frame 3: frames 0-2 are complete
  // in <folder>/".
  const std::string expected = "objseq: interrupted at frame " + std::to_string(complete) + ": " +
                               (complete == 0   ? "no frame is complete in " + folder
                                : complete == 1 ? "frame 0 is complete in " + folder
                                                : "frames 0-" + std::to_string(complete - 1) +
                                                      " are complete in " + folder) +
                               "\n";
  EXPECT_EQ(child.Err(), expected);
}

INSTANTIATE_TEST_SUITE_P(Stops, StopSignalTest, testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnDiskTest, ASecondStopSignalEndsAtOnce) {
  TempDir out, capture;
  Child child(Export(out), capture.path().string());
  ASSERT_TRUE(WaitFor(out, [](auto& f) { return FrameCount(f) >= 2; }));
  // Held stopped, the process takes SIGINT first (the lower number), then the second signal,
  // which must no longer be caught.
  child.Signal(SIGSTOP);
  child.Signal(SIGINT);
  child.Signal(SIGTERM);
  // Only SIGCONT lets the process run and take the two pending signals.
  child.Signal(SIGCONT);
  const int status = child.Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << ": " << child.Err();
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // Even an end without cleanup must leave only complete frames under frame names.
  CheckCompleteFrames(out);
}

TEST_F(OnDiskTest, AKilledRunLeavesNoPartFrameAndTheNextRunCleansItsTemporary) {
  TempDir out, capture;
  {
    Child child(Export(out), capture.path().string());
    // Kills only while a temporary exists, so the kill lands inside a frame's write.
    ASSERT_TRUE(WaitFor(out, [](auto& f) { return FrameCount(f) >= 2 && HasTemporary(f); }));
    child.Signal(SIGKILL);
    const int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  const int complete = CheckCompleteFrames(out);
  EXPECT_LT(complete, kFrames);
  ASSERT_TRUE(HasTemporary(out.Files())) << "killed inside a frame: its temporary stays";
  // Another sequence's export leaves it alone; the next export of this sequence removes it.
  WriteFile(out / "other_0001.obj.tmp-999999999", "x");
  RunResult again = RunObjseq(Export(out));
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(CheckCompleteFrames(out), kFrames);
  // All frames plus the other sequence's temporary: this sequence's temporary is gone.
  EXPECT_EQ(out.Files().size(), size_t(kFrames) + 1);
  EXPECT_TRUE(fs::exists(out / "other_0001.obj.tmp-999999999"));
}

// A file system of a few megabytes, mounted for the test where it may mount one.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const TempDir& at) : path_(at / "small") {
    fs::create_directory(path_);
    // The mount needs privilege. On failure mounted_ stays false and the test skips. A 3 MiB tmpfs
    // holds only a few of the frames of about a megabyte each.
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=3m") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount(path_.c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(OnDiskTest, AFullDiskLeavesCompleteFramesOnly) {
  TempDir base;
  SmallFileSystem small(base);
  if (!small.mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here; the /dev/full link tests stand in";
  // Exports straight into the small file system until it runs out of space.
  RunResult run = RunObjseq({"export", *scene_dir_ / "long.json", small.path() + "/shot.obj"});
  EXPECT_EQ(run.exit_code, 1);
  int n = 0;
  for (const auto& entry : fs::directory_iterator(small.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(quorhost::ParseTemporaryName(name)) << name;
    // Whatever remains on the full disk must equal the clean run's frame of the same name.
    EXPECT_TRUE(ReadFile(entry.path().string()) == ReadFile(*clean_dir_ / name)) << name;
    ++n;
  }
  EXPECT_GT(n, 0);
  EXPECT_LT(n, kFrames);
  // n frames fit, so the write that failed is frame n's.
  EXPECT_EQ(run.err, "objseq: cannot write " + small.path() + "/" + FrameName(n) +
                         ": No space left on device (file error -4)\n");
}

TEST_F(OnDiskTest, FoldersThatRefuseTheFrames) {
  const std::string scene = ExamplesDir() + "/keyed_cube.json";  // frames 0 to 50: width 3
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    std::string error;  // after "objseq: " and the folder
  };
  const Case cases[] = {
      {"a frame's name taken by a folder",
       [](const TempDir& d) { fs::create_directory(d.path() / "shot_002.obj"); },
       "cannot open {}/shot_002.obj: Is a directory (file error -1)"},
      {"a read-only folder",
       [](const TempDir& d) {
         // The owner may list the folder but may not create files in it.
         fs::permissions(d.path(), fs::perms::owner_read | fs::perms::owner_exec);
       },
       "cannot open {}/shot_000.obj: Permission denied (file error -1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir);
    if (std::string(c.name) == "a read-only folder" && access(dir.path().c_str(), W_OK) == 0)
      continue;  // root writes anyway: the case cannot be made here
    RunResult run = RunObjseq({"export", scene, dir / "shot.obj"});
    EXPECT_EQ(run.exit_code, 1);
    std::string error = c.error;
    // "{}" stands for the folder's path.
    error.replace(error.find("{}"), 2, dir.path().string());
    EXPECT_EQ(run.err, "objseq: " + error + "\n");
    // A run that failed to open a frame must still leave no temporary.
    for (const std::string& name : dir.Files())
      EXPECT_FALSE(quorhost::ParseTemporaryName(name)) << name;
  }
}

}  // namespace
}  // namespace quortest
