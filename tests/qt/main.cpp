// One program for the window tests; its first argument names the suite, so
// ctest runs each as a test of its own (and in parallel).
#include <QApplication>

#include <cstdio>
#include <cstring>

int RunBoxesTest(int argc, char** argv);
int RunKeysTest(int argc, char** argv);
int RunOverlayTest(int argc, char** argv);
int RunStartTest(int argc, char** argv);

int main(int argc, char** argv)
{
    struct Suite {
        const char* name;
        int (*run)(int, char**);
    };
    static const Suite kSuites[] = {
        {"boxes", RunBoxesTest}, {"keys", RunKeysTest}, {"overlay", RunOverlayTest}, {"start", RunStartTest}};
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s boxes|keys|overlay|start [QTest options]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    for (const Suite& s : kSuites) {
        if (std::strcmp(argv[1], s.name) == 0) {
            argv[1] = argv[0];  // QTest takes the rest as its own options
            return s.run(argc - 1, argv + 1);
        }
    }
    std::fprintf(stderr, "no suite named %s\n", argv[1]);
    return 2;
}
