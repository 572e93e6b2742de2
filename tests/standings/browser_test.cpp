// The page of `velvane --scores --html` in a real browser, Debian's
// chromium-headless-shell: its DOM as the browser built it (--dump-dom), and
// the page laid out on a phone's screen and a desktop's, measured and
// photographed through the browser's own protocol (DevTools over a pipe).
// Where the browser is missing or cannot start, the test says so and is
// skipped, never passed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "standings_support.h"

namespace {

using namespace standings_test;
using sysop::Ended;
using sysop::RunVelvane;
using sysop::ScratchDir;

std::string BrowserBinary()
{
    for (const char* path : {"/usr/bin/chromium-headless-shell", "/usr/lib/chromium/chromium-headless-shell"})
        if (::access(path, X_OK) == 0) return path;
    return "";
}

// The machine's network is closed, and the browser must not try it: no
// updates, no sync, no first-run pages, a profile of its own. The sandbox
// cannot start as root, so only then is it left out.
std::vector<std::string> BrowserFlags(const std::string& profile)
{
    std::vector<std::string> flags = {"--disable-gpu",         "--disable-background-networking",
                                      "--disable-component-update", "--disable-sync",
                                      "--no-first-run",        "--disable-quic",
                                      "--user-data-dir=" + profile};
    if (::geteuid() == 0) flags.push_back("--no-sandbox");
    return flags;
}

// One run of the browser to its end: its standard output, or "" with the
// reason in why when it did not end well within the time.
std::string RunBrowser(const std::vector<std::string>& args, std::string& why, int seconds = 60)
{
    ScratchDir scratch;
    const std::string out = scratch / "out", err = scratch / "err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; waited += 50) {
        if (waited > seconds * 1000) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            why = "no end within " + std::to_string(seconds) + " s";
            return "";
        }
        ::usleep(50000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string text = ReadText(err);
        why = "exit status " + std::to_string(status) + ": " + text.substr(text.size() > 600 ? text.size() - 600 : 0);
        return "";
    }
    return ReadText(out);
}

std::string Base64Decoded(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const size_t value = alphabet.find(c);
        if (value == std::string::npos) continue;  // padding
        bits = (bits << 6) | uint32_t(value);
        if ((count += 6) >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

// The browser driven through its DevTools protocol on descriptors 3 and 4:
// one JSON message each way, ended by a NUL.
class Browser {
public:
    explicit Browser(const std::string& profile)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> args = {BrowserBinary()};
        for (const std::string& flag : BrowserFlags(profile)) args.push_back(flag);
        // The screen's whole width for the page, as on a phone: a desktop's
        // scroll bar for a long page would take its part of it.
        args.push_back("--hide-scrollbars");
        args.push_back("--remote-debugging-pipe");
        args.push_back("about:blank");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            // Moved clear of 3 and 4 first: dup2 onto the same number would
            // keep the close-on-exec mark.
            const int reads = ::fcntl(in[0], F_DUPFD, 10), writes = ::fcntl(out[1], F_DUPFD, 10);
            ::dup2(reads, 3);
            ::dup2(writes, 4);
            ::dup2(::open("/dev/null", O_RDWR), 0);
            ::dup2(::open((profile + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(1, 2);
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Browser()
    {
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(50000);
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // The result of a command; nullopt, with the reason, when none came.
    std::optional<Json> Call(const std::string& method, const Json& params, const std::string& session = "",
                             int ms = 30000)
    {
        Json message = {{"id", ++lastId_}, {"method", method}, {"params", params}};
        if (!session.empty()) message["sessionId"] = session;
        const std::string bytes = message.dump() + '\0';
        if (to_ < 0 || ::write(to_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
            problem = "the browser's pipe does not take a message";
            return std::nullopt;
        }
        for (;;) {
            const std::optional<Json> reply = Next(ms);
            if (!reply) return std::nullopt;
            if (reply->contains("method")) {
                events_.push_back(*reply);
                continue;
            }
            if (reply->value("id", 0) != lastId_) continue;
            if (reply->contains("error")) {
                problem = method + ": " + (*reply)["error"].dump();
                return std::nullopt;
            }
            return (*reply)["result"];
        }
    }

    bool WaitForEvent(const std::string& method, const std::string& session, int ms = 30000)
    {
        for (;;) {
            for (auto event = events_.begin(); event != events_.end(); ++event)
                if (event->value("method", "") == method && event->value("sessionId", "") == session) {
                    events_.erase(event);
                    return true;
                }
            const std::optional<Json> message = Next(ms);
            if (!message) return false;
            events_.push_back(*message);
        }
    }

    std::string problem;

private:
    std::optional<Json> Next(int ms)
    {
        for (;;) {
            const size_t end = buffer_.find('\0');
            if (end != std::string::npos) {
                const std::string text = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return Json::parse(text);
            }
            pollfd ready{from_, POLLIN, 0};
            if (from_ < 0 || ::poll(&ready, 1, ms) <= 0) {
                problem = "no answer from the browser within " + std::to_string(ms) + " ms";
                return std::nullopt;
            }
            char chunk[65536];
            const ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) {
                problem = "the browser closed its pipe";
                return std::nullopt;
            }
            buffer_.append(chunk, size_t(n));
        }
    }

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    int lastId_ = 0;
    std::string buffer_;
    std::vector<Json> events_;
};

// The page of ten players, as the program writes it.
std::string WritePage(const ScratchDir& dir)
{
    WriteBoard(dir, TenPlayers());
    const Ended ended = RunVelvane(dir.path.string(), {"--scores", "--html", "--bbs", "Caf\x82 Paddock"});
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    dir.Write("velvane.html", ended.out);
    return "file://" + (dir / "velvane.html");
}

// Text as the browser writes it back in the DOM it dumps.
std::string AsSerialised(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

fs::path BuildDirectory()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::temp_directory_path() : self.parent_path();
}

}  // namespace

TEST(StandingsBrowser, TheBrowsersDomHoldsTheTenNamesInUnicodeAndTheirMoneyInOrder)
{
    if (BrowserBinary().empty()) GTEST_SKIP() << "chromium-headless-shell is not installed (make deps installs it)";
    ScratchDir dir;
    const std::string url = WritePage(dir);
    std::vector<std::string> args = {BrowserBinary()};
    for (const std::string& flag : BrowserFlags(dir / "profile")) args.push_back(flag);
    args.push_back("--dump-dom");
    args.push_back(url);
    std::string why;
    const std::string dom = RunBrowser(args, why);
    if (dom.empty()) GTEST_SKIP() << "chromium-headless-shell cannot run here: " << why;

    static const std::regex row(R"re(<tr[^>]*><td class="rank">(\d+)</td><td class="name">([^<]*)<span class="date">[^<]*</span></td><td class="money">([^<]*)</td></tr>)re");
    std::vector<std::string> names, amounts;
    for (std::sregex_iterator i(dom.begin(), dom.end(), row), end; i != end; ++i) {
        EXPECT_EQ((*i)[1].str(), std::to_string(names.size() + 1));
        names.push_back((*i)[2]);
        amounts.push_back((*i)[3]);
    }
    std::vector<std::string> expectedNames;
    for (const std::string& name : TenNamesInUnicode()) expectedNames.push_back(AsSerialised(name));
    EXPECT_EQ(names, expectedNames) << dom;
    EXPECT_EQ(amounts, (std::vector<std::string>{"$91,250", "$64,000", "$52,125", "$40,000", "$31,500", "$20,000",
                                                  "$12,000", "$5,000", "$1,200", "$15"}));
    // A name's markup is text, never an element of the page.
    EXPECT_EQ(dom.find("<b>"), std::string::npos);
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_NE(dom.find("<p class=\"title\">Café Paddock</p>"), std::string::npos);
    EXPECT_EQ(std::count(dom.begin(), dom.end(), '\x1b'), 0);
}

TEST(StandingsBrowser, OnAPhoneAndOnADesktopThePageIsAsWideAsTheScreen)
{
    if (BrowserBinary().empty()) GTEST_SKIP() << "chromium-headless-shell is not installed (make deps installs it)";
    ScratchDir dir;
    const std::string url = WritePage(dir);
    Browser browser(dir / "profile");
    if (!browser.Call("Browser.getVersion", Json::object(), "", 60000))
        GTEST_SKIP() << "chromium-headless-shell cannot run here: " << browser.problem << "\n"
                     << ReadText(dir / "profile.log").substr(0, 1000);

    struct Screen {
        int width, height;
        bool mobile;
    };
    for (const Screen screen : {Screen{360, 740, true}, Screen{1280, 800, false}}) {
        SCOPED_TRACE(std::to_string(screen.width) + " px");
        const std::optional<Json> target = browser.Call("Target.createTarget", {{"url", "about:blank"}});
        ASSERT_TRUE(target) << browser.problem;
        const std::optional<Json> attached =
            browser.Call("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}});
        ASSERT_TRUE(attached) << browser.problem;
        const std::string session = (*attached)["sessionId"];
        ASSERT_TRUE(browser.Call("Emulation.setDeviceMetricsOverride",
                                 {{"width", screen.width}, {"height", screen.height}, {"deviceScaleFactor", 1},
                                  {"mobile", screen.mobile}},
                                 session))
            << browser.problem;
        ASSERT_TRUE(browser.Call("Page.enable", Json::object(), session)) << browser.problem;
        ASSERT_TRUE(browser.Call("Page.navigate", {{"url", url}}, session)) << browser.problem;
        ASSERT_TRUE(browser.WaitForEvent("Page.loadEventFired", session)) << browser.problem;

        // The whole page's width is the screen's: nothing to scroll sideways.
        const std::optional<Json> metrics = browser.Call("Page.getLayoutMetrics", Json::object(), session);
        ASSERT_TRUE(metrics) << browser.problem;
        EXPECT_EQ((*metrics)["cssLayoutViewport"]["clientWidth"].get<double>(), double(screen.width));
        EXPECT_EQ((*metrics)["cssContentSize"]["width"].get<double>(), double(screen.width)) << metrics->dump();

        const std::optional<Json> shot = browser.Call("Page.captureScreenshot", {{"format", "png"}}, session);
        ASSERT_TRUE(shot) << browser.problem;
        const std::string png = Base64Decoded((*shot)["data"]);
        ASSERT_GT(png.size(), 24u);
        ASSERT_EQ(png.substr(1, 3), "PNG");
        const auto be32 = [&](size_t at) {
            return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
                   (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
        };
        EXPECT_EQ(be32(16), uint32_t(screen.width));
        EXPECT_EQ(be32(20), uint32_t(screen.height));
        // Kept beside the test program, for a person to look at.
        std::ofstream(BuildDirectory() / ("standings-" + std::to_string(screen.width) + ".png"), std::ios::binary)
            << png;
        browser.Call("Target.closeTarget", {{"targetId", (*target)["targetId"]}});
    }
}
