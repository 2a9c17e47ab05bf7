// Arbitrary argument vectors for the Linux program: the input is the
// arguments, each ended by a NUL byte as the kernel lays out a command line
// (a last one without its NUL counts too). The parse never throws; no
// argument, or only the toolkit's own options, runs the program; a refusal says why, starting with the
// program's name and ended by a newline, and anything accepted has no
// message; the same arguments get
// the same answer; and an argument no option could take, added at the end of
// an accepted command line, makes it refused rather than silently ignored.
// Nothing here lists the options, so a new one keeps these rules.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLine.h"

namespace {

using namespace marlune;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

void CheckChoice(const std::vector<std::string>& args, const CommandChoice& choice)
{
    std::size_t taken = choice.toolkit.size() + 2 * choice.environment.size();
    Check(choice.action != CommandAction::Run || taken == args.size(), "Run with an argument neither ours nor Qt's");
    Check(args.size() > 0 || choice.action == CommandAction::Run, "no argument does not run the program");
    if (choice.action != CommandAction::Refuse) {
        Check(choice.error.empty(), "an accepted command line carries an error");
        return;
    }
    const std::string& e = choice.error;
    Check(e.rfind("marlune: ", 0) == 0, "a refusal does not start with the program's name");
    Check(e.size() > 9 && e.back() == '\n', "a refusal does not end with a newline");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find('\0', at);
        if (end == std::string_view::npos) {
            args.emplace_back(bytes.substr(at));
            break;
        }
        args.emplace_back(bytes.substr(at, end - at));
        at = end + 1;
    }

    const CommandChoice choice = ParseCommandLine(args);
    CheckChoice(args, choice);
    const CommandChoice again = ParseCommandLine(args);
    Check(again.action == choice.action && again.error == choice.error, "the same arguments, another answer");

    if (choice.action != CommandAction::Refuse) {
        // A control character is neither an option nor any option's value.
        std::vector<std::string> more = args;
        more.emplace_back("\x01");
        const CommandChoice extra = ParseCommandLine(more);
        CheckChoice(more, extra);
        Check(extra.action == CommandAction::Refuse, "a stray argument after an accepted command line is ignored");
    }
    return 0;
}
