/*
 * Runs an interactive shell as a child process and blocks until it has ended. The terminal's
 * descriptor is asked for anew at each run, and the child puts it on its standard descriptors
 * before it becomes the shell.
 */
#include "platform/system/shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/system/signals.h"

namespace {

class SystemShell : public CommandInterpreter {
public:
    explicit SystemShell(std::function<int()> terminalFd) : terminalFd_(std::move(terminalFd)) {}

    void RunInteractive() override
    {
        const int tty = terminalFd_ ? terminalFd_() : -1;
        if (tty < 0) return;
        const char* configured = std::getenv("SHELL");
        const std::string shell = (configured != nullptr && *configured != '\0') ? configured : "/bin/sh";

        // Made before the fork, so no ^C can end the parent in between; its destructor puts the
        // old handling back on each return.
        InteractiveSignalsToChild toChild;
        const pid_t pid = fork();
        if (pid < 0) return;
        if (pid == 0) {
            for (int fd = 0; fd <= 2; ++fd)
                if (tty != fd) dup2(tty, fd);
            // An ignored signal stays ignored across exec: without this the shell would start deaf
            // to ^C.
            for (int signo : {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGTERM}) signal(signo, SIG_DFL);
            execl(shell.c_str(), shell.c_str(), "-i", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The shell runs to its end; a hang-up meanwhile is handled after it.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

private:
    std::function<int()> terminalFd_;
};

}  // namespace

std::unique_ptr<CommandInterpreter> MakeSystemShell(std::function<int()> terminalFd)
{
    return std::make_unique<SystemShell>(std::move(terminalFd));
}
