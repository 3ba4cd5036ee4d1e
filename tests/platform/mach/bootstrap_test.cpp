#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <filesystem>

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
  std::string long_name(127, 'x');
  EXPECT_TRUE(mach::bootstrap_name_valid(long_name.c_str()));
  long_name += 'x';
  EXPECT_FALSE(mach::bootstrap_name_valid(long_name.c_str()));
}

class BootstrapDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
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
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // An existing directory that others could enter is closed again.
  chmod(dir.c_str(), 0755);
  ASSERT_TRUE(mach::bootstrap_directory_for(root_.c_str(), &dir, &error)) << error;
  stat(dir.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(BootstrapDirectory, FallsBackToAPrivateDirectoryUnderTmp) {
  std::string expected = "/tmp/helvin-" + std::to_string(geteuid()), dir, error;
  for (const char *runtime : {(const char *)nullptr, "", "relative/path", "/nonexistent/run/user"}) {
    ASSERT_TRUE(mach::bootstrap_directory_for(runtime, &dir, &error)) << error;
    EXPECT_EQ(dir, expected);
  }
  struct stat st;
  ASSERT_EQ(lstat(expected.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(BootstrapDirectory, RefusesWhatIsNotAPrivateDirectoryOfTheUser) {
  std::string dir, error;

  std::string file_root = root_ + "/file";
  std::filesystem::create_directory(file_root);
  close(open((file_root + "/helvin").c_str(), O_CREAT | O_WRONLY, 0600));
  EXPECT_FALSE(mach::bootstrap_directory_for(file_root.c_str(), &dir, &error));
  EXPECT_NE(error.find("not a directory"), std::string::npos);

  std::string link_root = root_ + "/link";
  std::filesystem::create_directory(link_root);
  std::filesystem::create_directory(root_ + "/elsewhere");
  symlink((root_ + "/elsewhere").c_str(), (link_root + "/helvin").c_str());
  EXPECT_FALSE(mach::bootstrap_directory_for(link_root.c_str(), &dir, &error));

  if (geteuid() == 0) {
    std::string foreign_root = root_ + "/foreign";
    std::filesystem::create_directories(foreign_root + "/helvin");
    ASSERT_EQ(chown((foreign_root + "/helvin").c_str(), 54321, 54321), 0);
    EXPECT_FALSE(mach::bootstrap_directory_for(foreign_root.c_str(), &dir, &error));
    EXPECT_NE(error.find("another user"), std::string::npos);
  }
}

TEST(Bootstrap, CheckInThenLookUpInTheSameProcessStaysInMemory) {
  std::string name = unique_service("local");
  mach_port_t server = MACH_PORT_NULL;
  ASSERT_EQ(bootstrap_check_in(bootstrap(), name.c_str(), &server), KERN_SUCCESS);
  EXPECT_EQ(type_of(server), MACH_PORT_TYPE_RECEIVE);
  mach_port_t found = MACH_PORT_NULL;
  ASSERT_EQ(bootstrap_look_up(bootstrap(), name.c_str(), &found), KERN_SUCCESS);
  EXPECT_EQ(found, server);  // a send right joins the receive right's name
  EXPECT_EQ(send_simple(found, 12), MACH_MSG_SUCCESS);
  Buffer b;
  ASSERT_EQ(receive(b, server, 0), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 12);
  destroy(server);
  EXPECT_EQ(bootstrap_look_up(bootstrap(), name.c_str(), &found), BOOTSTRAP_UNKNOWN_SERVICE);
}

TEST(Bootstrap, ANameHasOneServerAtATime) {
  std::string name = unique_service("busy");
  mach_port_t first = MACH_PORT_NULL, second = MACH_PORT_NULL;
  ASSERT_EQ(bootstrap_check_in(bootstrap(), name.c_str(), &first), KERN_SUCCESS);
  EXPECT_EQ(bootstrap_check_in(bootstrap(), name.c_str(), &second), BOOTSTRAP_SERVICE_ACTIVE);
  mach_port_t other = new_port();
  EXPECT_EQ(bootstrap_register(bootstrap(), name.c_str(), other), BOOTSTRAP_SERVICE_ACTIVE);
  destroy(first);
  // The name is free again once its server's port is gone.
  EXPECT_EQ(bootstrap_register(bootstrap(), name.c_str(), other), KERN_SUCCESS);
  mach_port_t found = MACH_PORT_NULL;
  EXPECT_EQ(bootstrap_look_up(bootstrap(), name.c_str(), &found), KERN_SUCCESS);
  EXPECT_EQ(found, other);
  mach_port_deallocate(mach_task_self(), found);
  destroy(other);
}

TEST(Bootstrap, AStaleSocketLeftByADeadServerIsReplaced) {
  std::string name = unique_service("stale"), path, error;
  ASSERT_TRUE(mach::bootstrap_socket_path(name.c_str(), &path, &error)) << error;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  close(fd);  // nobody listens: stale
  mach_port_t server = MACH_PORT_NULL;
  ASSERT_EQ(bootstrap_check_in(bootstrap(), name.c_str(), &server), KERN_SUCCESS);
  destroy(server);
  struct stat st;
  EXPECT_NE(stat(path.c_str(), &st), 0);  // withdrawn with its port
}

TEST(Bootstrap, BadArgumentsAreRefused) {
  mach_port_t port = MACH_PORT_NULL, receive_only = new_port(false);
  EXPECT_EQ(bootstrap_look_up(bootstrap(), "../etc", &port), KERN_INVALID_ARGUMENT);
  EXPECT_EQ(bootstrap_check_in(bootstrap(), "a/b", &port), KERN_INVALID_ARGUMENT);
  EXPECT_EQ(bootstrap_look_up(MACH_PORT_NULL, "name", &port), MACH_SEND_INVALID_DEST);
  EXPECT_EQ(bootstrap_look_up(bootstrap(), unique_service("none").c_str(), &port), BOOTSTRAP_UNKNOWN_SERVICE);
  EXPECT_EQ(bootstrap_register2(bootstrap(), unique_service("flags").c_str(), receive_only, 1), KERN_INVALID_ARGUMENT);
  EXPECT_EQ(bootstrap_register(bootstrap(), unique_service("bad").c_str(), 0x7ffffff0), KERN_INVALID_RIGHT);
  // Deallocating the bootstrap port is harmless.
  mach_port_t bp = bootstrap();
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), bp), KERN_SUCCESS);
  EXPECT_EQ(bootstrap(), bp);
  destroy(receive_only);
}

TEST(PeerCredentials, OnlyTheSameUserIsAcceptable) {
  EXPECT_TRUE(mach::peer_credentials_acceptable(1000, 1000));
  EXPECT_FALSE(mach::peer_credentials_acceptable(1001, 1000));
  EXPECT_FALSE(mach::peer_credentials_acceptable(0, 1000));
  EXPECT_FALSE(mach::peer_credentials_acceptable(1000, 0));

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  EXPECT_TRUE(mach::socket_peer_acceptable(pair[0]));
  mach::set_expected_peer_uid_for_testing(geteuid() + 1);
  EXPECT_FALSE(mach::socket_peer_acceptable(pair[0]));
  mach::reset_expected_peer_uid_for_testing();
  EXPECT_TRUE(mach::socket_peer_acceptable(pair[0]));
  close(pair[0]);
  close(pair[1]);
  EXPECT_FALSE(mach::socket_peer_acceptable(pair[0]));  // not a socket any more
}

}  // namespace
