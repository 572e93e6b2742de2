// The league as three boards run it: a hub and two members, each a game
// directory with its own binkd (Debian's, on 127.0.0.1, on a port of its
// own) started and ended here. Callers play on both members, binkd carries
// their score files to the hub, the hub's sysop runs --league-hub, binkd
// carries the league files back, and the next callers of both members see
// the same league board after their own high scores.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "dropfiles/door_process.h"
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

// One binkd in the foreground, ended (and waited for) with the test.
class Binkd {
public:
    Binkd(const fs::path& config, const fs::path& log)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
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

struct Node {
    std::string name;   // hub, m2, m3
    int number = 0;     // the league's board number and the node's
    int port = 0;
    fs::path dir;       // the game directory
    fs::path inbound;   // binkd's inbound
};

// binkd's configuration for a node that talks with the given peers, each
// with the folder binkd sends to it from.
std::string BinkdConfig(const fs::path& root, const Node& node,
                        const std::vector<std::pair<const Node*, fs::path>>& peers)
{
    const fs::path spool = root / (node.name + "-binkd");
    for (const char* sub : {"outb", "tmp", "insecure"}) fs::create_directories(spool / sub);
    std::string text = "domain fidonet " + (spool / "outb").string() + " 1\n" +
                       "address 1:1/" + std::to_string(node.number) + "@fidonet\n" +
                       "sysname \"" + node.name + "\"\nsysop \"Test Sysop\"\nlocation \"Loopback\"\n"
                       "nodeinfo 115200,TCP,BINKP\n" +
                       "log " + (spool / "binkd.log").string() + "\nloglevel 4\nconlog 0\n" +
                       "iport " + std::to_string(node.port) + "\nbindaddr 127.0.0.1\n" +
                       "pid-file " + (spool / "binkd.pid").string() + "\n" +
                       "inbound " + node.inbound.string() + "\n" +
                       "inbound-nonsecure " + (spool / "insecure").string() + "\n" +
                       "temp-inbound " + (spool / "tmp").string() + "\n" +
                       "rescan-delay 1\ncall-delay 1\ntry 0\nhold 0\n";
    for (const auto& [peer, box] : peers) {
        const int low = std::min(node.number, peer->number), high = std::max(node.number, peer->number);
        text += "node 1:1/" + std::to_string(peer->number) + "@fidonet 127.0.0.1:" + std::to_string(peer->port) +
                " pw" + std::to_string(low) + "x" + std::to_string(high) + " c " + box.string() + " -\n";
    }
    return text;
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

// Waits until the folder holds count files beginning with prefix.
bool WaitForFiles(const fs::path& folder, const std::string& prefix, size_t count, int seconds = 45)
{
    const Steady::time_point deadline = Steady::now() + std::chrono::seconds(seconds);
    while (Steady::now() < deadline) {
        if (League::Named(folder, prefix).size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

sysop::Ended RunVelvane(const fs::path& dir, const std::vector<std::string>& arguments)
{
    sysop::Program program(VELVANE_BINARY, dir.string(), arguments);
    return program.Wait(20000);
}

}  // namespace

TEST(LeagueProcess, ScoresTravelByBinkdToTheHubAndTheLeagueBoardComesBackToBothMembers)
{
    ASSERT_TRUE(fs::exists(kBinkd)) << "binkd is not installed (make deps)";
    sysop::ScratchDir scratch;
    const fs::path root = scratch.path;
    std::vector<Node> nodes(3);
    nodes[0].name = "hub", nodes[1].name = "m2", nodes[2].name = "m3";
    for (int i = 0; i < 3; ++i) nodes[size_t(i)].number = i + 1;
    for (Node& node : nodes) {
        node.port = FreePort();
        node.dir = root / node.name;
        node.inbound = root / (node.name + "-inbound");
        fs::create_directories(node.dir);
        fs::create_directories(node.inbound);
        CopyScreens(node.dir);
    }
    const Node &hub = nodes[0], &north = nodes[1], &south = nodes[2];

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
    // The folders binkd sends from: each member's box for the hub, the hub's box for each member.
    auto box = [&](const Node& from, const Node& to) {
        const fs::path folder = root / (from.name + "-to-" + to.name);
        fs::create_directories(folder);
        return folder;
    };
    std::string members;
    for (const Node* member : {&north, &south}) {
        members += std::to_string(member->number) + " | " + (member == &north ? "North Downs BBS" : "South Downs BBS") +
                   " | " + publicKeys[member->name].substr(0, 64) + " | " + box(hub, *member).string() + "\n";
        WriteText(member->dir / "HUB.PUB", publicKeys["hub"]);
        WriteText(member->dir / "LEAGUE.CFG",
                  "league = Loopback League\nboard = " + std::to_string(member->number) + "\nbbs = " +
                      (member == &north ? "North Downs BBS" : "South Downs BBS") +
                      "\nrole = member\noutbound = " + box(*member, hub).string() +
                      "\ninbound = " + member->inbound.string() + "\nprivate-key = LEAGUE.KEY\nhub-key = HUB.PUB\n");
    }
    WriteText(hub.dir / "MEMBERS.CFG", members);
    WriteText(hub.dir / "LEAGUE.CFG", "league = Loopback League\nboard = 1\nbbs = The Hub\nrole = hub\noutbound = " +
                                          hub.inbound.string() + "\ninbound = " + hub.inbound.string() +
                                          "\nprivate-key = LEAGUE.KEY\nhub-key = LEAGUE.PUB\nmembers = MEMBERS.CFG\n");
    WriteText(root / "hub.conf", BinkdConfig(root, hub, {{&north, box(hub, north)}, {&south, box(hub, south)}}));
    WriteText(root / "m2.conf", BinkdConfig(root, north, {{&hub, box(north, hub)}}));
    WriteText(root / "m3.conf", BinkdConfig(root, south, {{&hub, box(south, hub)}}));

    std::vector<std::unique_ptr<Binkd>> mailers;
    for (const Node& node : nodes)
        mailers.push_back(std::make_unique<Binkd>(root / (node.name + ".conf"), root / (node.name + "-binkd.out")));

    // A caller on each member plays a race and quits.
    AddCaller(north.dir, "Ann Lee");
    Session(north.dir, {"P\r", "Q\r"});
    AddCaller(south.dir, "Bob Ray");
    Session(south.dir, {"P\r", "Q\r"});
    for (const Node* member : {&north, &south})
        EXPECT_EQ(League::Named(member->dir, "VELVA.TOP").size(), 1u);

    ASSERT_TRUE(WaitForFiles(hub.inbound, "VLSCORE", 2))
        << "binkd did not carry both score files to the hub\n" << ReadText(root / "m2-binkd/binkd.log");
    EXPECT_TRUE(League::Named(box(north, hub), "VLSCORE").empty());

    const sysop::Ended merged = RunVelvane(hub.dir, {"--league-hub"});
    ASSERT_EQ(merged.exitCode, 0) << merged.err << merged.out;
    EXPECT_NE(merged.out.find("2 players, for 2 boards"), std::string::npos) << merged.out;

    ASSERT_TRUE(WaitForFiles(north.inbound, "VLLEAGUE", 1) && WaitForFiles(south.inbound, "VLLEAGUE", 1))
        << "binkd did not carry the league files back\n" << ReadText(root / "hub-binkd/binkd.log");

    // The next callers look at the high scores: the board's own, then the league's.
    AddCaller(north.dir, "Cal Poe");
    const std::string northScreen = Session(north.dir, {"H\r", "Q\r"});
    AddCaller(south.dir, "Dee Fox");
    const std::string southScreen = Session(south.dir, {"H\r", "Q\r"});
    for (const Node& node : nodes) EXPECT_TRUE(mailers[size_t(node.number - 1)]->Running()) << node.name;

    const std::string held = ReadText(north.dir / kLeagueHeldFile);
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(ReadText(south.dir / kLeagueHeldFile), held);
    const std::string bulletin = ReadText(north.dir / kLeagueAnsiBulletin);
    EXPECT_EQ(ReadText(south.dir / kLeagueAnsiBulletin), bulletin);
    for (const std::string& row : {std::string("ANN LEE                   North Downs BBS"),
                                   std::string("BOB RAY                   South Downs BBS")}) {
        EXPECT_NE(bulletin.find(row), std::string::npos) << bulletin;
        for (const std::string* screen : {&northScreen, &southScreen}) {
            // After the board's own list (its last line) comes the league's.
            const size_t own = screen->find("Last Month's Top Score Was");
            const size_t league = screen->find(row);
            EXPECT_NE(own, std::string::npos);
            EXPECT_NE(league, std::string::npos) << row;
            EXPECT_LT(own, league);
        }
    }
    EXPECT_NE(northScreen.find("Loopback League: the Top Twenty of "), std::string::npos);
}
