#include "manage/ftp/commands.h"

#include "base/c_string.h"
#include "base/words.h"
#include "board/watchdog.h"
#include "kernel/timeout.h"
#include "manage/ftp/data_connection.h"
#include "manage/ftp/login.h"
#include "manage/ftp/transfers.h"
#include "router/config/config_manager.h"
#include "storage/files/files.h"

namespace zmx {
namespace {

constexpr u32 REBOOT_DELAY_MS = 250;  // For the reply to get out.

constexpr char HELP_TEXT[] =
    "214-The following commands are recognized:\r\n"
    "   ABOR  ALLO  DELE  HELP  LIST  MODE  NLST  NOOP  PASS  PASV\r\n"
    "   PORT  QUIT  RETR  SITE  STOR  STRU  SYST  TYPE  USER\r\n"
    "   Only MODE I (image, binary) is supported.\r\n"
    "214 Type QUOTE HELP SITE for additional information.\r\n";
constexpr char HELP_SITE_TEXT[] =
    "214-Recognized SITE commands:\r\n"
    "   REBOOT - performs a soft reboot of the frame controller\r\n"
    "214 Type QUOTE HELP for additional information.\r\n";

bool begins_with(const char* text, const char* word) { return strncasecmp(text, word, strlen(word)) == 0; }

void ftp_user(FtpSession& session, char* name) {
  session.user.Assign(name);
  session.logged_in = false;
  ftp_reply(session, 331, "User name okay, need password.");
}

void ftp_pass(FtpSession& session, char* password) {
  if (!ftp_login_is_valid(session.user.view(), password)) return ftp_reply(session, 530, "Login incorrect.");
  session.logged_in = true;
  ftp_reply(session, 230, "User logged in, proceed.");
}

void ftp_quit(FtpSession& session, char* /*argument*/) {
  ftp_reply(session, 221, "Goodbye.");
  session.closing = true;
}

void ftp_help(FtpSession& session, char* topic) {
  ftp_send(session, begins_with(topic, "SITE") ? HELP_SITE_TEXT : HELP_TEXT);
}

// A transfer parameter is only acknowledged. Just its first letter counts, and only in upper case.
void acknowledge(FtpSession& session, const char* parameter, const char* argument, std::string_view letters) {
  if (letters.find(argument[0]) == std::string_view::npos)
    return ftp_reply(session, 504, "Command not implemented for that parameter.");
  ftp_reply(session, 200, "%s set to %c.", parameter, argument[0]);
}

void ftp_type(FtpSession& session, char* argument) { acknowledge(session, "TYPE", argument, "AI"); }
void ftp_stru(FtpSession& session, char* argument) { acknowledge(session, "STRU", argument, "F"); }
void ftp_mode(FtpSession& session, char* argument) { acknowledge(session, "Mode", argument, "S"); }

void ftp_pwd(FtpSession& session, char* /*argument*/) {
  ftp_reply(session, 257, "\"%s\"", session.directory.c_str());
}

void ftp_cwd(FtpSession& session, char* argument) {
  if (const std::string_view name = argument; !name.empty() && name != ".") {
    const std::optional<FtpPath> directory = ftp_change_directory(session.directory, name);
    if (!directory) return ftp_reply_path_too_long(session);
    if (!ftp_directory_exists(*directory))
      return ftp_reply(session, 550, "Invalid directory \"%s\".", directory->c_str());
    session.directory = *directory;
  }
  ftp_reply(session, 250, "Directory change ok.");
}

void ftp_cdup(FtpSession& session, char* /*argument*/) {
  session.directory = ftp_parent(session.directory);
  ftp_reply(session, 200, "Command successfully executed.");
}

void ftp_dele(FtpSession& session, char* name) {
  const std::optional<FtpPath> path = ftp_path_of(session, name);
  if (!path) return;
  if (const int result = fs_remove(path->c_str()); result != FS_OK)
    return ftp_reply_not_taken(session, result);
  ftp_reply(session, 250, "Delete successful.");
}

void change_tree(FtpSession& session, const char* name, int (*operation)(const char* path)) {
  const std::optional<FtpPath> path = ftp_path_of_new(session, name, "directory");
  if (!path) return;
  if (const int result = operation(path->c_str()); result != FS_OK)
    return ftp_reply_not_taken(session, result);
  ftp_reply(session, 226, "Command okay.");
}

void ftp_mkd(FtpSession& session, char* name) { change_tree(session, name, fs_mkdir); }
void ftp_rmd(FtpSession& session, char* name) { change_tree(session, name, fs_rmdir); }
void ftp_list_long(FtpSession& session, char* /*argument*/) { ftp_list(session, ListForm::LONG); }
void ftp_list_names(FtpSession& session, char* /*argument*/) { ftp_list(session, ListForm::NAMES); }

void reply_not_found(const FtpSession& session, const FtpPath& path) {
  ftp_reply(session, 550, "\"%s\" File/Directory not found", path.c_str());
}

void tell_write_time(FtpSession& session, const char* name) {
  const std::optional<FtpPath> path = ftp_path_of(session, name);
  if (!path) return;
  FileSysDirEntry entry;
  if (fs_stat(path->c_str(), &entry) != FS_OK) return reply_not_found(session, *path);
  const auto [date, time] = entry.written;
  ftp_reply(session, 213, "%04d%02d%02d%02d%02d%02d", date.year, date.month, date.day, time.hour, time.minute,
            time.second);
}

void set_write_time(FtpSession& session, const char* when, const char* name) {
  const std::optional<FileStamp> stamp = ftp_parse_stamp(when);
  if (!stamp) return ftp_reply_syntax_error(session);
  const std::optional<FtpPath> path = ftp_path_of(session, name);
  if (!path) return;
  if (fs_set_times(path->c_str(), *stamp) != FS_OK) return reply_not_found(session, *path);
  const auto [date, time] = *stamp;
  ftp_reply(session, 253, "Last modification time updated %d/%02d/%02d %02d:%02d:%02d", date.year, date.month,
            date.day, time.hour, time.minute, time.second);
}

void ftp_mdtm(FtpSession& session, char* argument) {
  std::array<char*, 2> words{};
  const int count = split_words(argument, words);
  if (count == 1) return tell_write_time(session, words[0]);
  if (count == 2) return set_write_time(session, words[0], words[1]);
  ftp_reply_syntax_error(session);
}

void ftp_site_reboot(FtpSession& session) {
  ftp_reply(session, 221, "Rebooting.");
  sleep_ms(REBOOT_DELAY_MS);
  watchdog_stop();
  session.closing = true;
}

// The reply goes out before the file is read, so it says nothing of whether the file is good.
void ftp_site_reconfigure(FtpSession& session) {
  if (!configManagerStarted())
    return ftp_reply(session, 550, "Requested action not taken: the router is not running.");
  ftp_reply(session, 200, "Command okay.");
  configManagerReload();
}

constexpr struct {
  const char* name;
  void (*run)(FtpSession& session);
} SITE_COMMANDS[] = {{"reboot", ftp_site_reboot}, {"reconfigure", ftp_site_reconfigure}};

void ftp_site(FtpSession& session, char* argument) {
  std::array<char*, 2> words{};
  if (split_words(argument, words) == 0) return ftp_reply_syntax_error(session);
  for (const auto& command : SITE_COMMANDS) {
    if (begins_with(words[0], command.name)) return command.run(session);
  }
  ftp_reply_not_implemented(session);
}

enum Access { LOGGED_IN, ANYONE };

// A command either runs or has one fixed reply.
struct Command {
  const char* name;
  Access access;
  void (*run)(FtpSession& session, char* argument);
  int code = 0;
  const char* text = nullptr;
};

constexpr Command COMMANDS[] = {
    {"ABOR", ANYONE, nullptr, 502, "Command not implemented."},
    {"ACCT", LOGGED_IN, nullptr, 202, "Command not implemented, superfluous at this site."},
    {"ALLO", LOGGED_IN, nullptr, 200, "File space allocated."},
    {"CDUP", LOGGED_IN, ftp_cdup},
    {"CWD", LOGGED_IN, ftp_cwd},
    {"DELE", LOGGED_IN, ftp_dele},
    {"HELP", ANYONE, ftp_help},
    {"LIST", LOGGED_IN, ftp_list_long},
    {"MKD", LOGGED_IN, ftp_mkd},
    {"MODE", LOGGED_IN, ftp_mode},
    {"MDTM", LOGGED_IN, ftp_mdtm},
    {"NLST", LOGGED_IN, ftp_list_names},
    {"NOOP", LOGGED_IN, nullptr, 200, "Command okay."},
    {"PASS", ANYONE, ftp_pass},
    {"PASV", LOGGED_IN, ftp_pasv},
    {"PORT", LOGGED_IN, ftp_port},
    {"PWD", LOGGED_IN, ftp_pwd},
    {"QUIT", ANYONE, ftp_quit},
    {"RETR", LOGGED_IN, ftp_retr},
    {"RMD", LOGGED_IN, ftp_rmd},
    {"RNFR", LOGGED_IN, nullptr, 550, "Requested action not taken."},
    {"RNTO", LOGGED_IN, nullptr, 503, "Bad sequence of commands."},
    {"SITE", LOGGED_IN, ftp_site},
    {"SIZE", LOGGED_IN, ftp_size},
    {"STAT", LOGGED_IN, nullptr, 211, "System status okay."},
    {"STOR", LOGGED_IN, ftp_stor},
    {"STRU", LOGGED_IN, ftp_stru},
    {"SYST", LOGGED_IN, nullptr, 215, "UNIX Type: L8"},
    {"TYPE", LOGGED_IN, ftp_type},
    {"USER", ANYONE, ftp_user},
};

// What follows the command's word and one blank; null when the line is not that command.
char* argument_of(const Command& command, char* line) {
  if (!begins_with(line, command.name)) return nullptr;
  char* const rest = line + strlen(command.name);
  return *rest == '\0' ? rest : *rest == ' ' ? rest + 1 : nullptr;
}

}  // namespace

void ftp_execute(FtpSession& session, char* line) {
  for (const Command& command : COMMANDS) {
    char* const argument = argument_of(command, line);
    if (argument == nullptr) continue;
    if (command.access == LOGGED_IN && !session.logged_in)
      return ftp_reply(session, 530, "Please log in with USER and PASS.");
    if (command.run != nullptr) return command.run(session, argument);
    return ftp_reply(session, command.code, "%s", command.text);
  }
  ftp_reply_not_implemented(session);
}

}  // namespace zmx
