/*
 * Tests how a service name becomes a socket file in a private directory of the user, and how ports
 * are published and found through it. The first part checks names and the choice of directory
 * directly, with a fresh folder for each fixture test. The later part goes through the bootstrap
 * calls, partly with forked children, and watches socket files appear and vanish. The last test
 * covers the check on a peer's user id. The temporary root, the environment variables and the
 * expected uid are process-wide, so a test that changes them must put them back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "platform/mach/peer_credentials.h"
#include "tests/platform/mach/mach_test_support.h"

using namespace mach_test;

namespace {

TEST(BootstrapNames, OnlyPlainNamesAreAccepted) {
  struct {
    const char *name;
    bool valid;
  } cases[] = {
      {"com.example.LVRenderServer", true},
      {"HKJX00001a2b", true},
      {"a", true},
      {nullptr, false},
      {"", false},
      {"..", false},
      {".", false},
      {".hidden", false},
      {"../escape", false},
      {"dir/name", false},
      {"/absolute", false},
      {"with space", false},
      {"tab\there", false},
      {"\x7f", false},
      {"caf\xc3\xa9", false},
  };
  for (const auto &c : cases) EXPECT_EQ(mach::bootstrap_name_valid(c.name), c.valid) << (c.name ? c.name : "null");
  // The length limit is tested on both sides: 127 characters pass, and one more makes 128, which
  // is refused.
  std::string long_name(127, 'x');
  EXPECT_TRUE(mach::bootstrap_name_valid(long_name.c_str()));
  long_name += 'x';
  EXPECT_FALSE(mach::bootstrap_name_valid(long_name.c_str()));
}

// Gives each test an empty folder of its own to stand in for the runtime or temporary directory,
// so that tests can plant files, links and foreign directories without touching real ones.
class BootstrapDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/hvmach-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string root_;
};

TEST_F(BootstrapDirectory, IsMadePrivateUnderTheRuntimeDirectory) {
  std::string dir, error;
  ASSERT_TRUE(mach::bootstrap_directory_for(root_.c_str(), &dir, &error)) << error;
  EXPECT_EQ(dir, root_ + "/helvin");
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // Only the owner may enter: all group and other bits are clear, whatever the umask of the test
  // run.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // An existing directory that others could enter is closed again.
  chmod(dir.c_str(), 0755);
  ASSERT_TRUE(mach::bootstrap_directory_for(root_.c_str(), &dir, &error)) << error;
  stat(dir.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(BootstrapDirectory, FallsBackToAPrivateDirectoryUnderTmp) {
  std::string expected = "/tmp/helvin-" + std::to_string(geteuid()), dir, error;
  // Null, empty, relative and missing runtime directories all lead to the same fallback. The cast
  // gives the four list elements one type, without which the loop would not compile.
  for (const char *runtime : {(const char *)nullptr, "", "relative/path", "/nonexistent/run/user"}) {
    ASSERT_TRUE(mach::bootstrap_directory_for(runtime, &dir, &error)) << error;
    EXPECT_EQ(dir, expected);
  }
  struct stat st;
  // lstat does not follow links, so a symbolic link to a directory would fail the next check. This
  // is the real /tmp directory, which TearDown leaves in place.
  ASSERT_EQ(lstat(expected.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(BootstrapDirectory, RefusesWhatIsNotAPrivateDirectoryOfTheUser) {
  std::string dir, error;

  std::string file_root = root_ + "/file";
  std::filesystem::create_directory(file_root);
  // A regular file takes the place where the directory belongs.
  close(open((file_root + "/helvin").c_str(), O_CREAT | O_WRONLY, 0600));
  EXPECT_FALSE(mach::bootstrap_directory_for(file_root.c_str(), &dir, &error));
  EXPECT_NE(error.find("not a directory"), std::string::npos);

  std::string link_root = root_ + "/link";
  std::filesystem::create_directory(link_root);
  std::filesystem::create_directory(root_ + "/elsewhere");
  // The link leads to a real directory of the same user, and is still refused: what counts is the
  // entry itself, not its target.
  symlink((root_ + "/elsewhere").c_str(), (link_root + "/helvin").c_str());
  EXPECT_FALSE(mach::bootstrap_directory_for(link_root.c_str(), &dir, &error));

  // Giving a directory to another uid takes root, so this case is left out for ordinary users.
  if (geteuid() == 0) {
    std::string foreign_root = root_ + "/foreign";
    std::filesystem::create_directories(foreign_root + "/helvin");
    ASSERT_EQ(chown((foreign_root + "/helvin").c_str(), 54321, 54321), 0);
    EXPECT_FALSE(mach::bootstrap_directory_for(foreign_root.c_str(), &dir, &error));
    EXPECT_NE(error.find("another user"), std::string::npos);
  }
}

TEST_F(BootstrapDirectory, ASquattedNameGivesAPublisherAPrivateDirectoryOfItsOwn) {
  // Anyone can make <tmp>/helvin-<uid> first: here a file, and (as root) a
  // directory of another user.
  std::string squatted = root_ + "/helvin-" + std::to_string(geteuid());
  // Each entry plants one kind of obstacle. The loop below clears the path first, so the obstacles
  // do not mix.
  std::vector<std::function<void()>> squats = {[&] { close(open(squatted.c_str(), O_CREAT | O_WRONLY, 0600)); }};
  if (geteuid() == 0)
    squats.push_back([&] {
      mkdir(squatted.c_str(), 0755);
      ASSERT_EQ(chown(squatted.c_str(), 54321, 54321), 0);
    });
  for (auto &squat : squats) {
    std::filesystem::remove_all(squatted);
    squat();
    mach::BootstrapPlaces places;
    places.temp_root = root_.c_str();
    std::string dir, error;
    // Starts as true so that the check after the failed look-up shows that the call itself set it
    // to false.
    bool made = true;
    // A look-up has nowhere else to look, and says what to do.
    EXPECT_FALSE(mach::bootstrap_directory_in(places, false, &dir, &made, &error));
    EXPECT_FALSE(made);
    EXPECT_NE(error.find("XDG_RUNTIME_DIR"), std::string::npos) << error;
    // A publisher makes a private directory with an unpredictable name.
    ASSERT_TRUE(mach::bootstrap_directory_in(places, true, &dir, &made, &error)) << error;
    EXPECT_TRUE(made);
    // rfind with position 0 matches at the start only, so this is a prefix test. For uid 1000 the
    // name must begin with helvin-1000- and go on from there.
    EXPECT_EQ(dir.rfind(squatted + "-", 0), 0u) << dir;
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // It serves again, kept by the process or recorded for its children.
    std::string again;
    for (bool recorded : {false, true}) {
      // The conditional picks which of the two fields gets the directory, so both routes are tried
      // with the same expectations. The call passes false, as a look-up does, and must find the
      // directory without making one.
      mach::BootstrapPlaces known = places;
      (recorded ? known.recorded_dir : known.fallback_dir) = dir.c_str();
      ASSERT_TRUE(mach::bootstrap_directory_in(known, false, &again, &made, &error)) << error;
      EXPECT_EQ(again, dir);
      EXPECT_FALSE(made);
    }
    // A recorded directory that others can enter is not trusted.
    chmod(dir.c_str(), 0755);
    // Starts from the plain places again, so the directory now open to others is offered through
    // the recorded field alone.
    mach::BootstrapPlaces opened = places;
    opened.recorded_dir = dir.c_str();
    EXPECT_FALSE(mach::bootstrap_directory_in(opened, false, &again, &made, &error));
    std::filesystem::remove_all(dir);
  }
}

// Publishes under an injected temporary root whose usual directory is
// squatted, with neither XDG_RUNTIME_DIR nor a recorded directory set.
class SquattedBootstrap : public BootstrapDirectory {
 protected:
  void SetUp() override {
    // The base class must run first, because root_ is used for the temporary root and the squatted
    // path below.
    BootstrapDirectory::SetUp();
    for (auto &[variable, saved] : saved_) {
      // An empty optional means the variable was not set, which differs from being set to an empty
      // string; TearDown needs the difference to restore the environment exactly.
      if (const char *value = getenv(variable)) saved = value;
      unsetenv(variable);
    }
    mach::set_bootstrap_temp_root_for_testing(root_.c_str());
    // A plain file occupies the usual directory name, which forces a publisher into its fallback.
    close(open((root_ + "/helvin-" + std::to_string(geteuid())).c_str(), O_CREAT | O_WRONLY, 0600));
  }
  void TearDown() override {
    // The override points into root_'s buffer, so it is withdrawn before the folder and the
    // fixture go away.
    mach::set_bootstrap_temp_root_for_testing(nullptr);
    for (auto &[variable, saved] : saved_) {
      if (saved) setenv(variable, saved->c_str(), 1);
      else unsetenv(variable);
    }
    BootstrapDirectory::TearDown();
  }
  std::pair<const char *, std::optional<std::string>> saved_[2] = {{"XDG_RUNTIME_DIR", {}},
                                                                    {mach::kBootstrapDirectoryVariable, {}}};
};

// The fallback is the process's own: kept in the port layer, never written
// into the environment, and inherited by forked children.
TEST_F(SquattedBootstrap, ChildrenOfThePublisherFindItsNames) {
  std::string name = unique_service("squatted");
  mach_port_t server = MACH_PORT_NULL;
  // This check-in is what makes the fallback directory; the path asked for below then has to lie
  // inside it.
  ASSERT_EQ(bootstrap_check_in(bootstrap(), name.c_str(), &server), KERN_SUCCESS);
  EXPECT_EQ(getenv(mach::kBootstrapDirectoryVariable), nullptr);
  std::string path, error;
  ASSERT_TRUE(mach::bootstrap_socket_path(name.c_str(), &path, &error)) << error;
  EXPECT_EQ(path.rfind(root_ + "/helvin-" + std::to_string(geteuid()) + "-", 0), 0u) << path;
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  // The child looks the name up with nothing in the environment to guide it, so it can succeed
  // only through the state it inherited at the fork. Its return value comes back through
  // wait_child, with a different number for each failing step.
  pid_t child = fork_child([&] {
    mach_port_t port = MACH_PORT_NULL;
    if (bootstrap_look_up(bootstrap(), name.c_str(), &port) != KERN_SUCCESS) return 10;
    return send_simple(port, 4711) == MACH_MSG_SUCCESS ? 0 : 11;
  });
  Buffer b;
  ASSERT_EQ(receive(b, server, kPatience), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 4711);
  EXPECT_EQ(wait_child(child), 0);
  destroy(server);
}

TEST_F(SquattedBootstrap, ALookUpWithNowhereToLookSaysWhatToSet) {
  // The advice goes to stderr and not into the return code, so the stream is captured around the
  // call.
  testing::internal::CaptureStderr();
  mach_port_t found = MACH_PORT_NULL;
  EXPECT_EQ(bootstrap_look_up(bootstrap(), unique_service("nowhere").c_str(), &found), BOOTSTRAP_UNKNOWN_SERVICE);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("XDG_RUNTIME_DIR"), std::string::npos) << said;
  EXPECT_EQ(getenv(mach::kBootstrapDirectoryVariable), nullptr);  // a look-up makes nothing
}

TEST(Bootstrap, ASocketLeftByAProcessThatEndedIsRemovedByTheNextLookUp) {
  std::string name = unique_service("left"), path, error;
  ASSERT_TRUE(mach::bootstrap_socket_path(name.c_str(), &path, &error)) << error;
  // The child publishes and ends without running its exit handlers, as a
  // killed process would.
  pid_t child = fork_child([&] {
    mach_port_t port = MACH_PORT_NULL;
    return bootstrap_check_in(bootstrap(), name.c_str(), &port) == KERN_SUCCESS ? 0 : 10;
  });
  ASSERT_EQ(wait_child(child), 0);
  struct stat st;
  // Establishes that the socket file really outlived its process; without this the final check
  // could pass for the wrong reason.
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  mach_port_t found = MACH_PORT_NULL;
  EXPECT_EQ(bootstrap_look_up(bootstrap(), name.c_str(), &found), BOOTSTRAP_UNKNOWN_SERVICE);
  // The failed look-up has a side effect: finding nobody behind the socket, it deletes the file.
  EXPECT_NE(stat(path.c_str(), &st), 0);
}

TEST(Bootstrap, AProcessThatExitsWithdrawsItsOwnNamesOnly) {
  std::string mine = unique_service("parent"), theirs = unique_service("child"), mine_path, theirs_path, error;
  ASSERT_TRUE(mach::bootstrap_socket_path(mine.c_str(), &mine_path, &error)) << error;
  ASSERT_TRUE(mach::bootstrap_socket_path(theirs.c_str(), &theirs_path, &error)) << error;
  mach_port_t server = MACH_PORT_NULL;
  ASSERT_EQ(bootstrap_check_in(bootstrap(), mine.c_str(), &server), KERN_SUCCESS);
  // Uses fork directly, because this case depends on the child ending through std::exit. The child
  // inherits the parent's record of published names along with the handlers, and must not remove
  // the parent's socket.
  pid_t child = fork();
  if (child == 0) {
    mach_port_t port = MACH_PORT_NULL;
    bootstrap_check_in(bootstrap(), theirs.c_str(), &port);
    std::exit(0);  // runs the exit handlers, which the child inherited
  }
  ASSERT_GT(child, 0);
  wait_child(child);
  struct stat st;
  EXPECT_NE(stat(theirs_path.c_str(), &st), 0);
  EXPECT_EQ(stat(mine_path.c_str(), &st), 0);  // the parent's name stays
  destroy(server);
}

TEST(Bootstrap, CheckInThenLookUpInTheSameProcessStaysInMemory) {
  std::string name = unique_service("local");
  mach_port_t server = MACH_PORT_NULL;
  ASSERT_EQ(bootstrap_check_in(bootstrap(), name.c_str(), &server), KERN_SUCCESS);
  // Checking in yields the receive right alone; the send right appears with the look-up below.
  EXPECT_EQ(type_of(server), MACH_PORT_TYPE_RECEIVE);
  mach_port_t found = MACH_PORT_NULL;
  ASSERT_EQ(bootstrap_look_up(bootstrap(), name.c_str(), &found), KERN_SUCCESS);
  EXPECT_EQ(found, server);  // a send right joins the receive right's name
  EXPECT_EQ(send_simple(found, 12), MACH_MSG_SUCCESS);
  Buffer b;
  ASSERT_EQ(receive(b, server, 0), MACH_MSG_SUCCESS);
  // The receive above has a timeout of 0, so the message had to be queued already when the send
  // returned.
  EXPECT_EQ(b.header()->id, 12);
  destroy(server);
  // Destroying the port withdraws the name at once, with no separate call to unregister it.
  EXPECT_EQ(bootstrap_look_up(bootstrap(), name.c_str(), &found), BOOTSTRAP_UNKNOWN_SERVICE);
}

TEST(Bootstrap, ANameHasOneServerAtATime) {
  std::string name = unique_service("busy");
  mach_port_t first = MACH_PORT_NULL, second = MACH_PORT_NULL;
  ASSERT_EQ(bootstrap_check_in(bootstrap(), name.c_str(), &first), KERN_SUCCESS);
  EXPECT_EQ(bootstrap_check_in(bootstrap(), name.c_str(), &second), BOOTSTRAP_SERVICE_ACTIVE);
  mach_port_t other = new_port();
  // Registering an existing port meets the same rule as checking in: a live server keeps its name.
  EXPECT_EQ(bootstrap_register(bootstrap(), name.c_str(), other), BOOTSTRAP_SERVICE_ACTIVE);
  destroy(first);
  // The name is free again once its server's port is gone.
  EXPECT_EQ(bootstrap_register(bootstrap(), name.c_str(), other), KERN_SUCCESS);
  mach_port_t found = MACH_PORT_NULL;
  EXPECT_EQ(bootstrap_look_up(bootstrap(), name.c_str(), &found), KERN_SUCCESS);
  EXPECT_EQ(found, other);
  // The look-up added a send right under the same name as the receive right; it is given back
  // before the port is destroyed.
  mach_port_deallocate(mach_task_self(), found);
  destroy(other);
}

TEST(Bootstrap, AStaleSocketLeftByADeadServerIsReplaced) {
  std::string name = unique_service("stale"), path, error;
  ASSERT_TRUE(mach::bootstrap_socket_path(name.c_str(), &path, &error)) << error;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The extra byte copies the terminating zero of the path.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  // Closing a bound socket does not remove its file, which gives the same leftover as a server
  // that died.
  close(fd);  // nobody listens: stale
  mach_port_t server = MACH_PORT_NULL;
  ASSERT_EQ(bootstrap_check_in(bootstrap(), name.c_str(), &server), KERN_SUCCESS);
  destroy(server);
  struct stat st;
  EXPECT_NE(stat(path.c_str(), &st), 0);  // withdrawn with its port
}

// A publisher waiting for the folder's lock, which another process may
// hold, does not hold up this process's other calls to the port layer.
TEST(Bootstrap, APublisherWaitingForTheFolderLockHoldsUpNothingElse) {
  std::string name = unique_service("waiting"), path, error;
  ASSERT_TRUE(mach::bootstrap_socket_path(name.c_str(), &path, &error, true)) << error;
  const std::string lock_path = path.substr(0, path.rfind('/')) + "/.publish.lock";
  // flock belongs to the open file and not to the process, so this separate open blocks the
  // publisher thread even though both are in one process.
  int held = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  mach_port_t server = MACH_PORT_NULL;
  std::thread publisher([&] { EXPECT_EQ(bootstrap_check_in(bootstrap(), name.c_str(), &server), KERN_SUCCESS); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the publisher is waiting now
  // Runs in a thread of its own so that the test can give up waiting after a time limit if the
  // port layer is held up.
  auto other = std::async(std::launch::async, [] {
    mach_port_t port = MACH_PORT_NULL;
    const bool made = mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &port) == KERN_SUCCESS;
    if (made) mach_port_destroy(mach_task_self(), port);
    return made;
  });
  // Only the answer is noted here. The lock has to be released and the publisher joined before
  // anything is asserted, or a failure would leave the thread blocked.
  const bool answered = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  flock(held, LOCK_UN);
  close(held);
  // The publisher thread writes server, so it may be read only after this join.
  publisher.join();
  EXPECT_TRUE(answered) << "another call waited for the publisher";
  EXPECT_TRUE(other.get());
  destroy(server);
}

TEST(Bootstrap, BadArgumentsAreRefused) {
  mach_port_t port = MACH_PORT_NULL, receive_only = new_port(false);
  // A malformed name is an invalid argument, whereas a well-formed name that nobody serves, tried
  // further down, is an unknown service.
  EXPECT_EQ(bootstrap_look_up(bootstrap(), "../etc", &port), KERN_INVALID_ARGUMENT);
  EXPECT_EQ(bootstrap_check_in(bootstrap(), "a/b", &port), KERN_INVALID_ARGUMENT);
  EXPECT_EQ(bootstrap_look_up(MACH_PORT_NULL, "name", &port), MACH_SEND_INVALID_DEST);
  EXPECT_EQ(bootstrap_look_up(bootstrap(), unique_service("none").c_str(), &port), BOOTSTRAP_UNKNOWN_SERVICE);
  EXPECT_EQ(bootstrap_register2(bootstrap(), unique_service("flags").c_str(), receive_only, 1), KERN_INVALID_ARGUMENT);
  EXPECT_EQ(bootstrap_register(bootstrap(), unique_service("bad").c_str(), 0x7ffffff0), KERN_INVALID_RIGHT);
  // Deallocating the bootstrap port is harmless.
  mach_port_t bp = bootstrap();
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), bp), KERN_SUCCESS);
  // The bootstrap port keeps its name after the deallocation, so code that releases it can go on
  // asking for it.
  EXPECT_EQ(bootstrap(), bp);
  destroy(receive_only);
}

TEST(PeerCredentials, OnlyTheSameUserIsAcceptable) {
  EXPECT_TRUE(mach::peer_credentials_acceptable(1000, 1000));
  EXPECT_FALSE(mach::peer_credentials_acceptable(1001, 1000));
  // Root gets no exception, either as the peer here or as the expected user in the next line.
  EXPECT_FALSE(mach::peer_credentials_acceptable(0, 1000));
  EXPECT_FALSE(mach::peer_credentials_acceptable(1000, 0));

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  EXPECT_TRUE(mach::socket_peer_acceptable(pair[0]));
  // Both ends of the pair belong to this process, so a real stranger is not available; shifting
  // the expected uid by one makes the same socket look foreign.
  mach::set_expected_peer_uid_for_testing(geteuid() + 1);
  EXPECT_FALSE(mach::socket_peer_acceptable(pair[0]));
  mach::reset_expected_peer_uid_for_testing();
  EXPECT_TRUE(mach::socket_peer_acceptable(pair[0]));
  close(pair[0]);
  close(pair[1]);
  EXPECT_FALSE(mach::socket_peer_acceptable(pair[0]));  // not a socket any more
}

}  // namespace
