#include "tools/board/sample_board.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "kit/kit_state.h"
#include "kit/lifecycle/call_info.h"
#include "kit/lifecycle/pcboard_dat.h"
#include "kit/lifecycle/pcboard_users.h"
#include "kit/util/numbers.h"
#include "platform/dos_files.h"
#include "tools/board/board_call.h"
#include "tools/board/board_files.h"

namespace {

// The sample board must be one the kit reads as meant: read it back with the kit's readers.
class SampleBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_kit_state();
    platform_dos_files_reset();
    dir_ = std::filesystem::temp_directory_path() /
           ("board-" + std::to_string(std::random_device{}()));
    ASSERT_EQ(init_board(dir_), 0);
  }
  void TearDown() override {
    reset_kit_state();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(SampleBoardTest, PcboardDatReadsAsVersion14WithTheBoardsFiles) {
  Text<65> dat(board_path(dir_, kPcboardDatName).string());
  ASSERT_TRUE(read_board_config_file(dat, board_config));
  EXPECT_FALSE(board_config.untested_version);
  EXPECT_EQ(heap_text_view(board_config.users_path), board_path(dir_, kUsersName).string());
  EXPECT_EQ(heap_text_view(call_info.caller_log_path), board_path(dir_, "CALLER").string());
  EXPECT_TRUE(board_config.apply_expiration);
  EXPECT_TRUE(board_config.local_graphics);
  EXPECT_FALSE(board_config.networked);
  EXPECT_EQ(board_config.com_port, 1);
  EXPECT_EQ(board_config.keyboard_timeout, 5);
  EXPECT_EQ(board_config.default_colour, "0;37");
  EXPECT_EQ(board_config.archive_extension, ".ZIP");
  EXPECT_EQ(board_config.printer_number, 0);
}

TEST_F(SampleBoardTest, UsersHoldTheSampleCallers) {
  struct Case {
    const char* name;
    std::int16_t effective_security;
    char expert;
  } cases[] = {{"SYSOP", 110, 'N'},
               {"JOHN DOE", 20, 'N'},
               {"MARY SMITH", 120, 'N'},
               {"EDDIE EXPERT", 30, 'Y'},
               {"OLIVE OLDCALLER", 10, 'N'}};
  std::string users_path = board_path(dir_, kUsersName).string();
  std::uint16_t index = 0;
  for (const Case& c : cases) {
    UserRecord u{};
    ASSERT_EQ(read_users_record(users_path, index++, u).status, UsersReadResult::kOk) << c.name;
    EXPECT_EQ(u.name.trimmed(), c.name);
    EXPECT_EQ(effective_security_of(u, true, "910401"), c.effective_security) << c.name;
    EXPECT_EQ(u.expert, c.expert) << c.name;
    EXPECT_GE(u.page_length, 23) << c.name;
  }
  UserRecord john{};
  read_users_record(users_path, 1, john);
  EXPECT_EQ(mbf_double_long(john.bytes_today.span()), 150000);
}

TEST_F(SampleBoardTest, CallBlockNamesTheCaller) {
  std::vector<UserRecord> users = users_of(*read_bytes(board_path(dir_, kUsersName)));
  ASSERT_EQ(find_user(users, "mary smith"), 3);
  ASSERT_EQ(find_user(users, "2"), 2);
  EXPECT_FALSE(find_user(users, "6"));
  EXPECT_FALSE(find_user(users, "NOBODY"));

  CallOptions options;
  options.logon_minutes = 9 * 60 + 5;
  options.language = ".FR";
  PcboardSysBlock b = call_block(users[2], 3, options);
  EXPECT_EQ(b.record_number.word(), 3);
  EXPECT_EQ(b.first_name.trimmed(), "MARY");
  EXPECT_EQ(b.full_name.trimmed(), "MARY SMITH");
  EXPECT_EQ(b.connect_speed.raw(), "38400");
  EXPECT_EQ(b.logon_time.raw(), "09:05");
  EXPECT_EQ(b.logon_minutes.int16(), 545);
  EXPECT_EQ(b.language.raw(), ".FR ");
  EXPECT_EQ(b.graphics, 'Y');
  options.record_field = "-1";
  EXPECT_EQ(call_block(users[2], 3, options).record_number.word(), 12589);
}

}  // namespace
