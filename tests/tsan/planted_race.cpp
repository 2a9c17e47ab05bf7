// A race in code of our own, on a thread Qt started and on the main thread,
// with the program's suppressions in force: the sanitizer must still report
// it, or the suppressions hide more than the uninstrumented libraries.
#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

// Written by both threads without a lock, on purpose.
int planted = 0;

void Bump()
{
    for (int i = 0; i < 1000; ++i)
        planted = planted + 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<QThread> thread(QThread::create(Bump));
    thread->start();
    Bump();
    thread->wait();
    std::printf("%d\n", planted);
    return 0;
}
