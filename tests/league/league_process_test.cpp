// The league as three boards run it: a hub and two members, each a game
// directory with its own binkd (Debian's, on 127.0.0.1, on a port of its
// own) started from the shipped example configurations and ended here,
// running as the mailer's user ftn as Debian runs it, with the guide's
// permissions. Callers play on both members, binkd carries their score
// files to the hub, whose exec runs the merge as ftn, binkd carries the
// league files back, each member's exec takes its file with
// --league-update, and the next callers see the league board.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>

#include <chrono>
#include <atomic>
#include <ctime>
#include <thread>

#include "dropfiles/door_process.h"
#include "league/league_mail.h"
#include "league_support.h"
#include "sysop/sysop_process.h"

namespace {

using namespace league_test;
using Steady = std::chrono::steady_clock;

constexpr const char* kBinkd = "/usr/sbin/binkd";

// A port nothing listens on now.
int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(s);
    return ntohs(address.sin_port);
}

// In a child: the user Debian's binkd runs as, with its group alone and
// the guide's umask, as systemd starts it.
bool BecomeUser(const passwd* user)
{
    const gid_t group = user->pw_gid;
    return ::setgroups(1, &group) == 0 && ::setgid(user->pw_gid) == 0 && ::setuid(user->pw_uid) == 0 &&
           (::umask(002), true);
}

// One binkd in the foreground, ended (and waited for) with the test.
class Binkd {
public:
    Binkd(const fs::path& config, const fs::path& log, const passwd* user)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (!BecomeUser(user)) ::_exit(126);
            ::execl(kBinkd, kBinkd, config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Binkd()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (::kill(pid_, 0) == 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Binkd(const Binkd&) = delete;
    Binkd& operator=(const Binkd&) = delete;
    bool Running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// velvane with these arguments as that user; its exit code, standard output and error.
sysop::Ended RunAs(const passwd* user, const fs::path& dir, const std::vector<std::string>& arguments)
{
    const fs::path out = dir.parent_path() / ".run.out", err = dir.parent_path() / ".run.err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (!BecomeUser(user) || ::chdir(dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv = {const_cast<char*>(VELVANE_BINARY)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(VELVANE_BINARY, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    sysop::Ended ended;
    ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ended.out = ReadText(out);
    ended.err = ReadText(err);
    return ended;
}

struct Node {
    std::string name;   // hub, m2, m3
    int number = 0;     // the league's board number and the node's
    int port = 0;
    fs::path dir;       // the game directory
    fs::path spool;     // binkd's, in place of Debian's /var/spool/ftn
    fs::path inbound;   // binkd's inbound
};

std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& changes)
{
    for (const auto& [from, to] : changes) {
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << "the example has no " << from;
        for (; at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    }
    return text;
}

// A shipped example configuration with the addresses, ports, passwords and
// folders of this machine put in, and nothing else changed.
std::string BinkdConfig(const Node& node, const std::vector<Node>& nodes)
{
    const bool hub = node.number == 1;
    std::vector<std::pair<std::string, std::string>> changes = {
        {"/var/spool/ftn", node.spool.string()},
        {"/var/log/binkd/binkd", (node.spool / "binkd.log").string()},
        {"/run/ftn/binkd.pid", (node.spool / "binkd.pid").string()},
        {"0.0.0.0:24554", "127.0.0.1:" + std::to_string(node.port)},
        {"/usr/games/velvane", VELVANE_BINARY},
        {"/srv/velvane", node.dir.string()},
    };
    if (hub) {
        changes.push_back({"paddock.example.org:24554", "127.0.0.1:" + std::to_string(nodes[1].port)});
        changes.push_back({"silver.example.org:24554", "127.0.0.1:" + std::to_string(nodes[2].port)});
        changes.push_back({"CHANGE-PASSWORD-2", "pw-2"});
        changes.push_back({"CHANGE-PASSWORD-3", "pw-3"});
    } else {
        changes.push_back({"address 1:1/2@fidonet", "address 1:1/" + std::to_string(node.number) + "@fidonet"});
        changes.push_back({"hub.example.org:24554", "127.0.0.1:" + std::to_string(nodes[0].port)});
        changes.push_back({"CHANGE-THIS-PASSWORD", "pw-" + std::to_string(node.number)});
    }
    std::string example = ReadText(fs::path(VELVANE_SOURCE_DIR) / "examples" / (hub ? "binkd-hub.cfg" : "binkd-member.cfg"));
    return Replaced(example, changes);
}

// The guide's permissions: the folders the door and binkd share belong to
// the group ftn, group-writable with the setgid bit.
void ShareWithMailer(const fs::path& folder, const passwd* mailer)
{
    fs::create_directories(folder);
    EXPECT_EQ(::chown(folder.c_str(), 0, mailer->pw_gid), 0) << folder;
    EXPECT_EQ(::chmod(folder.c_str(), 02775), 0) << folder;
}

void CopyScreens(const fs::path& dir)
{
    for (const auto& entry : fs::directory_iterator(std::string(VELVANE_SOURCE_DIR) + "/screens"))
        fs::copy_file(entry.path(), dir / entry.path().filename());
}

// node1.cfg and the caller's DOOR.SYS in a game directory.
void AddCaller(const fs::path& dir, const std::string& caller)
{
    WriteText(dir / "node1" / "door.sys", FixtureLines("DOOR.SYS").Line(4, "1").Line(10, caller).Text());
    WriteText(dir / "node1.cfg", "node1\\door.sys\r\nTest BBS\r\nJane\r\nSysop\r\nunused\r\n3\r\n");
}

// A caller's session to its end: the keys for the menu's prompts in turn,
// ENTER at every pause. Gives everything the door sent.
std::string Session(const fs::path& dir, const std::vector<std::string>& menuKeys)
{
    DoorProcess door(dir.string(), "node1.cfg");
    EXPECT_TRUE(door.Started());
    const std::vector<std::string> prompts = {"\x1b[6n", "Your Choice: ", ")uit: ", "to Continue", "Please press "};
    size_t menus = 0;
    int raceDays = 0;
    std::vector<std::string> pending;
    const Steady::time_point deadline = Steady::now() + std::chrono::seconds(60);
    while (!door.Exited() && Steady::now() < deadline) {
        pollfd fd{door.Master(), POLLIN, 0};
        ::poll(&fd, 1, 20);
        door.Pump();
        for (int prompt; (prompt = door.NextPrompt(prompts)) >= 0;) {
            if (prompt == 0) door.Send("\x1b[12;1R");
            else if (prompt == 1) pending.push_back(menus < menuKeys.size() ? menuKeys[menus++] : "Q\r");
            else if (prompt == 2) pending.push_back(++raceDays == 1 ? "R\r" : "Q\r");
            else pending.push_back("\r");
        }
        if (!pending.empty() && Steady::now() - door.LastOutput() > std::chrono::milliseconds(300)) {
            door.Send(pending.front());
            pending.erase(pending.begin());
        }
    }
    EXPECT_TRUE(door.Exited()) << "the session did not end in " << dir;
    return door.Output();
}

sysop::Ended RunVelvane(const fs::path& dir, const std::vector<std::string>& arguments)
{
    sysop::Program program(VELVANE_BINARY, dir.string(), arguments);
    return program.Wait(20000);
}

}  // namespace

TEST(LeagueProcess, ScoresTravelByBinkdAsItsOwnUserAndTheLeagueBoardComesBackToEveryBoard)
{
    ASSERT_TRUE(fs::exists(kBinkd)) << "binkd is not installed (make deps)";
    const passwd* mailer = ::getpwnam("ftn");
    ASSERT_NE(mailer, nullptr) << "Debian's binkd package makes the user ftn";
    if (::geteuid() != 0) GTEST_SKIP() << "running binkd as the user ftn needs root";
    const mode_t umaskBefore = ::umask(002);  // the guide's umask, for the callers' sessions too
    sysop::ScratchDir scratch;
    const fs::path root = scratch.path;
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    std::vector<Node> nodes(3);
    nodes[0].name = "hub", nodes[1].name = "m2", nodes[2].name = "m3";
    for (int i = 0; i < 3; ++i) {
        Node& node = nodes[size_t(i)];
        node.number = i + 1;
        node.port = FreePort();
        node.dir = root / node.name;
        node.spool = root / (node.name + "-spool");
        node.inbound = node.spool / "inb";
        ShareWithMailer(node.dir, mailer);
        ShareWithMailer(node.spool, mailer);  // binkd's log and pid file are made there
        for (const char* sub : {"inb", "insecure", "tmp", "outb", "boxes"}) ShareWithMailer(node.spool / sub, mailer);
        CopyScreens(node.dir);
    }
    const Node &hub = nodes[0], &north = nodes[1], &south = nodes[2];
    for (const Node* member : {&north, &south}) {
        ShareWithMailer(member->spool / "boxes/to-hub", mailer);
        ShareWithMailer(hub.spool / ("boxes/to-" + std::to_string(member->number)), mailer);
    }

    // Each board's sysop makes the keys; the hub's public key goes to every member.
    std::map<std::string, std::string> publicKeys;
    for (const Node& node : nodes) {
        const sysop::Ended made = RunVelvane(node.dir, {"--league-keygen"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        EXPECT_EQ(fs::status(node.dir / "LEAGUE.KEY").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        publicKeys[node.name] = ReadText(node.dir / "LEAGUE.PUB");
        EXPECT_NE(made.out.find(publicKeys[node.name].substr(0, 64)), std::string::npos);
        EXPECT_EQ(made.out.find(ReadText(node.dir / "LEAGUE.KEY").substr(29, 64)), std::string::npos);
    }
    // A board keeps its key: a second run changes nothing.
    const std::string hubKey = ReadText(hub.dir / "LEAGUE.KEY");
    const sysop::Ended again = RunVelvane(hub.dir, {"--league-keygen"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already there"), std::string::npos) << again.err;
    EXPECT_EQ(ReadText(hub.dir / "LEAGUE.KEY"), hubKey);

    std::string members = "1 | The Hub | " + publicKeys["hub"].substr(0, 64) + " | " + hub.inbound.string() + "\n";
    for (const Node* member : {&north, &south}) {
        const std::string bbs = member == &north ? "North Downs BBS" : "South Downs BBS";
        members += std::to_string(member->number) + " | " + bbs + " | " + publicKeys[member->name].substr(0, 64) +
                   " | " + (hub.spool / ("boxes/to-" + std::to_string(member->number))).string() + "\n";
        WriteText(member->dir / "HUB.PUB", publicKeys["hub"]);
        WriteText(member->dir / "LEAGUE.CFG",
                  "league = Loopback League\nboard = " + std::to_string(member->number) + "\nbbs = " + bbs +
                      "\nrole = member\noutbound = " + (member->spool / "boxes/to-hub").string() +
                      "\ninbound = " + member->inbound.string() + "\nprivate-key = LEAGUE.KEY\nhub-key = HUB.PUB\n");
    }
    WriteText(hub.dir / "MEMBERS.CFG", members);
    WriteText(hub.dir / "LEAGUE.CFG", "league = Loopback League\nboard = 1\nbbs = The Hub\nrole = hub\noutbound = " +
                                          hub.inbound.string() + "\ninbound = " + hub.inbound.string() +
                                          "\nprivate-key = LEAGUE.KEY\nhub-key = LEAGUE.PUB\nmembers = MEMBERS.CFG\n");

    // As the keys were made (0600, the sysop's), the mailer's user cannot
    // read the hub's: said with the reason, owner, mode and user.
    const sysop::Ended refused = RunAs(mailer, hub.dir, {"--league-hub"});
    EXPECT_EQ(refused.exitCode, 1);
    const std::string why = "LEAGUE.KEY cannot be read: permission denied (owner root, group ftn, mode 0600; the door "
                            "runs as ftn (uid " + std::to_string(mailer->pw_uid) + "), groups ftn)";
    EXPECT_NE(refused.err.find(why), std::string::npos) << refused.err;
    EXPECT_NE(ReadText(hub.dir / "VELVANE.LOG").find(why), std::string::npos) << ReadText(hub.dir / "VELVANE.LOG");
    // The guide's mend: the key readable by the group.
    fs::permissions(hub.dir / "LEAGUE.KEY", fs::perms::group_read, fs::perm_options::add);

    for (const Node& node : nodes) WriteText(root / (node.name + ".cfg"), BinkdConfig(node, nodes));
    std::vector<std::unique_ptr<Binkd>> mailers;
    for (const Node& node : nodes)
        mailers.push_back(std::make_unique<Binkd>(root / (node.name + ".cfg"), root / (node.name + "-binkd.out"), mailer));

    // A caller on each board plays a race and quits (the hub's own score
    // file waits in its inbound folder for the next merge).
    const std::vector<std::pair<const Node*, std::string>> callers = {
        {&hub, "Hal Hub"}, {&north, "Ann Lee"}, {&south, "Bob Ray"}};
    for (const auto& [node, caller] : callers) {
        AddCaller(node->dir, caller);
        Session(node->dir, {"P\r", "Q\r"});
        EXPECT_EQ(League::Named(node->dir, "VELVA.TOP").size(), 1u);
    }

    // binkd carries the score files, its exec merges them as ftn, binkd
    // carries the league files back and each member's exec takes its own.
    const auto boardOf = [](const Node& node) { return ReadText(node.dir / kLeaguePlainBulletin); };
    const Steady::time_point deadline = Steady::now() + std::chrono::seconds(120);
    const auto complete = [&](const Node& node) {
        const std::string board = boardOf(node);
        return board.find("ANN LEE") != std::string::npos && board.find("BOB RAY") != std::string::npos &&
               board.find("HAL HUB") != std::string::npos;
    };
    while (Steady::now() < deadline && !(complete(hub) && complete(north) && complete(south)))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const Node& node : nodes) {
        EXPECT_TRUE(complete(node)) << node.name << "'s league bulletin:\n" << boardOf(node) << "\nits log:\n"
                                    << ReadText(node.dir / "VELVANE.LOG") << "\nbinkd's log:\n"
                                    << ReadText(node.spool / "binkd.log");
        EXPECT_TRUE(mailers[size_t(node.number - 1)]->Running()) << node.name;
    }
    // The merge ran as ftn, under binkd's exec, and so did each member's update.
    struct stat st {};
    ASSERT_EQ(::stat((hub.dir / kLeagueHubState).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, mailer->pw_uid);
    for (const Node* member : {&north, &south}) {
        ASSERT_EQ(::stat((member->dir / kLeagueHeldFile).c_str(), &st), 0) << member->name;
        EXPECT_EQ(st.st_uid, mailer->pw_uid) << member->name;
        EXPECT_NE(ReadText(member->dir / "VELVANE.LOG").find("league: took the league file of "), std::string::npos);
    }
    const std::string hubLog = ReadText(hub.dir / "VELVANE.LOG");
    EXPECT_NE(hubLog.find("players, for 3 boards"), std::string::npos) << hubLog;

    // The next callers look at the high scores: the board's own, then the league's.
    AddCaller(north.dir, "Cal Poe");
    const std::string northScreen = Session(north.dir, {"H\r", "Q\r"});
    const std::string bulletin = ReadText(north.dir / kLeagueAnsiBulletin);
    EXPECT_EQ(ReadText(south.dir / kLeagueAnsiBulletin), bulletin);
    for (const std::string& row : {std::string("ANN LEE                   North Downs BBS"),
                                   std::string("BOB RAY                   South Downs BBS"),
                                   std::string("HAL HUB                   The Hub")}) {
        EXPECT_NE(bulletin.find(row), std::string::npos) << bulletin;
        const size_t own = northScreen.find("Last Month's Top Score Was");
        EXPECT_NE(own, std::string::npos);
        EXPECT_LT(own, northScreen.find(row)) << row;
    }
    EXPECT_NE(northScreen.find("Loopback League: the Top Twenty of "), std::string::npos);
    ::umask(umaskBefore);
}

TEST(LeagueProcess, LeagueUpdateTakesTheWaitingFileWithNoCaller)
{
    League league(1);
    const Board& member = league.boards[0];
    CopyScreens(member.dir);
    const sysop::Ended idle = RunVelvane(member.dir, {"--league-update"});
    EXPECT_EQ(idle.exitCode, 0) << idle.err;
    EXPECT_EQ(idle.out, "no league file waiting\n");

    LeagueFile file;
    file.league = "Test League";
    file.month = MonthOf(2027, 1);
    file.sequence = 113;
    file.written = "2027-01-04 09:00:00";
    file.boards = {{2, member.bbs}};
    file.rows = {{220, "01-04-2027", 2, "ANN LEE"}};
    WriteText(member.inbound / "VLLEAGUE_0002.VLL", EncodeLeagueFile(file, league.hub.keys.seed));
    file.rows[0].amount = 999999;
    WriteText(member.inbound / "VLLEAGUE_0002.VL1", EncodeLeagueFile(file, NewLeagueKeyPair().seed));
    const sysop::Ended took = RunVelvane(member.dir, {"--league-update"});
    EXPECT_EQ(took.exitCode, 0) << took.err;
    EXPECT_NE(took.out.find("refused VLLEAGUE_0002.VL1: not signed by the hub's key"), std::string::npos) << took.out;
    EXPECT_NE(took.out.find("took the league file of 2027-01, number 113"), std::string::npos) << took.out;
    EXPECT_NE(ReadText(member.dir / kLeaguePlainBulletin).find(" 1. ANN LEE"), std::string::npos);
    EXPECT_NE(ReadText(member.dir / "VELVANE.LOG").find("league: took the league file of 2027-01, number 113"),
              std::string::npos);
    EXPECT_TRUE(League::Named(member.inbound, "VLLEAGUE").empty());

    // A bulletin deleted is written again from the file held.
    fs::remove(member.dir / kLeaguePlainBulletin);
    EXPECT_EQ(RunVelvane(member.dir, {"--league-update"}).exitCode, 0);
    EXPECT_NE(ReadText(member.dir / kLeaguePlainBulletin).find(" 1. ANN LEE"), std::string::npos);
    // No league set up: said, exit 1.
    fs::remove(member.dir / "LEAGUE.CFG");
    const sysop::Ended none = RunVelvane(member.dir, {"--league-update"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("LEAGUE.CFG: there is no league file"), std::string::npos) << none.err;
}

TEST(LeagueProcess, AScoreFileReplacedWhileTheHubRunsIsNeverLost)
{
    League league(1);
    const Board& member = league.boards[0];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const LeagueMonth month = MonthOf(local.tm_year + 1900, local.tm_mon + 1);
    // Junk that sorts before the board's file keeps the run busy while the
    // mailer replaces that file again and again, as binkd's overwrite does.
    for (int i = 0; i < 20000; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "VLSCORE_0000_%05d.VLS", i);
        std::ofstream(league.hub.inbound / name) << "junk\n";
    }
    const fs::path file = league.hub.inbound / ScoreFileName(member.number, month, 1);
    const auto bytes = [&](int64_t sequence) {
        ScoreFile scores;
        scores.league = "Test League";
        scores.board = member.number;
        scores.bbs = member.bbs;
        scores.month = month;
        scores.sequence = sequence;
        scores.scores = {{sequence, "01-01-2027", "ANN LEE"}};
        return EncodeScoreFile(scores, member.keys.seed);
    };
    const auto deliver = [&](int64_t sequence) {
        WriteText(league.hub.inbound / ".incoming", bytes(sequence));
        fs::rename(league.hub.inbound / ".incoming", file);
    };
    deliver(1);
    std::atomic<bool> running{true};
    std::atomic<int64_t> last{1};
    std::thread mailer([&] {
        for (int64_t sequence = 2; running; ++sequence) {
            deliver(sequence);
            last = sequence;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const sysop::Ended first = RunVelvane(league.hub.dir, {"--league-hub"});
    running = false;
    mailer.join();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // What the run took, and what it left: the newest is one of them.
    const std::string state = ReadText(league.hub.dir / kLeagueHubState);
    const std::string newest = "score " + std::to_string(last.load()) + " ";
    if (state.find(newest) == std::string::npos) {
        ASSERT_TRUE(fs::exists(file)) << "the newest file was removed unread; the hub took\n" << state;
        EXPECT_EQ(ReadText(file), bytes(last));
        EXPECT_EQ(RunVelvane(league.hub.dir, {"--league-hub"}).exitCode, 0);
        EXPECT_NE(ReadText(league.hub.dir / kLeagueHubState).find(newest), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(League::Named(league.hub.inbound, "VLSCORE").empty());
    EXPECT_TRUE(League::Named(league.hub.inbound / ".velvane", "VLSCORE").empty());
}
